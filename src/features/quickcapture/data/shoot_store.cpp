#include "features/quickcapture/data/shoot_store.h"

#include "core/async/run_on_worker.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "core/storage/app_paths.h"
#include "core/text/text_util.h"
#include "features/quickcapture/data/shoot_file_journal.h"
#include "features/quickcapture/domain/shoot_text.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcShootStore, "kestrine.quickcapture.store", QtWarningMsg)

const QString kShootFolderName = QStringLiteral("shoot");
const QString kShootAttachmentLocal = QStringLiteral("localOnly");

} // namespace

ShootStore::ShootStore(std::shared_ptr<AppDatabase> db, LocalNoteFileStore files, QString folder,
    std::shared_ptr<KeyedAsyncLock> lock, std::shared_ptr<Clock> clock)
    : _db(std::move(db))
    , _files(std::move(files))
    , _folder(std::move(folder))
    , _lock(std::move(lock))
    , _clock(std::move(clock))
{
}

QCoro::Task<QString> ShootStore::defaultFolder(std::shared_ptr<AppPaths> paths)
{
    auto resolving = paths->images();
    const QString images = co_await std::move(resolving);
    co_return AppPaths::safeJoin(images, kShootFolderName);
}

QCoro::Task<KeyedAsyncLock::Guard> ShootStore::lockFolder()
{
    auto acquiring = _lock->acquire(_folder.path());
    co_return co_await std::move(acquiring);
}

QCoro::Task<ShootDayIndex> ShootStore::readIndex()
{
    auto reading = runOnWorker([folder = _folder, now = _clock->now()] { return folder.readIndex(now); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QString>> ShootStore::todayLogDocId(QDateTime time)
{
    auto self = shared_from_this();
    auto locking = lockFolder();
    const KeyedAsyncLock::Guard guard = co_await std::move(locking);
    auto reading = readIndex();
    const ShootDayIndex index = co_await std::move(reading);
    co_return index.docIdFor(shootDayKey(time));
}

QCoro::Task<std::optional<ShootNoteMeta>> ShootStore::readMeta(QString docId)
{
    auto self = shared_from_this();
    auto reading = runOnWorker([folder = _folder, docId, now = _clock->now()] { return folder.readMeta(docId, now); });
    co_return co_await std::move(reading);
}

QCoro::Task<> ShootStore::writeMeta(ShootNoteMeta meta)
{
    auto self = shared_from_this();
    auto locking = lockFolder();
    const KeyedAsyncLock::Guard guard = co_await std::move(locking);
    auto writing = runOnWorker([folder = _folder, meta = std::move(meta)] { folder.writeMeta(meta); });
    co_await std::move(writing);
}

QCoro::Task<> ShootStore::purge(QString docId)
{
    auto self = shared_from_this();
    if (!isShootNoteId(docId)) {
        // Only note ids name files here; anything else could name the folders themselves.
        qCWarning(lcShootStore) << "purge of an id that is no note id ignored";
        co_return;
    }
    auto locking = lockFolder();
    const KeyedAsyncLock::Guard guard = co_await std::move(locking);
    auto reading = readIndex();
    ShootDayIndex index = co_await std::move(reading);
    const bool changed = index.removeDocId(docId) > 0;
    auto removing = runOnWorker([folder = _folder, docId, index, changed] {
        if (changed) {
            folder.writeIndex(index);
        }
        folder.removeMeta(docId);
    });
    co_await std::move(removing);
    auto deleting = _files.deleteAttachmentDir(docId);
    co_await std::move(deleting);
}

QCoro::Task<ShootResult> ShootStore::captureImage(std::optional<QString> place, QByteArray bytes, ShootMode mode,
    QDateTime time, ShootStyle style, std::optional<QString> userId)
{
    auto self = shared_from_this();
    auto locking = lockFolder();
    const KeyedAsyncLock::Guard guard = co_await std::move(locking);
    Capture capture { std::move(place), std::move(bytes), mode, time, style, std::move(userId), std::nullopt,
        std::make_shared<ShootFileJournal>() };
    std::exception_ptr failure;
    try {
        auto reading = readIndex();
        const ShootDayIndex index = co_await std::move(reading);
        capture.dayNote = index.docIdFor(shootDayKey(time));
        auto body = [this, capture](Executor& tx) { return captureIn(tx, capture); };
        const QString docId = co_await _db->transaction(body);
        co_return ShootResult { docId };
    } catch (...) {
        failure = std::current_exception();
    }
    // The rows went with the transaction; the files go back as they were.
    auto restoring = runOnWorker([journal = capture.journal] { return journal->restore(); });
    if (!co_await std::move(restoring)) {
        qCWarning(lcShootStore) << "a failed capture could not put every file back";
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> ShootStore::remember(std::shared_ptr<ShootFileJournal> journal, QStringList files, QStringList folders)
{
    auto noting = runOnWorker([journal, files, folders] {
        for (const QString& folder : folders) {
            journal->rememberFolder(folder);
        }
        for (const QString& file : files) {
            journal->rememberFile(file);
        }
    });
    co_await std::move(noting);
}

QCoro::Task<QString> ShootStore::captureIn(Executor& tx, Capture capture)
{
    const bool fresh = !capture.dayNote || capture.mode == ShootMode::single;
    const QString docId = fresh ? text::uuidV4() : *capture.dayNote;
    const QString notePath = _files.notePath(docId);
    const QString photo = shootPhotoName(docId, capture.time);
    auto noting = remember(
        capture.journal, { notePath, _files.attachmentPath(docId, photo) }, { _files.attachmentDirPath(docId) });
    co_await std::move(noting);

    if (fresh) {
        auto creating = createArticle(tx, docId, capture.userId, capture.time, capture.mode);
        co_await std::move(creating);
        auto saving = _files.save(docId, QString());
        co_await std::move(saving);
    }

    auto readingMeta = readMeta(docId);
    const std::optional<ShootNoteMeta> stored = co_await std::move(readingMeta);
    ShootNoteMeta meta = stored ? *stored : ShootNoteMeta { docId, capture.mode, {} };

    auto attaching = _files.saveAttachment(docId, photo, capture.bytes);
    co_await std::move(attaching);
    auto looking = articleIdOf(tx, docId);
    const std::optional<qint64> articleId = co_await std::move(looking);
    if (articleId) {
        auto record = AttachmentsCompanion::insert({ .fileName = photo, .fileSize = qint64(capture.bytes.size()) },
            { .articleId = std::optional<qint64>(*articleId),
                .docId = std::optional<QString>(docId),
                .syncStatus = kShootAttachmentLocal });
        auto inserting = tx.insert(std::move(record), InsertMode::InsertOrIgnore);
        co_await std::move(inserting);
    }

    const QString caption = shootCaption(capture.style, capture.time, capture.place);
    auto readingText = _files.read(docId);
    const std::optional<QString> oldText = co_await std::move(readingText);
    auto writingText = _files.save(docId, shootAppendedText(oldText.value_or(QString()), photo, caption));
    co_await std::move(writingText);

    meta.points.push_back(ShootPoint { photo, capture.place, caption, capture.time });
    meta.mode = capture.mode;
    const ShootFolder folder = _folder;
    const bool daily = capture.mode == ShootMode::dailyMerge;
    const QDateTime now = _clock->now();
    auto recording = runOnWorker([folder, journal = capture.journal, meta, daily, docId, now, time = capture.time] {
        journal->rememberFile(*folder.metaPath(docId));
        folder.writeMeta(meta);
        if (daily) {
            ShootDayIndex index = folder.readIndex(now);
            index.set(shootDayKey(time), docId);
            journal->rememberFile(folder.indexPath());
            folder.writeIndex(index);
        }
    });
    co_await std::move(recording);
    co_return docId;
}

QCoro::Task<> ShootStore::createArticle(
    Executor& tx, QString docId, std::optional<QString> userId, QDateTime time, ShootMode mode)
{
    auto record = ArticlesCompanion::insert({ .sourceType = kShootNoteSourceType },
        { .userId = userId,
            .title = std::optional<QString>(shootNoteTitle(mode, time)),
            .fileName = std::optional<QString>(docId + QStringLiteral(".md")),
            .createdTime = time,
            .syncId = std::optional<QString>(docId) });
    auto inserting = tx.insert(std::move(record));
    co_await std::move(inserting);
}

QCoro::Task<std::optional<qint64>> ShootStore::articleIdOf(Executor& tx, QString docId)
{
    auto looking = selectSingle<ArticlesTable>(tx, { .where = ArticlesTable::syncId == docId });
    const std::optional<Article> row = co_await std::move(looking);
    co_return row ? std::optional<qint64>(row->id) : std::nullopt;
}

} // namespace kestrine
