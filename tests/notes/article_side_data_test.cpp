/*
 * Checks the data that hangs on an article: annotations, vocabulary, sentences and attachments, as
 * the providers list them and as the database keeps them. Each test seeds rows through a
 * NotesFixture, reads a provider with f.value, then looks at the tables and at the requests the
 * stub recorded. An article's serverArticleId leads to the service, whose answer is merged into
 * the local rows or shown when there are none. Some merges finish after the provider has answered,
 * so those tests poll the table before they go on.
 */
#include "notes/notes_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "support/app_harness.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Returns an optional so that the result fits the nullable columns of the companions directly.
std::optional<QString> text(const char* s)
{
    return QString::fromUtf8(s);
}

// An article bound to the service as article 55.
qint64 addBoundNote(NotesFixture& f, const QString& noteId = QStringLiteral("bound"))
{
    // The 55 has to match the stubbed paths such as /vocabulary/article/55. The file name is the
    // note id plus ".md", which is how resolveAttachmentBytes gets from a note id to its article.
    return f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = text("Bound"),
            .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
            .syncId = std::optional<QString>(noteId),
            .serverArticleId = std::optional<qint64>(55) }));
}

std::vector<LocalSentence> sentenceRows(NotesFixture& f)
{
    // Ordered by row id, which is insertion order here, so the tests can address rows by index.
    return await(f.db->select<LocalSentencesTable>({ .orderBy = { LocalSentencesTable::id.asc() } }));
}

std::vector<Attachment> attachmentRows(NotesFixture& f)
{
    return await(f.db->select<AttachmentsTable>({ .orderBy = { AttachmentsTable::id.asc() } }));
}

void addWord(NotesFixture& f, qint64 articleId, const QString& word, const QString& meaning)
{
    // The rows belong to owner 0, and the vocabulary tests expect them to be listed for a
    // signed-in learner as well.
    await(f.db->insert(LocalVocabulariesCompanion::insert(
        { .ownerId = 0, .articleId = articleId, .word = word }, { .meaningCn = std::optional<QString>(meaning) })));
}

// Folds word and meaning into one string, so a single list comparison covers order, spelling and
// meaning. A word without a meaning shows as "dog=".
QStringList wordsOf(const std::vector<SentenceWordInfo>& words)
{
    QStringList out;
    for (const SentenceWordInfo& w : words) {
        out << w.word + QLatin1Char('=') + w.meaningCn.value_or(QString());
    }
    return out;
}

TEST(NoteAnnotationsOfNotes, AreWrittenAndListedWithForeignKeysOn)
{
    NotesFixture f;
    const qint64 article = f.addNote(QStringLiteral("n"), std::nullopt);
    // Checked before the inserts, which would prove nothing about foreign keys if enforcement were
    // off.
    EXPECT_EQ(await(f.db->selectRaw(QStringLiteral("PRAGMA foreign_keys"))).front().value(0).toInt(), 1);
    const auto add = [&](const char* id, qint64 onArticle, bool deleted = false) {
        auto record = NoteAnnotationsCompanion::insert({ .id = QString::fromUtf8(id),
                                                           .documentId = QString::number(onArticle),
                                                           .ownerId = 0,
                                                           .type = QStringLiteral("note"),
                                                           .colorValue = 0xFFFFC107,
                                                           .selectedText = QStringLiteral("Hello"),
                                                           .startOffset = 0,
                                                           .endOffset = 5 },
            { .note = QStringLiteral("mine") });
        // A deleted annotation remains in the table with deletedAt set, so the listing has to
        // filter it out.
        if (deleted) {
            record.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
        }
        await(f.db->insert(std::move(record)));
    };
    add("123", article);
    add("remote_9", article);
    add("gone", article, true);
    // Of the four rows two may be listed: "gone" drops out by its deletion time and this one by
    // its document id.
    add("other", article + 1);

    const auto annotations = f.value(articleAnnotationsProvider(article));
    ASSERT_EQ(annotations.size(), 2u);
    // A row id that is a number in text form becomes the number itself.
    EXPECT_EQ(annotations[0].id, 123);
    EXPECT_EQ(annotations[0].content, QStringLiteral("mine"));
    EXPECT_EQ(annotations[0].endIndex, 5);
    EXPECT_EQ(annotations[1].localRowId, QStringLiteral("remote_9"));
    // A text id that is no number is hashed to get one. The seed is fixed at 0 so that the same
    // row gets the same id again, and localRowId keeps the original text for finding the row.
    EXPECT_EQ(annotations[1].id, qint64(qHash(QStringLiteral("remote_9"), 0)));
    EXPECT_TRUE(f.stub.requests().empty());
}

TEST(ArticleVocabularies, MergeTheServicesWordsIntoTheLocalOrder)
{
    NotesFixture f(signedInSession());
    const qint64 article = addBoundNote(f);
    addWord(f, article, QStringLiteral("apple"), QStringLiteral("苹果"));
    addWord(f, article, QStringLiteral("Bank"), QStringLiteral("河岸"));
    addWord(f, article, QStringLiteral("cat"), QStringLiteral("猫"));
    // "Bank" matches a local word and replaces its meaning in place, so 河岸 becomes 银行 while the
    // position stays second. Matching respects case: "bank" is a separate word and is appended
    // after the local ones, followed by "dog".
    f.reply("GET", "/vocabulary/article/55",
        Json::array({ { { "word", "Bank" }, { "meaningCn", "银行" } }, { { "word", "bank" }, { "meaningCn", "b" } },
            { { "word", "dog" } } }));
    EXPECT_EQ(wordsOf(f.value(articleVocabulariesProvider({ f.learner(), article }))),
        (QStringList { "apple=苹果", "Bank=银行", "cat=猫", "bank=b", "dog=" }));
}

TEST(ArticleVocabularies, StayLocalWithoutSessionServerIdOrService)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        bool bound;
        bool serviceFails;
        size_t requests;
    };
    // The first two articles are bound to the service, so it is the session alone that prevents
    // the request. The last case does send one and falls back to the local words when the answer
    // is a failure.
    const std::vector<Case> cases = {
        { "local learner", SessionSnapshot::local(), true, false, 0 },
        { "session loading", std::nullopt, true, false, 0 },
        { "never pushed", signedInSession(), false, false, 0 },
        { "service fails", signedInSession(), true, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesFixture f(c.session);
        // The unbound article has no serverArticleId, and its syncId is not a number either, so
        // there is no id to ask the service with.
        const qint64 article = c.bound
            ? addBoundNote(f)
            : f.addArticle(ArticlesCompanion::insert(
                { .sourceType = QStringLiteral("NOTE") }, { .syncId = text("not-a-number") }));
        addWord(f, article, QStringLiteral("apple"), QStringLiteral("苹果"));
        if (c.serviceFails) {
            f.stub.onJson("GET", "/api/vocabulary/article/55", Json { { "code", 500 }, { "message", "x" } });
        }
        // A session that never loads does not hold the list up.
        EXPECT_EQ(
            wordsOf(f.value(articleVocabulariesProvider({ f.learner(), article }))), QStringList { "apple=苹果" });
        // Separates a request that was not sent from one that was sent and failed, since both
        // leave the same local list.
        EXPECT_EQ(f.stub.requests().size(), c.requests);
    }
}

TEST(ArticleSentences, LocalRowsShowAtOnceAndTheServiceRefreshesThemBehind)
{
    NotesFixture f(signedInSession());
    const qint64 article = addBoundNote(f);
    // Saved with the remark "r" and no tags. Its text equals that of sentence 901 below, which is
    // what ties the two together in the merge.
    await(saveLocalSentence(f.db, article, text("r"), QStringLiteral("Known."), std::nullopt));
    f.reply("GET", "/sentences",
        Json::array({ { { "id", 901 }, { "articleId", 55 }, { "sentenceText", "Known." }, { "remark", "new remark" } },
            { { "id", 902 }, { "articleId", 55 }, { "sentenceText", "Fresh." } } }));

    const auto first = f.value(articleSentencesProvider({ f.learner(), article }));
    ASSERT_EQ(first.size(), 1u);
    // Still the old remark: the list comes from the local rows and does not wait for the service's
    // answer.
    EXPECT_EQ(first[0].remark, QStringLiteral("r"));
    // Without a service id the item shows its row id.
    EXPECT_EQ(first[0].id, first[0].localRowId);
    // The merge runs on after the list was returned, so the test waits for the second row before
    // it rebuilds the provider.
    ASSERT_TRUE(waitUntil([&] { return sentenceRows(f).size() == 2; }));
    EXPECT_EQ(f.stub.requestsTo("/api/sentences").front().param("articleId"), "55");

    // Forces a rebuild, which now reads the merged rows.
    f.container->invalidate(articleSentencesProvider({ f.learner(), article }));
    const auto second = f.value(articleSentencesProvider({ f.learner(), article }));
    ASSERT_EQ(second.size(), 2u);
    // Once the row knows its service id, that id takes the place of the row id in the list.
    EXPECT_EQ(second[0].id, 901);
    EXPECT_EQ(second[0].remark, QStringLiteral("new remark"));
    EXPECT_EQ(second[1].id, 902);
    const auto rows = sentenceRows(f);
    // A row matched by the merge becomes synced and takes its time from the fixture's clock, which
    // makes an exact comparison possible.
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(rows[0].updatedAt, f.clock->now());
    // A row inserted by the merge is marked localOnly although it carries the service id 902, so
    // localOnly must not be read as "has no service id".
    EXPECT_EQ(rows[1].syncStatus, QStringLiteral("localOnly"));
    EXPECT_EQ(rows[1].serverId, 902);
    EXPECT_EQ(rows[1].ownerId, 0);
}

TEST(ArticleSentences, WithoutLocalRowsTheServicesListIsShownAndStored)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        size_t listed;
        size_t stored;
    };
    // A session without a user still asks the service. The local learner and a session that is
    // still loading do not, so nothing is listed or stored for them.
    const std::vector<Case> cases = {
        { "signed in", signedInSession(), 1, 1 },
        { "session without user", SessionSnapshot::empty(), 1, 1 },
        { "local learner", SessionSnapshot::local(), 0, 0 },
        { "loading", std::nullopt, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesFixture f(c.session);
        const qint64 article = addBoundNote(f);
        f.reply("GET", "/sentences", Json::array({ { { "id", 7 }, { "articleId", 55 }, { "sentenceText", "Hi." } } }));
        const auto listed = f.value(articleSentencesProvider({ f.learner(), article }));
        EXPECT_EQ(listed.size(), c.listed);
        if (!listed.empty()) {
            // The items are built from the service's answer and not read back from the table, so
            // they have no row id even though a row exists by now.
            EXPECT_FALSE(listed.front().localRowId);
        }
        // Read without polling: here the rows must be stored before the provider delivers its
        // list, unlike the refresh behind local rows.
        EXPECT_EQ(sentenceRows(f).size(), c.stored);
    }
}

TEST(ArticleSentences, LocalDeleteRemovesExactlyTheListedRow)
{
    NotesFixture f;
    const qint64 article = f.addNote(QStringLiteral("n"), std::nullopt);
    // The first row carries the service id 2, which is also the second row's own id.
    await(f.db->insert(
        LocalSentencesCompanion::insert({ .ownerId = 0, .articleId = article, .sentenceText = QStringLiteral("A") },
            { .serverId = std::optional<qint64>(2) })));
    await(saveLocalSentence(f.db, article, std::nullopt, QStringLiteral("B"), text("t")));
    const auto listed = f.value(articleSentencesProvider({ f.learner(), article }));
    ASSERT_EQ(listed.size(), 2u);
    // The listed ids collide at 2, one taken from serverId and the other from the row itself, so
    // id cannot tell the two sentences apart.
    EXPECT_EQ(listed[0].id, listed[1].id);
    // Deletes by row id, here 1. Passing the listed id 2 would remove "B" instead of "A".
    await(deleteLocalSentence(f.db, *listed[0].localRowId));
    const auto rows = sentenceRows(f);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sentenceText, QStringLiteral("B"));
    EXPECT_EQ(rows[0].tags, QStringLiteral("t"));
    EXPECT_FALSE(rows[0].remark);
}

TEST(ArticleSideDataMerges, RacingMergesOfOneArticleWriteEachRowOnce)
{
    NotesFixture f;
    const qint64 article = f.addNote(QStringLiteral("n"), std::nullopt);
    // The store is shared through the container, and the merges below depend on the locks it
    // holds.
    auto store = f.container->read(articleSideDataStoreProvider);
    std::vector<SentenceItem> sentences(3);
    std::vector<AttachmentInfo> attachments(3);
    for (int i = 0; i < 3; ++i) {
        sentences[size_t(i)].id = 100 + i;
        sentences[size_t(i)].sentenceText = QStringLiteral("S%1").arg(i);
        attachments[size_t(i)].id = i; // the first has no service id and is skipped
        attachments[size_t(i)].fileName = QStringLiteral("f%1").arg(i);
    }
    // The four merges are started before the first is awaited, so they compete for the same
    // article. If two sentence merges could both read the empty table before writing, there would
    // be six rows instead of three.
    auto a = store->mergeServerSentencesToDb(article, sentences);
    // Passes 7 as the owner. The rows exist by the time this merge gets its turn, and an update
    // leaves their owner at 0.
    auto b = store->mergeServerSentencesToDb(article, sentences, 7);
    auto c = store->mergeAttachmentsToDb(article, attachments);
    auto d = store->mergeAttachmentsToDb(article, attachments);
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    await(std::move(d));
    const auto rows = sentenceRows(f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ownerId, 0); // inserted by the first merge, updated by the second
    // The first merge inserts the sentences and the second finds them again, which turns them
    // synced.
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    const auto files = attachmentRows(f);
    // Three infos were passed twice: the one with id 0 is left out, and the repeated merge adds
    // nothing for ids 1 and 2.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].serverAttachmentId, 1);
    EXPECT_EQ(files[0].subject, QString());
    EXPECT_EQ(files[0].syncStatus, QStringLiteral("synced"));
    // The article's lock has to be released after the last merge, or a later merge of the same
    // article would wait for it.
    EXPECT_FALSE(store->locks().isHeld(ArticleSideDataStore::articleLockKey(article)));
}

TEST(ArticleAttachments, LocalRowsFirstThenTheServicesList)
{
    NotesFixture f(signedInSession());
    const qint64 withRows = addBoundNote(f, QStringLiteral("a"));
    // This row has no service id and another file name than the service's entry, so the merge has
    // nothing to match and must keep both.
    await(f.db->insert(AttachmentsCompanion::insert(
        { .fileName = QStringLiteral("x.png"), .fileSize = 3 }, { .articleId = std::optional<qint64>(withRows) })));
    const Json listed = Json::array({ { { "id", 31 }, { "articleId", 55 }, { "fileName", "y.pdf" }, { "fileSize", 9 },
        { "mimeType", "application/pdf" } } });
    f.reply("GET", "/articles/55/attachments", listed);

    const auto local = f.value(articleAttachmentsProvider({ f.learner(), withRows }));
    ASSERT_EQ(local.size(), 1u);
    // The item falls back to its row id, and articleId is the local article's id, not the
    // service's 55.
    EXPECT_EQ(local[0].id, local[0].localRowId);
    EXPECT_EQ(local[0].articleId, withRows);
    // The local list was returned first; the service's entry arrives in the table behind it.
    ASSERT_TRUE(waitUntil([&] { return attachmentRows(f).size() == 2; }));
    EXPECT_EQ(attachmentRows(f)[1].serverAttachmentId, 31);
}

TEST(ArticleAttachments, WithoutRowsTheServicesListIsShownAndRecorded)
{
    const Json listed = Json::array({ { { "id", 31 }, { "articleId", 55 }, { "fileName", "y.pdf" }, { "fileSize", 9 },
        { "mimeType", "application/pdf" } } });
    NotesFixture g(signedInSession());
    const qint64 bare = addBoundNote(g, QStringLiteral("b"));
    // The list sits under a data key of the reply here, while the test above sends a bare array;
    // attachments are read from both shapes.
    g.reply("GET", "/articles/55/attachments", Json { { "data", listed } });
    const auto remote = g.value(articleAttachmentsProvider({ g.learner(), bare }));
    ASSERT_EQ(remote.size(), 1u);
    // The item shows the service's id and has no row id, because it comes from the answer itself.
    EXPECT_EQ(remote[0].id, 31);
    EXPECT_FALSE(remote[0].localRowId);
    // Polled, since the list may be shown before the row is recorded. This differs from sentences,
    // which are stored first.
    ASSERT_TRUE(waitUntil([&] { return attachmentRows(g).size() == 1; }));
    const Attachment row = attachmentRows(g).front();
    // The row is tied to the local article id, although the reply names article 55.
    EXPECT_EQ(row.articleId, bare);
    EXPECT_EQ(row.mimeType, QStringLiteral("application/pdf"));
    // The reply has no URL, and the row holds an empty text for it.
    EXPECT_EQ(row.fileUrl, QString());
}

TEST(ArticleAttachments, TheLocalLearnerAsksNothing)
{
    NotesFixture local2(SessionSnapshot::local());
    // The article is bound to the service, so it is the local learner's session that keeps the
    // request from being sent.
    EXPECT_TRUE(local2.value(articleAttachmentsProvider({ local2.learner(), addBoundNote(local2) })).empty());
    EXPECT_TRUE(local2.stub.requests().empty());
}

TEST(LocalArticleAttachments, FilesOfTheFolderAreRecordedOnce)
{
    NotesFixture f;
    f.writeAttachmentFile(QStringLiteral("n"), QStringLiteral("a.png"), QByteArray("AAA"));
    f.writeAttachmentFile(QStringLiteral("n"), QStringLiteral("b.txt"), QByteArray("B"));
    // A rebuild while the first build runs must not record the files again.
    auto subscription
        = f.container->listen(localArticleAttachmentsProvider(QStringLiteral("n")), [](const auto&, const auto&) {});
    f.container->invalidate(localArticleAttachmentsProvider(QStringLiteral("n")));
    const auto first = f.value(localArticleAttachmentsProvider(QStringLiteral("n")));
    ASSERT_EQ(first.size(), 2u);
    // Sorted before comparing, because the order in which the folder's files are found is not part
    // of the rule.
    QStringList names { first[0].fileName, first[1].fileName };
    names.sort();
    EXPECT_EQ(names, (QStringList { "a.png", "b.txt" }));
    // An item fresh from the folder has id 0; after the next build it is read from its row and
    // shows the row id.
    EXPECT_EQ(first[0].id, 0);
    ASSERT_EQ(attachmentRows(f).size(), 2u);
    EXPECT_EQ(attachmentRows(f)[0].docId, QStringLiteral("n"));
    EXPECT_EQ(attachmentRows(f)[0].syncStatus, QStringLiteral("synced"));

    // Added once rows exist. From then on the rows are listed and the folder is not scanned for
    // more, so c.txt neither appears nor gets a row.
    f.writeAttachmentFile(QStringLiteral("n"), QStringLiteral("c.txt"), QByteArray("C"));
    f.container->invalidate(localArticleAttachmentsProvider(QStringLiteral("n")));
    const auto second = f.value(localArticleAttachmentsProvider(QStringLiteral("n")));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].id, *second[0].localRowId);
    EXPECT_EQ(attachmentRows(f).size(), 2u);
    // A note without an attachment folder gives an empty list and no error.
    EXPECT_TRUE(f.value(localArticleAttachmentsProvider(QStringLiteral("none"))).empty());
}

TEST(ResolveAttachmentBytes, ReadsTheFileElseDownloadsTheServicesCopy)
{
    NotesFixture f(signedInSession());
    const qint64 article = addBoundNote(f, QStringLiteral("n"));
    f.writeAttachmentFile(QStringLiteral("n"), QStringLiteral("here.png"), QByteArray("LOCAL"));
    // Known to the service as attachment 77 but without a file in the folder, which is the case
    // that needs a download.
    await(f.db->insert(AttachmentsCompanion::insert({ .fileName = QStringLiteral("away.png"), .fileSize = 6 },
        { .articleId = std::optional<qint64>(article), .serverAttachmentId = std::optional<qint64>(77) })));
    // Has neither a file nor a service id, so there is nothing to read and nothing to ask for.
    await(f.db->insert(AttachmentsCompanion::insert({ .fileName = QStringLiteral("unsynced.png"), .fileSize = 1 },
        { .articleId = std::optional<qint64>(article) })));
    f.stub.on("GET", "/api/articles/55/attachments/77/download",
        [](const StubRequest&) { return StubResponse::text("REMOTE", "image/png"); });

    // The file in the note's folder is enough, so no request is sent.
    EXPECT_EQ(await(resolveAttachmentBytes(
                  *f.container, test::learnerGuardOf(*f.container), QStringLiteral("n"), QStringLiteral("here.png"))),
        QByteArray("LOCAL"));
    EXPECT_TRUE(f.stub.requests().empty());
    // Goes from note "n" to the article named n.md, from there to service id 55, then through the
    // attachment row to 77, which together make the download path.
    EXPECT_EQ(await(resolveAttachmentBytes(
                  *f.container, test::learnerGuardOf(*f.container), QStringLiteral("n"), QStringLiteral("away.png"))),
        QByteArray("REMOTE"));
    EXPECT_EQ(f.stub.requests().size(), 1u);
    // Shown, not stored.
    LocalNoteFileStore files(f.notesFolder());
    EXPECT_FALSE(QFileInfo::exists(files.attachmentPath(QStringLiteral("n"), QStringLiteral("away.png"))));
    // The missing service id ends the search with no value instead of an error; for the note
    // "other" below there is no article of that name.
    EXPECT_EQ(await(resolveAttachmentBytes(*f.container, test::learnerGuardOf(*f.container), QStringLiteral("n"),
                  QStringLiteral("unsynced.png"))),
        std::nullopt);
    EXPECT_EQ(await(resolveAttachmentBytes(*f.container, test::learnerGuardOf(*f.container), QStringLiteral("other"),
                  QStringLiteral("away.png"))),
        std::nullopt);
    // Still the one download of away.png: neither unresolved lookup reached the service.
    EXPECT_EQ(f.stub.requests().size(), 1u);

    // Two articles with that file name: no download.
    addBoundNote(f, QStringLiteral("dup"));
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }, { .fileName = text("dup.md") }));
    EXPECT_EQ(await(resolveAttachmentBytes(
                  *f.container, test::learnerGuardOf(*f.container), QStringLiteral("dup"), QStringLiteral("away.png"))),
        std::nullopt);
}

TEST(ResolveAttachmentBytes, AMissingFileIsNoneForTheLocalLearner)
{
    NotesFixture offline(SessionSnapshot::local());
    const qint64 localArticle = addBoundNote(offline, QStringLiteral("n"));
    // The same row as in the test above, which a signed-in learner would download. For the local
    // learner the lookup ends with no value and without a request.
    await(offline.db->insert(AttachmentsCompanion::insert({ .fileName = QStringLiteral("away.png"), .fileSize = 6 },
        { .articleId = std::optional<qint64>(localArticle), .serverAttachmentId = std::optional<qint64>(77) })));
    EXPECT_EQ(await(resolveAttachmentBytes(*offline.container, test::learnerGuardOf(*offline.container),
                  QStringLiteral("n"), QStringLiteral("away.png"))),
        std::nullopt);
    EXPECT_TRUE(offline.stub.requests().empty());
}

} // namespace
