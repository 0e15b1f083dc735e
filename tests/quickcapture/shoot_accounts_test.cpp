// The day's photo log of each learner on one device: an account's photo of the day goes into that
// account's own log note, never into another learner's, each learner's log is found as its own, and
// the one day index that versions before kept for every learner is read as each learner's.
#include "quickcapture/shoot_fixture.h"

#include "core/storage/durable_file.h"

#include <QDir>

using namespace kestrine;
using kestrine::test::await;
using kestrine::test::ShootStoreTest;

namespace {

const QString kAnna = QStringLiteral("11");
const QString kBen = QStringLiteral("22");
const QString kLearner = QStringLiteral("-1");

TEST_F(ShootStoreTest, AnotherLearnersPhotoOfTheDayNeverGoesIntoTheDaysNoteOfTheFirst)
{
    const QString annas = captureAs(kAnna, ShootMode::dailyMerge, at(3, 5, 8, 0), "anna-photo").docId;
    const std::optional<QString> annasText = noteText(annas);

    const QString bens = captureAs(kBen, ShootMode::dailyMerge, at(3, 5, 9, 0), "ben-photo").docId;
    EXPECT_NE(bens.toStdString(), annas.toStdString()) << "Ben's photo went into Anna's day note";
    EXPECT_EQ(noteText(annas), annasText);
    EXPECT_EQ(await(store->files().listAttachmentFileNames(annas)).size(), 1);
    EXPECT_EQ(await(store->readMeta(annas))->points.size(), 1u);

    // Each goes on in a log of its own that day; the local learner's is a third.
    EXPECT_EQ(captureAs(kAnna, ShootMode::dailyMerge, at(3, 5, 10, 0), "anna-2").docId, annas);
    EXPECT_EQ(captureAs(kBen, ShootMode::dailyMerge, at(3, 5, 11, 0), "ben-2").docId, bens);
    const QString learners = captureAs(kLearner, ShootMode::dailyMerge, at(3, 5, 12, 0), "local").docId;
    EXPECT_NE(learners.toStdString(), annas.toStdString());
    EXPECT_NE(learners.toStdString(), bens.toStdString());
    for (const Article& row : articles()) {
        const QString id = *row.syncId;
        EXPECT_EQ(row.userId,
            id == annas      ? std::optional<QString>(kAnna)
                : id == bens ? std::optional<QString>(kBen)
                             : std::optional<QString>(kLearner));
    }
    // Each learner's log is its own; a session still loading is the local learner's.
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kAnna)), std::optional<QString>(annas));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kBen)), std::optional<QString>(bens));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kLearner)), std::optional<QString>(learners));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), std::nullopt)), std::optional<QString>(learners));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), QStringLiteral("33"))), std::nullopt);
    // The local learner's index keeps its form and its file; an account's is a file of its own.
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-05\":\"" + learners.toUtf8() + "\"}"));
    EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath("index.11.json")),
        QByteArray("{\"2026-03-05\":\"" + annas.toUtf8() + "\"}"));
}

// The one index of a version before, holding the day notes of Anna, Ben and the local learner.
class SharedIndexTest : public ShootStoreTest {
protected:
    void SetUp() override
    {
        annas = captureAs(kAnna, ShootMode::dailyMerge, at(3, 5, 8, 0), "anna-photo").docId;
        bens = captureAs(kBen, ShootMode::dailyMerge, at(3, 6, 8, 0), "ben-photo").docId;
        learners = captureAs(kLearner, ShootMode::dailyMerge, at(3, 7, 8, 0), "local").docId;
        QDir(shootFolder).remove("index.11.json");
        QDir(shootFolder).remove("index.22.json");
        shared = "{\"2026-03-05\":\"" + annas.toUtf8() + "\",\"2026-03-06\":\"" + bens.toUtf8() + "\",\"2026-03-07\":\""
            + learners.toUtf8() + "\"}";
        writeFileDurably(QDir(shootFolder).filePath("index.json"), shared);
        // A store of a new run reads it.
        store = std::make_shared<ShootStore>(
            db, LocalNoteFileStore(notesFolder), shootFolder, std::make_shared<KeyedAsyncLock>(), clock, gate);
    }

    QString annas;
    QString bens;
    QString learners;
    QByteArray shared;
};

TEST_F(SharedIndexTest, AnEntryBelongsToTheAccountItsNotesRowNames)
{
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kBen)), std::nullopt) << "Ben's log opened Anna's note";
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kLearner)), std::nullopt);
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kAnna)), std::optional<QString>(annas));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 6, 20, 0), kBen)), std::optional<QString>(bens));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 7, 20, 0), kLearner)), std::optional<QString>(learners));
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-07\":\"" + learners.toUtf8() + "\"}"));

    // Ben's photo of Anna's day makes a note of his own; hers is as it was.
    const std::optional<QString> annasText = noteText(annas);
    EXPECT_NE(
        captureAs(kBen, ShootMode::dailyMerge, at(3, 5, 21, 0), "ben-late").docId.toStdString(), annas.toStdString());
    EXPECT_EQ(noteText(annas), annasText);
    EXPECT_EQ(captureAs(kAnna, ShootMode::dailyMerge, at(3, 5, 22, 0), "anna-late").docId, annas);
}

TEST_F(SharedIndexTest, ADeleteLetsGoOfTheNoteInEveryLearnersIndex)
{
    await(store->purge(annas));
    await(store->purge(learners));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kAnna)), std::nullopt);
    EXPECT_EQ(await(store->todayLogDocId(at(3, 6, 20, 0), kBen)), std::optional<QString>(bens));
    EXPECT_EQ(indexBytes(), QByteArray("{}"));
    EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath("index.11.json")), QByteArray("{}"));
}

TEST_F(SharedIndexTest, ADamagedIndexOfAnAccountIsRebuiltFromItsOwnNotes)
{
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kAnna)), std::optional<QString>(annas));
    writeFileDurably(QDir(shootFolder).filePath("index.11.json"), "{not json");
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kAnna)), std::optional<QString>(annas));
    EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath("index.11.json")),
        QByteArray("{\"2026-03-05\":\"" + annas.toUtf8() + "\"}"))
        << "only her notes make her index";
    EXPECT_EQ(QDir(shootFolder).entryList({ "index.11-damaged-*.json" }, QDir::Files).size(), 1);
    // The local learner's damaged index is rebuilt from the notes that name no account.
    writeFileDurably(QDir(shootFolder).filePath("index.json"), "{not json");
    EXPECT_EQ(await(store->todayLogDocId(at(3, 6, 20, 0), kLearner)), std::nullopt);
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-07\":\"" + learners.toUtf8() + "\"}"));
}

TEST_F(ShootStoreTest, ADayNoteWhoseRowCameToNameAnotherLearnerIsNotTheDaysNote)
{
    const QString learners = captureAs(kLearner, ShootMode::dailyMerge, at(3, 5, 8, 0), "local").docId;
    // The note went with Anna's changes, and her pull named it hers.
    await(db->executeRaw(QStringLiteral("UPDATE articles SET user_id = '11' WHERE sync_id = '%1'").arg(learners)));
    const std::optional<QString> text = noteText(learners);
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), kLearner)), std::nullopt);
    const QString next = captureAs(kLearner, ShootMode::dailyMerge, at(3, 5, 9, 0), "local-2").docId;
    EXPECT_NE(next.toStdString(), learners.toStdString());
    EXPECT_EQ(noteText(learners), text);
}

} // namespace
