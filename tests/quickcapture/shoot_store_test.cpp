/*
 * Drives a store of photo notes through whole captures and checks every place a capture leaves its
 * mark: the article and attachment rows in SQLite, the note's Markdown file and its photo, the
 * JSON index from day to note id, and one JSON meta record per note. Daily captures look the day
 * up in the index and go on in the note found there, while single captures make a note of their
 * own. Later tests break one of these places on purpose, with a failing insert, damaged JSON or an
 * encrypted note, and check what is undone, rebuilt or left alone. Expected files are compared
 * byte for byte, so a change of key order, spacing or line breaks fails here.
 */
#include "quickcapture/shoot_fixture.h"

#include "core/errors/app_failure.h"
#include "core/persistence/database_errors.h"
#include "core/storage/durable_file.h"
#include "core/text/text_util.h"
#include "features/notes/data/note_crypto.h"
#include "features/quickcapture/domain/shoot_text.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace kestrine;
using kestrine::test::await;
using kestrine::test::ShootStoreTest;

namespace {

// Builds the text one photo adds to a note: two line breaks, the image line, the quoted caption
// and one closing break. Both values go into a single arg call, so a percent sign followed by a
// digit in the photo name cannot be taken for the caption's place.
QString block(const QString& photo, const QString& caption)
{
    return QStringLiteral("\n\n![%1](%1)\n\n> %2\n").arg(photo, caption);
}

TEST_F(ShootStoreTest, FirstDailyCaptureMakesTheNoteItsRowsTheIndexEntryAndTheMeta)
{
    // The arguments run from month down to millisecond, so this is 2026-03-05T08:07:09.123, as the
    // meta record below spells it out.
    const QDateTime time = at(3, 5, 8, 7, 9, 123);
    const ShootResult result = capture(ShootMode::dailyMerge, time, QStringLiteral("中央公园"));
    const QString d = result.docId;
    ASSERT_TRUE(isShootNoteId(d)) << d.toStdString();
    // The photo is named after the first eight characters of the note id and the capture time in
    // milliseconds, so the 123 ms are part of the name.
    const QString photo = QStringLiteral("shoot_%1_%2.jpg").arg(d.left(8)).arg(time.toMSecsSinceEpoch());

    const std::vector<Article> rows = articles();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sourceType, "SHOOT_NOTE");
    EXPECT_EQ(rows[0].title, std::optional<QString>("随手拍日志 03/05"));
    EXPECT_EQ(rows[0].fileName, std::optional<QString>(d + ".md"));
    EXPECT_EQ(rows[0].syncId, std::optional<QString>(d));
    EXPECT_EQ(rows[0].userId, std::optional<QString>("-1"));
    EXPECT_EQ(rows[0].status, "DRAFT");
    EXPECT_EQ(rows[0].folderId, std::nullopt);
    // Compared in whole seconds, so the row may drop the 123 ms that the photo name and the meta
    // record keep.
    EXPECT_EQ(text::unixSeconds(rows[0].createdTime), text::unixSeconds(time));

    const std::vector<Attachment> attached = attachments();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].fileName, photo);
    // The size is the length of the stored bytes: "jpeg-bytes", read back below, has 10.
    EXPECT_EQ(attached[0].fileSize, 10);
    EXPECT_EQ(attached[0].docId, std::optional<QString>(d));
    EXPECT_EQ(attached[0].articleId, std::optional<qint64>(rows[0].id));
    EXPECT_EQ(attached[0].syncStatus, "localOnly");

    EXPECT_EQ(noteText(d), block(photo, "随手记录：08:07 拍摄于 中央公园。"));
    EXPECT_EQ(await(store->files().readAttachment(d, photo)), QByteArrayLiteral("jpeg-bytes"));
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-05\":\"" + d.toUtf8() + "\"}"));
    EXPECT_EQ(metaBytes(d),
        QByteArray("{\"docId\":\"" + d.toUtf8() + "\",\"mode\":\"daily_merge\",\"points\":[{\"imgId\":\""
            + photo.toUtf8()
            + "\",\"address\":\"中央公园\",\"caption\":\"随手记录：08:07 拍摄于 "
              "中央公园。\",\"time\":\"2026-03-05T08:07:09.123\"}]}"));
    // Only the calendar date counts in the lookup: 23:59 still finds the note made at 08:07, and
    // 00:00 of the next day finds none.
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 23, 59), QStringLiteral("-1"))), std::optional<QString>(d));
    EXPECT_EQ(await(store->todayLogDocId(at(3, 6, 0, 0), QStringLiteral("-1"))), std::nullopt);
}

TEST_F(ShootStoreTest, SecondDailyCaptureOfTheDayAppendsWithoutANewArticle)
{
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 7)).docId;
    const QString again
        = capture(ShootMode::dailyMerge, at(3, 5, 12, 30), QStringLiteral("图书馆"), ShootStyle::english).docId;
    EXPECT_EQ(again, d);
    EXPECT_EQ(articles().size(), 1u);
    const std::vector<Attachment> attached = attachments();
    ASSERT_EQ(attached.size(), 2u);
    // Both photos hang on the one article, so the second capture has to find the existing row
    // instead of inserting another.
    EXPECT_EQ(attached[1].articleId, attached[0].articleId);

    const std::optional<ShootNoteMeta> meta = await(store->readMeta(d));
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->points.size(), 2u);
    EXPECT_EQ(meta->points[1].address, std::optional<QString>("图书馆"));
    // The first capture passed no place, so its caption falls back to 记录现场. The style belongs to
    // the photo, not to the note: a Chinese and an English caption stand in one log.
    const QString first = block(meta->points[0].imgId, "随手记录：08:07 拍摄于 记录现场。");
    // Three empty lines between the first caption and the second image line.
    EXPECT_EQ(noteText(d), first + "\n" + block(meta->points[1].imgId, "Snapped at 12:30. At 图书馆."));
}

// The captures are two minutes apart but on two dates, so it is the date that splits the logs, not
// the time passed. The index keeps the older day beside the new one.
TEST_F(ShootStoreTest, ACaptureAfterMidnightStartsANewDay)
{
    const QString before = capture(ShootMode::dailyMerge, at(3, 5, 23, 59)).docId;
    const QString after = capture(ShootMode::dailyMerge, at(3, 6, 0, 1)).docId;
    EXPECT_NE(before, after);
    EXPECT_EQ(articles().size(), 2u);
    EXPECT_EQ(articles()[1].title, std::optional<QString>("随手拍日志 03/06"));
    EXPECT_EQ(indexBytes(),
        QByteArray("{\"2026-03-05\":\"" + before.toUtf8() + "\",\"2026-03-06\":\"" + after.toUtf8() + "\"}"));
}

TEST_F(ShootStoreTest, SingleModeMakesOneNotePerPhotoAndLeavesTheIndexAlone)
{
    // A daily log is made first so that an index file exists to compare with, and so that the last
    // check can show the day still points at the log.
    const QString log = capture(ShootMode::dailyMerge, at(3, 5, 7, 0)).docId;
    const QByteArray index = *indexBytes();
    const QString one = capture(ShootMode::single, at(3, 5, 8, 7)).docId;
    // Thirty seconds later within the same minute: both notes get the title 08:07, yet each has
    // its own id.
    const QString two = capture(ShootMode::single, at(3, 5, 8, 7, 30)).docId;
    EXPECT_NE(one, log);
    EXPECT_NE(two, one);
    EXPECT_EQ(indexBytes(), index);
    const std::vector<Article> rows = articles();
    ASSERT_EQ(rows.size(), 3u);
    // The log is the first row, so the first single note is the second. Its title carries the time
    // as well as the date.
    EXPECT_EQ(rows[1].title, std::optional<QString>("随手拍 03/05 08:07"));
    EXPECT_EQ(await(store->readMeta(one))->mode, ShootMode::single);
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 9, 0), QStringLiteral("-1"))), std::optional<QString>(log));
}

// Needs no store, as the caption depends only on style, time and place. An empty place counts the
// same as a missing one: the Chinese styles then write 记录现场, while the English one leaves out its
// second sentence.
TEST(ShootCaption, EachStyleWithAndWithoutAPlace)
{
    const QDateTime time(QDate(2026, 3, 5), QTime(8, 5));
    struct Case {
        ShootStyle style;
        std::optional<QString> place;
        QString caption;
    };
    const std::vector<Case> cases {
        { ShootStyle::factual, QStringLiteral("西湖"), QStringLiteral("随手记录：08:05 拍摄于 西湖。") },
        { ShootStyle::factual, std::nullopt, QStringLiteral("随手记录：08:05 拍摄于 记录现场。") },
        { ShootStyle::study, QStringLiteral("西湖"), QStringLiteral("值得留意的学习素材，08:05 拍摄于 西湖。") },
        { ShootStyle::study, QString(), QStringLiteral("值得留意的学习素材，08:05 拍摄于 记录现场。") },
        { ShootStyle::english, QStringLiteral("West Lake"), QStringLiteral("Snapped at 08:05. At West Lake.") },
        { ShootStyle::english, std::nullopt, QStringLiteral("Snapped at 08:05.") },
        { ShootStyle::english, QString(), QStringLiteral("Snapped at 08:05.") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shootCaption(c.style, time, c.place), c.caption);
    }
}

TEST_F(ShootStoreTest, PurgeRemovesTheNotesEntriesMetaAndAttachmentsOnly)
{
    const QString log = capture(ShootMode::dailyMerge, at(3, 5, 7, 0)).docId;
    const QString single = capture(ShootMode::single, at(3, 5, 8, 0)).docId;
    const QString indexPath = QDir(shootFolder).filePath("index.json");
    // The time stamp is taken before the purge because equal bytes alone could not tell an
    // untouched index from one written again with the same content.
    const QDateTime written = QFileInfo(indexPath).lastModified();
    const QByteArray index = *indexBytes();

    // Not in the index: the index file is not written again.
    await(store->purge(single));
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(QFileInfo(indexPath).lastModified(), written);
    EXPECT_FALSE(metaBytes(single));
    EXPECT_FALSE(QFileInfo::exists(store->files().attachmentDirPath(single)));
    // The note's text and its article row outlive the purge, so whoever deletes a note must remove
    // those separately.
    EXPECT_TRUE(noteText(single));
    EXPECT_EQ(articles().size(), 2u);
    // Nothing left to remove is no failure.
    EXPECT_NO_THROW(await(store->purge(single)));

    await(store->purge(log));
    // Removing the last entry leaves an empty object in the index, not a missing file.
    EXPECT_EQ(indexBytes(), QByteArray("{}"));
    EXPECT_FALSE(metaBytes(log));
    EXPECT_FALSE(QFileInfo::exists(store->files().attachmentDirPath(log)));
    EXPECT_TRUE(noteText(log));
}

// Ids become parts of file paths, so anything that is not exactly a note id must be turned away
// before a path is built from it. Purging such an id does nothing, reading gives no record, and
// writing throws, since a write that silently did nothing would lose data.
TEST_F(ShootStoreTest, AnIdThatIsNoNoteIdNamesNothing)
{
    const QString log = capture(ShootMode::dailyMerge, at(3, 5, 7, 0)).docId;
    // The list mixes steps out of the folder, names that belong to other things there, such as
    // "index" for index.json, and near misses: a real id with a line break after it, and one
    // followed by a step up.
    for (const QString& bad : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../notes"),
             QStringLiteral("attachments"), QStringLiteral("index"), log + "\n", log.toUpper() + "/.." }) {
        EXPECT_NO_THROW(await(store->purge(bad))) << bad.toStdString();
        EXPECT_EQ(await(store->readMeta(bad)), std::nullopt);
        EXPECT_THROW(await(store->writeMeta(ShootNoteMeta { bad, ShootMode::single, {} })), ArgumentError);
    }
    // Had a purge followed one of the paths above, one of these folders or files would be gone.
    EXPECT_TRUE(QFileInfo(notesFolder).isDir());
    EXPECT_TRUE(QFileInfo(store->files().attachmentDirPath(log)).isDir());
    EXPECT_TRUE(QFileInfo(QDir(notesFolder).filePath("attachments")).isDir());
    EXPECT_TRUE(indexBytes());
    EXPECT_TRUE(metaBytes(log));

    // An index entry that is no note id counts as none: the day gets a new note.
    writeFileDurably(QDir(shootFolder).filePath("index.json"), "{\"2026-03-06\":\"..\"}");
    EXPECT_EQ(await(store->todayLogDocId(at(3, 6, 9, 0), QStringLiteral("-1"))), std::nullopt);
    const QString next = capture(ShootMode::dailyMerge, at(3, 6, 9, 0)).docId;
    EXPECT_TRUE(isShootNoteId(next));
    // The bad entry is replaced under its own key. The log of 03-05 is absent because the line
    // above overwrote the whole index by hand.
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-06\":\"" + next.toUtf8() + "\"}"));
}

// The trigger makes the attachment insert fail. The article row must not survive on its own, and
// the files need undoing by the store, as a database rollback does not reach them.
TEST_F(ShootStoreTest, AFailureAfterTheAttachmentLeavesNothingAndTheRetryMakesOneNote)
{
    await(db->executeRaw(QStringLiteral("CREATE TRIGGER shoot_fail BEFORE INSERT ON attachments "
                                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
    EXPECT_THROW(capture(ShootMode::dailyMerge, at(3, 5, 8, 0)), SqliteError);
    EXPECT_TRUE(articles().empty());
    EXPECT_TRUE(attachments().empty());
    EXPECT_TRUE(noteFiles().isEmpty());
    // Folders are listed too, so even an empty folder left behind for the failed note would fail
    // this.
    EXPECT_TRUE(
        QDir(QDir(notesFolder).filePath("attachments")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(shootFolder).entryList({ "*.json" }, QDir::Files).isEmpty());

    await(db->executeRaw(QStringLiteral("DROP TRIGGER shoot_fail")));
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 1)).docId;
    EXPECT_EQ(articles().size(), 1u);
    EXPECT_EQ(attachments().size(), 1u);
    EXPECT_EQ(noteFiles(), QStringList { d + ".md" });
}

// Here the note existed before the failure, so undoing means putting the earlier content back, not
// deleting the files as for a first capture. The snapshots are taken before the trigger is set.
TEST_F(ShootStoreTest, AFailedCaptureIntoTheDaysNotePutsItsFilesBack)
{
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    const std::optional<QString> text = noteText(d);
    const std::optional<QByteArray> meta = metaBytes(d);
    const std::optional<QByteArray> index = indexBytes();
    await(db->executeRaw(QStringLiteral("CREATE TRIGGER shoot_fail BEFORE INSERT ON attachments "
                                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")));
    EXPECT_THROW(capture(ShootMode::dailyMerge, at(3, 5, 9, 0)), SqliteError);
    EXPECT_EQ(noteText(d), text);
    EXPECT_EQ(metaBytes(d), meta);
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(await(store->files().listAttachmentFileNames(d)).size(), 1);
    EXPECT_EQ(articles().size(), 1u);
}

TEST_F(ShootStoreTest, ADamagedIndexIsKeptAsideAndRebuiltFromTheMetaFiles)
{
    const QString first = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    const QString second = capture(ShootMode::dailyMerge, at(3, 6, 8, 0)).docId;
    (void)capture(ShootMode::single, at(3, 7, 8, 0));
    writeFileDurably(QDir(shootFolder).filePath("index.json"), "{not json");

    // This lookup is what discovers the damage. It asks for one day only, but the rebuild restores
    // both daily logs, and the single note of 03-07 stays out of the index.
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), QStringLiteral("-1"))), std::optional<QString>(first));
    const QStringList aside = QDir(shootFolder).entryList({ "index-damaged-*.json" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath(aside[0])), QByteArray("{not json"));
    EXPECT_EQ(indexBytes(),
        QByteArray("{\"2026-03-05\":\"" + first.toUtf8() + "\",\"2026-03-06\":\"" + second.toUtf8() + "\"}"));
    // The rebuilt index serves the next capture of that day.
    EXPECT_EQ(capture(ShootMode::dailyMerge, at(3, 6, 9, 0)).docId, second);
}

// A missing record is treated differently from a damaged one: it is not refilled from the note's
// text, so only the 09:00 photo is listed although both attachment rows remain.
TEST_F(ShootStoreTest, AMissingMetaFileStartsANewRecordWithTheNewPhotoOnly)
{
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    ASSERT_TRUE(QFile::remove(QDir(shootFolder).filePath(d + ".json")));
    EXPECT_EQ(await(store->readMeta(d)), std::nullopt);
    capture(ShootMode::dailyMerge, at(3, 5, 9, 0));
    const std::optional<ShootNoteMeta> meta = await(store->readMeta(d));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->points.size(), 1u);
    EXPECT_EQ(attachments().size(), 2u);
}

TEST_F(ShootStoreTest, ADamagedMetaFileIsKeptAsideAndRebuiltFromTheNotesText)
{
    struct Case {
        const char* name;
        // The damaged content, given the record of another note.
        std::function<QByteArray(const QByteArray&)> damage;
    };
    const std::vector<Case> cases {
        { "not a record", [](const QByteArray&) { return QByteArrayLiteral("[1,2]"); } },
        { "the record of another note", [](const QByteArray& other) { return other; } },
    };
    // Each round uses two dates, 5 and 6 and then 7 and 8, so the second round never meets the
    // notes of the first in the shared store.
    int day = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString d = capture(ShootMode::dailyMerge, at(3, day, 8, 0), QStringLiteral("车站")).docId;
        const QString e = capture(ShootMode::dailyMerge, at(3, day + 1, 8, 0)).docId;
        const std::optional<ShootNoteMeta> before = await(store->readMeta(d));
        ASSERT_TRUE(before);
        const QByteArray others = *metaBytes(e);
        const QByteArray damaged = c.damage(others);
        writeFileDurably(QDir(shootFolder).filePath(d + ".json"), damaged);
        // Reading does not repair anything. In the second case the file is valid JSON, and only
        // the id inside it, which differs from the file's name, gives it away.
        EXPECT_EQ(await(store->readMeta(d)), std::nullopt) << "a record is read only under its own note's name";

        EXPECT_EQ(capture(ShootMode::dailyMerge, at(3, day, 9, 0)).docId, d);
        EXPECT_EQ(metaBytes(e), others) << "the other note's record is never written";
        const std::optional<ShootNoteMeta> meta = await(store->readMeta(d));
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->docId, d);
        ASSERT_EQ(meta->points.size(), 2u) << "the photo the text already held, then the new one";
        EXPECT_EQ(meta->points[0].imgId, before->points[0].imgId);
        EXPECT_EQ(meta->points[0].caption, before->points[0].caption);
        // The caption shows just 08:00, but the recovered time has to equal the old one in full;
        // the photo's name carries it to the millisecond.
        EXPECT_EQ(meta->points[0].time, before->points[0].time);
        // The pattern starts with this note's id, so files kept aside in the other round are not
        // counted.
        const QStringList aside = QDir(shootFolder).entryList({ d + "-damaged-*.json" }, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath(aside[0])), damaged) << "kept, not lost";
        // The index rebuild does not take the kept file for a note.
        writeFileDurably(QDir(shootFolder).filePath("index.json"), "{not json");
        EXPECT_EQ(await(store->todayLogDocId(at(3, day, 20, 0), QStringLiteral("-1"))), std::optional<QString>(d));
        day += 2;
        // Files kept aside are named by the time; the next round keeps its own.
        clock->advance(std::chrono::seconds(1));
    }
}

// Text cannot be appended to an encrypted note without its password, so a capture on that day must
// go elsewhere. The old note, its meta record and its photo folder stay unchanged, and only the
// index entry moves to the new log.
TEST_F(ShootStoreTest, ALockedDayNoteStaysAsItIsAndTheDayStartsANewLog)
{
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    const QString plain = *noteText(d);
    const NoteCrypto crypto;
    await(store->files().save(d, await(crypto.encrypt(plain, QStringLiteral("pw")))));
    const QString notePath = QDir(notesFolder).filePath(d + ".md");
    // Read after the encrypted save, so the comparison below is with the locked bytes and not with
    // the plain text.
    const std::optional<QByteArray> locked = readFileIfPresent(notePath);
    const std::optional<QByteArray> meta = metaBytes(d);

    const QString next = capture(ShootMode::dailyMerge, at(3, 5, 9, 0)).docId;
    EXPECT_NE(next, d);
    EXPECT_EQ(readFileIfPresent(notePath), locked) << "the locked note is byte for byte as it was";
    EXPECT_EQ(await(crypto.decrypt(QString::fromUtf8(*readFileIfPresent(notePath)), QStringLiteral("pw"))), plain);
    EXPECT_EQ(metaBytes(d), meta);
    EXPECT_EQ(await(store->files().listAttachmentFileNames(d)).size(), 1);
    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 10, 0), QStringLiteral("-1"))), std::optional<QString>(next))
        << "the day points at it";
    const QString photo = shootPhotoName(next, at(3, 5, 9, 0));
    EXPECT_EQ(noteText(next), block(photo, "随手记录：09:00 拍摄于 记录现场。"));
    const std::vector<Article> rows = articles();
    ASSERT_EQ(rows.size(), 2u);
    // The replacement gets the ordinary daily title, so two articles of that day share one title
    // and only their ids tell them apart.
    EXPECT_EQ(rows[1].title, std::optional<QString>("随手拍日志 03/05"));
    // The day's later captures go on in the new log.
    EXPECT_EQ(capture(ShootMode::dailyMerge, at(3, 5, 11, 0)).docId, next);
}

} // namespace
