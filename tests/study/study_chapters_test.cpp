// Study chapters on a temporary database with the service stub: import, set-up, revision, analysis
// and the editing of the chapter division.
#include "study/study_fixture.h"
#include "support/utf8.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Shared by several tests. The refusal table also compares against kAnnotationRefusal to choose
// the title it passes, so the two uses must stay the same text.
const QString kOutdated = s("正文已修改，请选择新章节");
const QString kAnnotationRefusal = s("修改后无法唯一定位已有批注，请保留批注原文或先处理该批注");

// One code unit per character and no line breaks, so lengths equal offsets and the chapter cut
// falls exactly on the 4000 limit.
QString letters(qsizetype count)
{
    return QString(count, QLatin1Char('a'));
}

using StudyChaptersTest = StudyTest;

// With 4001 letters the cut gives the ranges 0 to 4000 and 4000 to 4001. Ends are exclusive, and
// one leftover character still makes a chapter of its own.
TEST_F(StudyChaptersTest, ImportStoresTheDocumentWithDraftChapters)
{
    const QByteArray bytes("file bytes");
    const QString text = letters(4001);
    const QString id = await(repo->importDocument(s("nb"), s("  Title \n"), text, s("raw text"), s("file"),
        StudyRepository::ImportSource { s("book.txt"), bytes, s("book.txt") }));
    const Document document = data.documentRow(id);
    EXPECT_EQ(document.ownerId, -1);
    EXPECT_EQ(document.title, s("Title"));
    EXPECT_EQ(document.content, text);
    // The proofread text and the raw text are kept apart: chapters and offsets refer to content,
    // while originalContent preserves what was captured.
    EXPECT_EQ(document.originalContent, s("raw text"));
    EXPECT_EQ(document.sourceType, s("file"));
    EXPECT_EQ(document.sourceUri, s("book.txt"));
    EXPECT_EQ(document.originalBytes, bytes);
    EXPECT_EQ(document.originalFileName, s("book.txt"));
    EXPECT_EQ(document.localVersion, 1);
    EXPECT_EQ(document.syncStatus, s("localOnly"));

    const auto chapters = chapterRows(id);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, s("第 1 章"));
    EXPECT_EQ(chapters[1].title, s("第 2 章"));
    EXPECT_EQ(chapters[1].startOffset, 4000);
    EXPECT_EQ(chapters[1].endOffset, 4001);
    for (const auto& chapter : chapters) {
        EXPECT_EQ(chapter.state, s("draft"));
        EXPECT_EQ(chapter.contentVersion, 1);
        EXPECT_EQ(chapter.level, 3);
        EXPECT_EQ(chapter.ownerId, -1);
    }

    // The capture import passes none of the named values.
    const QString scan = await(repo->importDocument(s("nb"), s("Pages"), s("Page text"), s("Page  text"), s("scan")));
    const Document scanned = data.documentRow(scan);
    EXPECT_EQ(scanned.sourceType, s("scan"));
    // Absent source values must be stored as null, not as empty strings or empty bytes.
    EXPECT_FALSE(scanned.sourceUri.has_value());
    EXPECT_FALSE(scanned.originalBytes.has_value());
    EXPECT_FALSE(scanned.originalFileName.has_value());
}

TEST_F(StudyChaptersTest, ImportRefusalsWriteNothing)
{
    data.addNotebook(s("nb-seven"), 7);
    data.addNotebook(s("nb-gone"), -1, true);
    // The first two refusals concern the notebook: one belongs to owner 7, the other has the right
    // owner but can't be used either. Both give the same message.
    EXPECT_EQ(failureOf(repo->importDocument(s("nb-seven"), s("T"), s("x"), s("x"), s("text"))), s("笔记本不存在"));
    EXPECT_EQ(failureOf(repo->importDocument(s("nb-gone"), s("T"), s("x"), s("x"), s("text"))), s("笔记本不存在"));
    // Neither the title nor the text below is empty as passed. They are refused because nothing
    // but white space is in them.
    EXPECT_EQ(failureOf(repo->importDocument(s("nb"), s(" "), s("x"), s("x"), s("text"))),
        s("标题需为 1～200 字，正文不能为空"));
    EXPECT_EQ(failureOf(repo->importDocument(s("nb"), s("T"), s("\n\n"), s("x"), s("text"))),
        s("标题需为 1～200 字，正文不能为空"));
    // These selects have no condition, so a row left behind under any owner or notebook would show
    // up.
    EXPECT_TRUE(await(data.db->select<DocumentsTable>()).empty());
    EXPECT_TRUE(await(data.db->select<StudyChaptersTable>()).empty());
}

TEST_F(StudyChaptersTest, EnsureChaptersCutsOnlyADocumentWithoutAny)
{
    // The fixture writes the document row directly, which is how a document without chapters comes
    // about; an import through the repository cuts them itself.
    data.addDocument(s("doc"), s("nb"), -1, letters(4500));
    await(repo->ensureChapters(s("doc")));
    EXPECT_EQ(chapterRows(s("doc")).size(), 2u);
    await(repo->ensureChapters(s("doc")));
    EXPECT_EQ(chapterRows(s("doc")).size(), 2u);

    // Only stale chapters: left alone.
    for (const auto& chapter : chapterRows(s("doc"))) {
        // Existing rows count whatever their state. Were stale ones ignored, this call would cut
        // the text again and the count would rise to four.
        setChapter(chapter.id, { .state = s("stale") });
    }
    await(repo->ensureChapters(s("doc")));
    EXPECT_EQ(chapterRows(s("doc")).size(), 2u);

    data.addDocument(s("other"), s("nb"), 7, s("text"));
    EXPECT_EQ(failureOf(repo->ensureChapters(s("other"))), s("资料不存在"));
    EXPECT_TRUE(chapterRows(s("other")).empty());
}

TEST_F(StudyChaptersTest, WatchedChaptersFollowRevisionsAndDeletion)
{
    // A blank line alone doesn't cause a cut: this short text stays one chapter although it has
    // two paragraphs.
    const QString id = importText(s("First part.\n\nSecond part."));
    std::optional<std::vector<ChapterInfo>> seen;
    WatchSubscription watch
        = repo->chapters(id, [&](std::vector<ChapterInfo> chapters) { seen = std::move(chapters); });
    ASSERT_TRUE(waitUntil([&] { return seen && seen->size() == 1; }));
    EXPECT_EQ(seen->front().title, s("第 1 章"));
    EXPECT_EQ(seen->front().state, s("draft"));

    // The retired chapter stays in the watched list beside the new one. Both start at 0, so a
    // reader of the list has to tell them apart by state.
    await(repo->revise(id, s("Title"), s("Other text")));
    ASSERT_TRUE(waitUntil([&] { return seen->size() == 2; }));
    QStringList states;
    for (const auto& chapter : *seen) {
        states << chapter.state;
        EXPECT_EQ(chapter.startOffset, 0);
    }
    EXPECT_EQ(states, QStringList({ s("stale"), s("draft") }));

    // The watch must notice a change in the documents table too, since no chapter row is touched
    // here.
    await(data.db->update(
        DocumentsCompanion { .deletedAt = std::optional<QDateTime>(secs(1'700'000'000)) }, DocumentsTable::id == id));
    ASSERT_TRUE(waitUntil([&] { return seen->empty(); }));
}

// Saving unchanged text must not look like a revision. A new version would retire the chapters and
// drop the reading position, so the version and the sync status stay put while the title and
// updatedAt change.
TEST_F(StudyChaptersTest, ReviseWithTheSameTextChangesOnlyTheTitle)
{
    const QString id = importText(s("Same text"));
    data.addPosition(id, -1, 3, 1'700'000'000);
    const Document before = data.documentRow(id);
    // Without the hour's step the import time would equal the current time and the check of
    // updatedAt could not fail.
    data.clock->advance(std::chrono::hours(1));
    await(repo->revise(id, s(" New title "), s("Same text")));
    const Document after = data.documentRow(id);
    EXPECT_EQ(after.title, s("New title"));
    EXPECT_EQ(after.updatedAt.toSecsSinceEpoch(), data.clock->now().toSecsSinceEpoch());
    EXPECT_EQ(after.localVersion, before.localVersion);
    EXPECT_EQ(after.syncStatus, before.syncStatus);
    EXPECT_EQ(chapterRows(id).size(), 1u);
    EXPECT_EQ(chapterRows(id)[0].state, s("draft"));
    EXPECT_EQ(data.positions(id).size(), 1u);
}

// A revision looks up each annotated passage in the new text: "fox" moves from 10 to 13 and its
// end from 13 to 16. The document goes to version 2, the new chapter takes that number as its
// contentVersion, and the old chapter keeps 1 and becomes stale.
TEST_F(StudyChaptersTest, ReviseMovesAnnotationsRetiresChaptersAndCutsNewOnes)
{
    const QString id = importText(s("The quick fox jumps."));
    data.addAnnotation(s("an-fox"), id, -1, 10, 13, s("fox"));
    // This passage occurs in neither text. The revision still goes through and the row keeps
    // version 1, so such an annotation neither blocks a revision nor is moved by it.
    data.addAnnotation(s("an-gone"), id, -1, 0, 3, s("xyz"), true);
    data.addPosition(id, -1, 5, 1'700'000'000);
    await(repo->addCard(id, s("quick"), s("快"), 4, s("word")));
    await(repo->addCard(id, s("jumps"), s("跳"), 14, s("word"), true, s("ai")));

    await(repo->revise(id, s("T2"), s("A slow brown fox sleeps.")));
    const Document document = data.documentRow(id);
    EXPECT_EQ(document.content, s("A slow brown fox sleeps."));
    EXPECT_EQ(document.originalContent, s("The quick fox jumps."));
    EXPECT_EQ(document.localVersion, 2);
    EXPECT_EQ(document.syncStatus, s("dirty"));

    const Annotation moved = data.annotationRow(s("an-fox"));
    EXPECT_EQ(moved.startOffset, 13);
    EXPECT_EQ(moved.endOffset, 16);
    EXPECT_EQ(moved.localVersion, 2);
    EXPECT_EQ(moved.syncStatus, s("dirty"));
    EXPECT_EQ(data.annotationRow(s("an-gone")).localVersion, 1);

    const auto chapters = chapterRows(id);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].state, s("stale"));
    EXPECT_EQ(chapters[0].contentVersion, 1);
    EXPECT_EQ(chapters[1].state, s("draft"));
    EXPECT_EQ(chapters[1].contentVersion, 2);
    EXPECT_EQ(chapters[1].endOffset, document.content.size());

    const auto cards = cardRows(id);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].status, s("active"));
    // An active card outlives its passage: "quick" is gone from the new text, but the card keeps
    // its status and old offset. A candidate that was not yet accepted is dismissed instead.
    EXPECT_EQ(cards[0].startOffset, 4);
    EXPECT_EQ(cards[1].status, s("dismissed"));
    // A reading position is an offset into the old text and would point to an arbitrary place in
    // the new one.
    EXPECT_TRUE(data.positions(id).empty());
}

// A refused revision must leave no partial write. "quick" occurs once in the new text of the four
// annotation cases and could be moved, so its untouched row shows that nothing was written before
// the other annotation was refused.
TEST_F(StudyChaptersTest, ReviseRefusalsChangeNothing)
{
    struct Case {
        const char* name;
        QString annotated;
        QString revised;
        QString refusal;
    };
    // In "quick xaaa" the passage "aa" stands at 7 and at 8. A search that skips past each match
    // would count one and accept it. The blank title case uses a text without "quick", so its
    // expected message also shows that the title is checked before the annotations.
    const Case cases[] = {
        { "passage deleted", s("fox"), s("The quick dog."), kAnnotationRefusal },
        { "passage twice", s("fox"), s("quick fox and fox"), kAnnotationRefusal },
        { "overlapping occurrences", s("aa"), s("quick xaaa"), kAnnotationRefusal },
        { "empty passage", QString(), s("Another quick text"), kAnnotationRefusal },
        { "blank title", s("fox"), s("fox"), s("标题需为 1～200 字，正文不能为空") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = importText(s("The quick fox jumps aa."));
        // The cases share one database, so annotation ids carry the case name to stay distinct.
        const QString keep = s("an-keep-") + s(c.name);
        data.addAnnotation(keep, id, -1, 4, 9, s("quick"));
        data.addAnnotation(s("an-") + s(c.name), id, -1, 0, 0, c.annotated);
        data.addPosition(id, -1, 5, 1'700'000'000);
        const QString title = c.refusal == kAnnotationRefusal ? s("T") : s(" ");
        EXPECT_EQ(failureOf(repo->revise(id, title, c.revised)), c.refusal);
        EXPECT_EQ(data.documentRow(id).content, s("The quick fox jumps aa."));
        EXPECT_EQ(data.documentRow(id).localVersion, 1);
        EXPECT_EQ(data.annotationRow(keep).localVersion, 1);
        EXPECT_EQ(data.annotationRow(keep).startOffset, 4);
        EXPECT_EQ(chapterRows(id).size(), 1u);
        EXPECT_EQ(chapterRows(id)[0].state, s("draft"));
        EXPECT_EQ(data.positions(id).size(), 1u);
    }
}

// The state column alone blocks the revision: it is set directly here, without any task having
// been submitted. A failed chapter is not among these states and may be revised, which later tests
// rely on.
TEST_F(StudyChaptersTest, ReviseWaitsForRunningAnalyses)
{
    for (const char* state : { "uploading", "queued", "running" }) {
        const QString id = importText(s("Some text"));
        setChapter(chapterRows(id)[0].id, { .state = s(state) });
        EXPECT_EQ(failureOf(repo->revise(id, s("T"), s("Changed"))), s("请等待章节分析完成后再修改正文")) << state;
    }
}

TEST_F(StudyChaptersTest, StartUploadsOnceAndQueuesTheAnalysis)
{
    answerSubmission();
    // The cut prefers the paragraph break to the limit of 4000: the first chapter takes 14 + 2000
    // + 2 = 2016 units, and the upload below holds just the 3000 letters after it.
    const QString id = importText(s("Hello world.\n\n") + letters(2000) + s("\n\n") + letters(3000));
    const StudyChapter chapter = chapterRows(id)[1];

    for (const qint64 level : { 0, 7 }) {
        EXPECT_EQ(failureOf(repo->start(chapter.id, level)), s("学习等级需为 1～6"));
    }
    // A second start while the first runs returns at once and sends nothing.
    QCoro::Task<> first = repo->start(chapter.id, 4);
    QCoro::Task<> second = repo->start(chapter.id, 4);
    // The level is checked before the test for a running start, so a bad level is reported even
    // now instead of returning quietly.
    EXPECT_EQ(failureOf(repo->start(chapter.id, 9)), s("学习等级需为 1～6"));
    await(std::move(second));
    await(std::move(first));

    const StudyChapter queued = chapterRow(chapter.id);
    EXPECT_EQ(queued.state, s("queued"));
    EXPECT_EQ(queued.level, 4);
    EXPECT_EQ(queued.remoteArticleId, 55);
    EXPECT_EQ(queued.remoteTaskId, 9);
    EXPECT_FALSE(queued.errorMessage.has_value());
    const auto uploads = stub.requestsTo("/api/articles/import/text");
    ASSERT_EQ(uploads.size(), 1u);
    // Comparing the whole object also catches extra fields in the upload.
    EXPECT_EQ(uploads[0].json(), (Json { { "title", "第 2 章" }, { "content", letters(3000).toStdString() } }));

    // Queued with a task, or complete: nothing more happens.
    await(repo->start(chapter.id, 4));
    setChapter(chapter.id, { .state = s("complete") });
    await(repo->start(chapter.id, 2));
    // The start with level 2 was ignored, so the level still names the one the analysis was asked
    // for.
    EXPECT_EQ(chapterRow(chapter.id).level, 4);
    // The total is one upload and one analysis request. The repeated starts above added none.
    EXPECT_EQ(stub.requests().size(), 2u);
}

// Submission has two steps, and the article id is saved after the first. The retry therefore goes
// straight to the analysis: one upload and two analysis requests in total, with no duplicate
// article on the service.
TEST_F(StudyChaptersTest, AFailureAfterTheUploadKeepsTheArticle)
{
    stub.onJson("POST", "/api/articles/import/text", studyOk({ { "id", 55 } }));
    stub.onJson("POST", "/api/v1/mobile/articles/55/analyze", Json { { "code", 500 }, { "message", "busy" } });
    const QString id = importText(s("Some text"));
    const QString chapter = chapterRows(id)[0].id;
    EXPECT_EQ(failureOf(repo->start(chapter, 3)), s("服务请求失败，请检查网络或稍后重试"));
    const StudyChapter failed = chapterRow(chapter);
    EXPECT_EQ(failed.state, s("failed"));
    // The stored message differs from the thrown one: it stays with the chapter and warns that the
    // service may have taken the task even though the call failed.
    EXPECT_EQ(failed.errorMessage, s("提交失败，可重试；网络中断时服务端可能已接收任务"));
    EXPECT_EQ(failed.remoteArticleId, 55);
    EXPECT_FALSE(failed.remoteTaskId.has_value());

    answerSubmission();
    await(repo->start(chapter, 3));
    EXPECT_EQ(stub.requestsTo("/api/articles/import/text").size(), 1u);
    EXPECT_EQ(stub.requestsTo("/api/v1/mobile/articles/55/analyze").size(), 2u);
    EXPECT_EQ(chapterRow(chapter).state, s("queued"));
    EXPECT_FALSE(chapterRow(chapter).errorMessage.has_value());
}

// Three reasons to refuse are kept apart: a stale chapter, an unknown id, and a chapter that looks
// startable but belongs to an older version. None of them may reach the service.
TEST_F(StudyChaptersTest, StartRefusesChaptersThatAreGoneOrOutdated)
{
    answerSubmission();
    const QString id = importText(s("Some text"));
    const QString chapter = chapterRows(id)[0].id;
    await(repo->revise(id, s("T"), s("Other text")));
    EXPECT_EQ(failureOf(repo->start(chapter, 3)), kOutdated);
    EXPECT_EQ(chapterRow(chapter).state, s("stale"));
    EXPECT_EQ(failureOf(repo->start(s("no-such-chapter"), 3)), s("章节不存在"));

    // A chapter of the right owner whose version lags behind its document.
    const QString current = chapterRows(id)[1].id;
    // The revision brought the document to version 2 and this draft with it. Setting it back to 1
    // leaves the state fine and makes the version the sole reason; the refusal doesn't change the
    // state.
    setChapter(current, { .contentVersion = qint64(1) });
    EXPECT_EQ(failureOf(repo->start(current, 3)), kOutdated);
    EXPECT_EQ(chapterRow(current).state, s("draft"));
    EXPECT_TRUE(stub.requests().empty());
}

// Occupies the database's worker until released, so requests asked for meanwhile wait behind it.
class HeldDatabase final {
public:
    explicit HeldDatabase(AppDatabase& db)
    {
        // The function runs on the worker: it reports its arrival, then blocks until release(). It
        // captures this, so the object must stay at its address, which is why copying and moving
        // are disabled.
        std::function<void(Connection&)> hold = [this](Connection&) {
            _entered.release();
            _gate.acquire();
        };
        _holding = db.run(std::move(hold));
    }
    // Releasing here as well keeps the worker from being blocked for good when a test leaves its
    // scope early.
    ~HeldDatabase() { release(); }
    Q_DISABLE_COPY_MOVE(HeldDatabase)

    // Blocks until the worker has reached the hold (every request before it has run).
    void reached() { _entered.acquire(); }
    // May be called repeatedly; the destructor depends on that. Awaiting the task makes sure the
    // worker has left the function before the semaphores it uses are destroyed.
    void release()
    {
        if (!_released) {
            _released = true;
            _gate.release();
            await(std::move(_holding));
        }
    }

private:
    QSemaphore _entered;
    QSemaphore _gate;
    QCoro::Task<> _holding;
    bool _released = false;
};

// Two holds put the steps in a fixed order. The chapter read runs between them, then the document
// read queues behind the second hold, and the revision queues behind that. The start thus goes on
// with a document that is outdated by the time it wants to write, and must fail without sending a
// request.
TEST_F(StudyChaptersTest, ARevisionBetweenTheStartsReadAndItsFirstWriteRetiresTheChapter)
{
    answerSubmission();
    // The two rounds take different paths through the start: a fresh draft would upload first,
    // while a failed chapter with an article would go on to the analysis.
    for (const bool uploadedBefore : { false, true }) {
        const QString id = importText(s("The fox."));
        const QString chapter = chapterRows(id)[0].id;
        if (uploadedBefore) {
            setChapter(chapter, { .state = s("failed"), .remoteArticleId = std::optional<qint64>(55) });
        }
        const size_t requestsBefore = stub.requests().size();
        // The start reads the chapter; its reading of the document waits behind a hold of the
        // worker, and the revision is asked for while that read is queued.
        std::optional<HeldDatabase> first(*data.db);
        QCoro::Task<> starting = repo->start(chapter, 3);
        // This must be queued after the start's first read and before the first hold is released;
        // otherwise the worker could run on to the document read before the revision is asked for.
        HeldDatabase second(*data.db);
        first->release();
        second.reached();
        // The start resumes on this thread, so events have to be processed before it can ask for
        // the document. It can't be awaited here, because it can't finish while the second hold
        // lasts, hence a fixed number of turns.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        QCoro::Task<> revising = repo->revise(id, s("T"), s("The fox ran."));
        second.release();
        await(std::move(revising));
        EXPECT_EQ(failureOf(std::move(starting)), kOutdated) << uploadedBefore;

        const StudyChapter stale = chapterRow(chapter);
        EXPECT_EQ(stale.state, s("stale")) << uploadedBefore;
        EXPECT_FALSE(stale.remoteTaskId.has_value()) << uploadedBefore;
        EXPECT_EQ(stub.requests().size(), requestsBefore) << uploadedBefore;
        // Nothing of the document is left running, so it can be revised again.
        await(repo->revise(id, s("T"), s("The fox ran away.")));
        // Import gives version 1 and the two revisions 2 and 3. A leftover mark of a running start
        // would have refused the last one.
        EXPECT_EQ(data.documentRow(id).localVersion, 3) << uploadedBefore;
    }
}

TEST_F(StudyChaptersTest, RefreshWritesTheStateOfEachTaskStatus)
{
    // The stub's handler and the test both use this value, so it is guarded by the mutex, and
    // shared ownership keeps it alive as long as the handler exists.
    auto status = std::make_shared<Json>();
    auto statusMutex = std::make_shared<std::mutex>();
    stub.on("GET", "/api/tasks/9", [status, statusMutex](const StubRequest&) {
        std::lock_guard lock(*statusMutex);
        return StubResponse::json(studyOk(*status));
    });
    struct Case {
        Json task;
        const char* state;
        std::optional<QString> error;
    };
    // The status is matched with its case: "completed" in small letters counts as still queued,
    // like an unlisted or absent status, and no result is fetched for it.
    const Case cases[] = {
        { { { "status", "FAILED" } }, "failed", s("服务端分析失败，可单独重试该章") },
        { { { "status", "RUNNING" } }, "running", std::nullopt },
        { { { "status", "completed" } }, "queued", std::nullopt },
        { { { "status", "PENDING" } }, "queued", std::nullopt },
        { Json::object(), "queued", std::nullopt },
    };
    const QString id = importText(s("Some text"));
    const QString chapter = chapterRows(id)[0].id;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.dump());
        // Each case starts from the same submitted state with an old error. Where the expected
        // state is "queued" as well, the cleared error is what shows that the refresh wrote the
        // row.
        markSubmitted(chapter, s("queued"), { .errorMessage = std::optional<QString>(s("old")) });
        {
            std::lock_guard lock(*statusMutex);
            *status = c.task;
        }
        await(repo->refresh(chapter));
        EXPECT_EQ(chapterRow(chapter).state, s(c.state));
        EXPECT_EQ(chapterRow(chapter).errorMessage, c.error);
    }
}

TEST_F(StudyChaptersTest, RefreshStoresACompletedResult)
{
    // The result has no sentences and one unknown key. The first is accepted, and the second must
    // survive, because the answer is stored whole and not just the parts that make cards.
    const Json result = { { "words", { { { "text", "fox" }, { "meaningCn", "狐狸" } } } }, { "extra", 1 } };
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "COMPLETED" } }));
    stub.onJson("GET", "/api/articles/55/annotations", studyOk(result));
    const QString id = importText(s("The fox."));
    const QString chapter = chapterRows(id)[0].id;

    await(repo->refresh(chapter)); // no task yet: nothing asked
    EXPECT_TRUE(stub.requests().empty());

    markSubmitted(chapter, s("running"), { .level = qint64(5) });
    await(repo->refresh(chapter));
    const StudyChapter complete = chapterRow(chapter);
    EXPECT_EQ(complete.state, s("complete"));
    EXPECT_EQ(json::parse(complete.resultJson.value_or(QString()).toUtf8()), result);
    // The level stored with the chapter goes into the query, so the annotations match the level
    // the analysis was started with.
    EXPECT_EQ(stub.requestsTo("/api/articles/55/annotations").front().target, "/api/articles/55/annotations?level=5");
    ASSERT_EQ(cardRows(id).size(), 1u);

    await(repo->refresh(chapter)); // complete: nothing asked
    EXPECT_EQ(stub.requestsTo("/api/tasks/9").size(), 1u);
}

// Here sentences is a string where a list is needed, which raises FormatError. Result, state and
// cards must go together: a chapter marked complete is not asked again, so storing the result
// without its cards would leave it without them for good.
TEST_F(StudyChaptersTest, AResultThatCannotMakeCardsIsNeverStored)
{
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "COMPLETED" } }));
    stub.onJson(
        "GET", "/api/articles/55/annotations", studyOk({ { "words", Json::array() }, { "sentences", "none" } }));
    const QString id = importText(s("The fox."));
    const QString chapter = chapterRows(id)[0].id;
    markSubmitted(chapter, s("queued"));
    EXPECT_THROW(await(repo->refresh(chapter)), FormatError);
    EXPECT_EQ(chapterRow(chapter).state, s("queued"));
    EXPECT_FALSE(chapterRow(chapter).resultJson.has_value());
    EXPECT_TRUE(cardRows(id).empty());
}

// The gate holds back the annotations while the text is revised. The result then belongs to the
// old text, so the refresh fails and writes no cards.
TEST_F(StudyChaptersTest, ALateResultAfterARevisionIsDropped)
{
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "COMPLETED" } }));
    auto gate = gatedRoute("GET", "/api/articles/55/annotations",
        studyOk({ { "words", { { { "text", "fox" }, { "meaningCn", "狐狸" } } } } }));
    const QString id = importText(s("The fox."));
    const QString chapter = chapterRows(id)[0].id;
    // A failed chapter may be revised; its task is asked once more meanwhile.
    markSubmitted(chapter, s("failed"));

    QCoro::Task<> refreshing = repo->refresh(chapter);
    // Once this request has arrived, the task status has been read as complete, so the revision
    // falls between the two answers.
    ASSERT_TRUE(waitUntil([&] { return stub.requestsTo("/api/articles/55/annotations").size() == 1; }));
    await(repo->revise(id, s("T"), s("The fox ran.")));
    gate->release();
    EXPECT_EQ(failureOf(std::move(refreshing)), kOutdated);

    const StudyChapter stale = chapterRow(chapter);
    EXPECT_EQ(stale.state, s("stale"));
    EXPECT_FALSE(stale.resultJson.has_value());
    EXPECT_TRUE(cardRows(id).empty());
    // The loop covers the new draft too: the late result must not land in the chapter that
    // replaced the old one.
    for (const auto& row : chapterRows(id)) {
        EXPECT_FALSE(row.resultJson.has_value());
    }
}

// Here the status itself is late. Unlike a late result, it is dropped without an error, but it
// must not turn the stale chapter back to running, since that state would block further revisions.
TEST_F(StudyChaptersTest, AStatusArrivingAfterARevisionLeavesTheChapterStale)
{
    auto gate = gatedRoute("GET", "/api/tasks/9", studyOk({ { "status", "RUNNING" } }));
    const QString id = importText(s("The fox."));
    const QString chapter = chapterRows(id)[0].id;
    markSubmitted(chapter, s("failed"));

    QCoro::Task<> refreshing = repo->refresh(chapter);
    ASSERT_TRUE(waitUntil([&] { return stub.requestsTo("/api/tasks/9").size() == 1; }));
    await(repo->revise(id, s("T"), s("The fox ran.")));
    gate->release();
    await(std::move(refreshing));
    EXPECT_EQ(chapterRow(chapter).state, s("stale"));
    // Nothing of the document is left running, so it can be revised again.
    await(repo->revise(id, s("T"), s("The fox ran away.")));
    EXPECT_EQ(data.documentRow(id).localVersion, 3);
}

TEST_F(StudyChaptersTest, MergeUpToEightThousandCharacters)
{
    // The cut gives 4000, 4000 and 1. Merging the last two makes 4001, and adding the first would
    // make 8001, one above the limit.
    const QString id = importText(letters(8001));
    auto chapters = chapterRows(id);
    ASSERT_EQ(chapters.size(), 3u);
    // 4000 and 4001 together are one too many.
    await(repo->mergeNext(chapters[1].id));
    EXPECT_EQ(chapterRow(chapters[1].id).endOffset, 8001);
    EXPECT_EQ(failureOf(repo->mergeNext(chapters[0].id)), s("合并后不得超过 8000 字符"));
    // After the merge this is the last chapter, so it has no neighbour left to take in.
    EXPECT_EQ(failureOf(repo->mergeNext(chapters[1].id)), s("只能合并相邻的未分析章节"));
    EXPECT_EQ(chapterRows(id).size(), 2u);

    const QString even = importText(letters(8000));
    chapters = chapterRows(even);
    // 4000 and 4000 reach the limit exactly and are accepted. The first chapter keeps its title
    // and takes over the end, and the second row is removed.
    await(repo->mergeNext(chapters[0].id));
    const auto merged = chapterRows(even);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].title, s("第 1 章"));
    EXPECT_EQ(merged[0].endOffset, 8000);
}

// Each step breaks one condition and puts the previous one right again, so every refusal has a
// single cause: the neighbour's state, then its version, then the state of the chapter itself.
TEST_F(StudyChaptersTest, MergeTakesOnlyAdjacentDraftsOfOneVersion)
{
    const QString id = importText(letters(4100));
    const auto chapters = chapterRows(id);
    setChapter(chapters[1].id, { .state = s("failed") });
    EXPECT_EQ(failureOf(repo->mergeNext(chapters[0].id)), s("只能合并相邻的未分析章节"));
    setChapter(chapters[1].id, { .contentVersion = qint64(0), .state = s("draft") });
    EXPECT_EQ(failureOf(repo->mergeNext(chapters[0].id)), s("只能合并相邻的未分析章节"));
    setChapter(chapters[1].id, { .contentVersion = qint64(1) });
    setChapter(chapters[0].id, { .state = s("complete") });
    EXPECT_EQ(failureOf(repo->mergeNext(chapters[0].id)), s("只能合并相邻的未分析章节"));
    EXPECT_EQ(chapterRows(id).size(), 2u);
}

TEST_F(StudyChaptersTest, SplitInsideADraft)
{
    const QString text = s("ab") + QString::fromUtf8("😀") + s("cdef");
    const QString id = importText(text);
    const QString chapter = chapterRows(id)[0].id;
    const QString badOffset = s("请选择章节内部的有效字符位置");
    // The emoji takes two code units, 2 and 3, so offset 3 would cut it in half. 0 and 8 would
    // leave an empty part, and the other two lie outside the text.
    for (const qint64 offset : { qint64(0), qint64(text.size()), qint64(3), qint64(-1), qint64(99) }) {
        EXPECT_EQ(failureOf(repo->splitChapter(chapter, offset)), badOffset) << offset;
    }
    await(repo->splitChapter(chapter, 4));
    auto chapters = chapterRows(id);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].endOffset, 4);
    EXPECT_EQ(chapters[1].title, s("第 1 章（续）"));
    EXPECT_EQ(chapters[1].startOffset, 4);
    EXPECT_EQ(chapters[1].endOffset, text.size());
    EXPECT_EQ(chapters[1].state, s("draft"));
    EXPECT_EQ(chapters[1].contentVersion, 1);

    // The offset counts from the start of the document: this chapter covers 4 to 8, so 6 is its
    // middle. Counted within the chapter it would lie past the end.
    await(repo->splitChapter(chapters[1].id, 6));
    EXPECT_EQ(chapterRows(id)[2].title, s("第 1 章（续）（续）"));

    setChapter(chapter, { .state = s("failed") });
    // Offset 1 would be valid, so the state is what causes the refusal.
    EXPECT_EQ(failureOf(repo->splitChapter(chapter, 1)), s("仅未分析的章节可以拆分"));
}

TEST_F(StudyChaptersTest, RenameTrimsAndRefusesBlankOrOutdated)
{
    const QString id = importText(s("Some text"));
    const QString chapter = chapterRows(id)[0].id;
    // Unlike splitting and merging, renaming isn't limited to drafts, as it leaves the range and
    // the analysis alone.
    setChapter(chapter, { .state = s("complete") });
    await(repo->renameChapter(chapter, s("  Opening  ")));
    EXPECT_EQ(chapterRow(chapter).title, s("Opening"));
    EXPECT_EQ(failureOf(repo->renameChapter(chapter, s(" \n"))), s("章节标题不能为空"));
    // A document title is limited to 200 characters, whereas a chapter title of 500 is stored
    // uncut.
    await(repo->renameChapter(chapter, QString(500, QLatin1Char('x'))));
    EXPECT_EQ(chapterRow(chapter).title.size(), 500);

    setChapter(chapter, { .state = s("draft") });
    await(repo->revise(id, s("T"), s("New text")));
    EXPECT_EQ(failureOf(repo->renameChapter(chapter, s("Again"))), kOutdated);
}

TEST_F(StudyChaptersTest, OriginalTextAndReadingReports)
{
    const QString id = await(repo->importDocument(s("nb"), s("T"), s("Proofread"), s("Raw  text"), s("url")));
    EXPECT_EQ(await(repo->originalText(id)), s("Raw  text"));
    data.addNotebook(s("nb-seven"), 7);
    data.addDocument(s("doc-seven"), s("nb-seven"), 7, s("x"));
    EXPECT_EQ(failureOf(repo->originalText(s("doc-seven"))), s("资料不存在"));

    // No route, then no service at all: the report completes quietly.
    await(repo->recordReading(55, 60));
    EXPECT_EQ(stub.requestsTo("/api/study/articles/55/reading").size(), 1u);
    stub.stop();
    await(repo->recordReading(55, 60));
}

} // namespace
} // namespace kestrine::test
