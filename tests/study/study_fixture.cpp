/*
 * Builds the study client and repository that tests run against a loopback stub, with shortcuts
 * for database rows and canned service answers. SetUp wires client, remote and repository in that
 * order on top of the network fixture, and TearDown lets go of them before the base cleans up. The
 * row helpers go straight to the database, so a test can inspect or force a chapter state without
 * a service exchange. Canned answers and marked rows share article 55 and task 9, which lets a
 * marked chapter be polled at that task's route.
 */
#include "study/study_fixture.h"

namespace kestrine::test {

Json studyOk(Json data)
{
    // Null data leaves the key out, so the default call gives {"code": 200} with no "data" member.
    Json body = { { "code", 200 } };
    if (!data.is_null()) {
        body["data"] = std::move(data);
    }
    return body;
}

void StudyTest::SetUp()
{
    NetworkTest::SetUp();
    makeContainer(stub.origin() + QStringLiteral("/api"));
    // A stored session: no request waits for an anonymous token first.
    await(store()->save(QStringLiteral("learner-token"), -1));
    remote = std::make_shared<StudyRemote>(client(), data.clock);
    repo = std::make_shared<StudyRepository>(data.db, owner, remote, data.clock);
    data.addNotebook(QStringLiteral("nb"), owner);
}

void StudyTest::TearDown()
{
    repo.reset();
    remote.reset();
    NetworkTest::TearDown();
}

QString StudyTest::importText(const QString& content, const QString& title)
{
    return await(repo->importDocument(QStringLiteral("nb"), title, content, content, QStringLiteral("text")));
}

std::vector<StudyChapter> StudyTest::chapterRows(const QString& documentId) const
{
    // Rows of different content versions may start at the same offset; the version breaks the tie,
    // so indices stay predictable.
    return await(data.db->select<StudyChaptersTable>({ .where = StudyChaptersTable::documentId == documentId,
        .orderBy = { StudyChaptersTable::startOffset.asc(), StudyChaptersTable::contentVersion.asc() } }));
}

StudyChapter StudyTest::chapterRow(const QString& chapterId) const
{
    auto row = await(data.db->selectFirst<StudyChaptersTable>({ .where = StudyChaptersTable::id == chapterId }));
    EXPECT_TRUE(row.has_value()) << chapterId.toStdString();
    // A missing row fails the test but yields a default chapter, instead of reading an empty
    // optional.
    return row.value_or(StudyChapter {});
}

std::vector<StudyCard> StudyTest::cardRows(const QString& documentId) const
{
    return await(data.db->select<StudyCardsTable>(
        { .where = StudyCardsTable::documentId == documentId, .orderBy = { { Expr::raw(QStringLiteral("rowid")) } } }));
}

void StudyTest::setChapter(const QString& chapterId, StudyChaptersCompanion changes)
{
    await(data.db->update(std::move(changes), StudyChaptersTable::id == chapterId));
}

void StudyTest::answerSubmission()
{
    stub.onJson("POST", "/api/articles/import/text", studyOk({ { "id", 55 } }));
    stub.onJson("POST", "/api/v1/mobile/articles/55/analyze", studyOk({ { "taskId", 9 } }));
}

void StudyTest::markSubmitted(const QString& chapterId, const QString& state, StudyChaptersCompanion changes)
{
    // These three columns overwrite whatever the caller put in them; its other columns are kept.
    changes.state = state;
    changes.remoteArticleId = std::optional<qint64>(55);
    changes.remoteTaskId = std::optional<qint64>(9);
    setChapter(chapterId, std::move(changes));
}

std::shared_ptr<StubHold> StudyTest::gatedRoute(const std::string& method, const std::string& path, Json answer)
{
    stub.onJson(method, path, answer);
    return stub.hold(method, path);
}

} // namespace kestrine::test
