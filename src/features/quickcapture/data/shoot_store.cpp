#include "features/quickcapture/data/shoot_store.h"

#include "core/async/run_on_worker.h"
#include "core/identity/learner.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "core/storage/app_paths.h"
#include "core/text/text_util.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/data/shoot_file_journal.h"
#include "features/quickcapture/domain/shoot_text.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcShootStore, "kestrine.quickcapture.store", QtWarningMsg)

const QString kShootAttachmentLocal = QStringLiteral("localOnly");

} // namespace

ShootStore::ShootStore(std::shared_ptr<AppDatabase> db, LocalNoteFileStore files, QString folder,
    std::shared_ptr<KeyedAsyncLock> lock, std::shared_ptr<Clock> clock, std::shared_ptr<NoteWriteGate> gate)
    : _db(std::move(db))
    , _files(std::move(files))
    , _folder(std::move(folder))
    , _lock(std::move(lock))
    , _clock(std::move(clock))
    , _gate(std::move(gate))
{
}

QCoro::Task<QString> ShootStore::defaultFolder(std::shared_ptr<AppPaths> paths)
{
    auto resolving = paths->images();
    const QString images = co_await std::move(resolving);
    co_return Stores::shoot.in(images);
}

QCoro::Task<KeyedAsyncLock::Guard> ShootStore::lockFolder()
{
    auto acquiring = _lock->acquire(_folder.path());
    co_return co_await std::move(acquiring);
}

QCoro::Task<QHash<QString, qint64>> ShootStore::noteAccounts()
{
    auto reading = _db->selectRaw(
        QStringLiteral("SELECT sync_id, user_id FROM articles WHERE source_type = ? AND sync_id IS NOT NULL"),
        { kShootNoteSourceType });
    const SqlResult rows = co_await std::move(reading);
    QHash<QString, qint64> accounts;
    for (int row = 0; row < rows.size(); ++row) {
        const SqlValue userId = rows.value(row, 1);
        const std::optional<QString> named = userId.isNull() ? std::nullopt : std::optional<QString>(userId.toText());
        if (const std::optional<qint64> account = Learner::namedBy(named).account()) {
            accounts.insert(rows.value(row, 0).toText(), *account);
        }
    }
    co_return accounts;
}

QCoro::Task<> ShootStore::splitSharedIndex()
{
    if (_sharedIndexSplit) {
        co_return;
    }
    auto reading = runOnWorker([folder = _folder] { return folder.readIndex(std::nullopt); });
    const ShootFolder::IndexRead shared = co_await std::move(reading);
    if (shared.damaged || shared.index.entries().empty()) {
        // Nothing to split; a damaged one is the local learner's to rebuild.
        _sharedIndexSplit = true;
        co_return;
    }
    auto looking = noteAccounts();
    const QHash<QString, qint64> accounts = co_await std::move(looking);
    auto splitting = runOnWorker([folder = _folder, shared = shared.index, accounts] {
        ShootDayIndex learners;
        std::map<qint64, std::vector<ShootDayIndex::Entry>> moved;
        for (const ShootDayIndex::Entry& entry : shared.entries()) {
            const auto named = accounts.constFind(entry.second);
            if (named == accounts.cend()) {
                learners.set(entry.first, entry.second);
            } else {
                moved[*named].push_back(entry);
            }
        }
        for (const auto& [account, entries] : moved) {
            ShootFolder::IndexRead own = folder.readIndex(account);
            if (own.damaged) {
                // Left for its own rebuild, which finds these notes through their meta files.
                continue;
            }
            for (const ShootDayIndex::Entry& entry : entries) {
                // An entry of the account's own index is newer than the shared one.
                if (!own.index.docIdFor(entry.first)) {
                    own.index.set(entry.first, entry.second);
                }
            }
            folder.writeIndex(account, own.index);
        }
        if (!moved.empty()) {
            folder.writeIndex(std::nullopt, learners);
        }
    });
    co_await std::move(splitting);
    _sharedIndexSplit = true;
}

QCoro::Task<ShootDayIndex> ShootStore::readIndex(std::optional<qint64> account)
{
    auto splitting = splitSharedIndex();
    co_await std::move(splitting);
    auto reading = runOnWorker([folder = _folder, account] { return folder.readIndex(account); });
    const ShootFolder::IndexRead read = co_await std::move(reading);
    if (!read.damaged) {
        co_return read.index;
    }
    qCWarning(lcShootStore) << "day index unreadable, kept aside and rebuilt";
    auto looking = noteAccounts();
    const QHash<QString, qint64> accounts = co_await std::move(looking);
    auto rebuilding = runOnWorker([folder = _folder, account, accounts, now = _clock->now()] {
        folder.keepIndexAside(account, now);
        const ShootDayIndex rebuilt = folder.rebuildIndex([&accounts, account](const QString& docId) {
            const auto named = accounts.constFind(docId);
            const std::optional<qint64> owner = named == accounts.cend() ? std::nullopt : std::optional<qint64>(*named);
            return owner == account;
        });
        folder.writeIndex(account, rebuilt);
        return rebuilt;
    });
    co_return co_await std::move(rebuilding);
}

QCoro::Task<std::optional<QString>> ShootStore::dayNoteOf(
    ShootDayIndex index, std::optional<qint64> account, QDateTime time)
{
    const std::optional<QString> docId = index.docIdFor(shootDayKey(time));
    if (!docId) {
        co_return std::nullopt;
    }
    auto looking = selectSingle<ArticlesTable>(*_db, { .where = ArticlesTable::syncId == *docId });
    const std::optional<Article> row = co_await std::move(looking);
    // A note whose row has gone still counts as the day's (the capture goes on without its rows).
    if (row && Learner::namedBy(row->userId).account() != account) {
        qCInfo(lcShootStore) << "the day's note names another learner; the day starts a log of this one";
        co_return std::nullopt;
    }
    co_return docId;
}

QCoro::Task<std::optional<QString>> ShootStore::todayLogDocId(QDateTime time, std::optional<QString> userId)
{
    auto self = shared_from_this();
    const std::optional<qint64> account = Learner::namedBy(userId).account();
    auto locking = lockFolder();
    const KeyedAsyncLock::Guard guard = co_await std::move(locking);
    auto reading = readIndex(account);
    const ShootDayIndex index = co_await std::move(reading);
    auto finding = dayNoteOf(index, account, time);
    co_return co_await std::move(finding);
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
    auto splitting = splitSharedIndex();
    co_await std::move(splitting);
    // Whoever deletes the note, every learner's index lets go of it.
    auto listing = runOnWorker([folder = _folder] { return folder.indexAccounts(); });
    std::vector<std::optional<qint64>> learners { std::nullopt };
    for (const qint64 account : co_await std::move(listing)) {
        learners.emplace_back(account);
    }
    for (const std::optional<qint64>& account : learners) {
        auto reading = readIndex(account);
        ShootDayIndex index = co_await std::move(reading);
        if (index.removeDocId(docId) > 0) {
            auto writing = runOnWorker([folder = _folder, account, index] { folder.writeIndex(account, index); });
            co_await std::move(writing);
        }
    }
    auto removing = runOnWorker([folder = _folder, docId] { folder.removeMeta(docId); });
    co_await std::move(removing);
    auto deleting = _files.deleteAttachmentDir(docId);
    co_await std::move(deleting);
}

QCoro::Task<ShootResult> ShootStore::captureImage(std::optional<QString> place, QByteArray bytes, ShootMode mode,
    QDateTime time, ShootStyle style, std::optional<QString> userId)
{
    auto self = shared_from_this();
    // The editors of the day's note save before anything is held here: their saves enter the restore
    // pause themselves, and a restore may keep it closed until every pass is let go.
    const std::optional<qint64> account = Learner::namedBy(userId).account();
    NoteWriteGate::OutsideWrite flushed;
    if (mode == ShootMode::dailyMerge) {
        auto looking = todayLogDocId(time, userId);
        if (const std::optional<QString> guessed = co_await std::move(looking)) {
            auto beginning = _gate->beginOutsideWrite(*guessed);
            flushed = co_await std::move(beginning);
        }
    }
    // The pause before the folder's lock, as for a purge, which a delete runs inside its pass.
    auto entering = _gate->restorePause()->enter();
    RestorePause::Pass pass = co_await std::move(entering);
    auto locking = lockFolder();
    KeyedAsyncLock::Guard guard = co_await std::move(locking);
    Capture capture { std::move(place), std::move(bytes), mode, time, style, std::move(userId), QString(), true,
        std::make_shared<ShootFileJournal>(), ShootDayIndex() };
    // The note's lane is held from the decision about the note to the end of the capture.
    NoteWriteGate::OutsideWrite outside;
    KeyedAsyncLock::Guard lane;
    std::exception_ptr failure;
    try {
        auto reading = readIndex(account);
        capture.index = co_await std::move(reading);
        auto finding = dayNoteOf(capture.index, account, time);
        const std::optional<QString> dayNote = co_await std::move(finding);
        if (dayNote && mode == ShootMode::dailyMerge) {
            if (flushed.noteId() == *dayNote) {
                outside = std::move(flushed);
            } else {
                // Another note became the day's meanwhile: its editors merge what they hold.
                auto beginning = _gate->beginOutsideWrite(*dayNote, false);
                outside = co_await std::move(beginning);
            }
            auto acquiring = outside.acquire(pass);
            lane = co_await std::move(acquiring);
            auto readingText = _files.read(*dayNote);
            const std::optional<QString> text = co_await std::move(readingText);
            if (text && NoteCrypto::isEncrypted(*text)) {
                qCInfo(lcShootStore) << "the day's note is locked; the photo starts a new log note";
                lane.release();
            } else {
                capture.docId = *dayNote;
                capture.fresh = false;
            }
        }
        (void)flushed.finish();
        if (capture.fresh) {
            capture.docId = text::uuidV4();
            auto beginning = _gate->beginOutsideWrite(capture.docId, false);
            outside = co_await std::move(beginning);
            auto acquiring = outside.acquire(pass);
            lane = co_await std::move(acquiring);
        }
        outside.raise();
        auto body = [this, capture](Executor& tx) { return captureIn(tx, capture); };
        const QString docId = co_await _db->transaction(body);
        lane.release();
        guard.release();
        pass.release();
        auto finishing = outside.finish();
        co_await std::move(finishing);
        co_return ShootResult { docId };
    } catch (...) {
        failure = std::current_exception();
    }
    // The rows went with the transaction; the files go back as they were.
    auto restoring = runOnWorker([journal = capture.journal] { return journal->restore(); });
    if (!co_await std::move(restoring)) {
        qCWarning(lcShootStore) << "a failed capture could not put every file back";
    }
    lane.release();
    guard.release();
    pass.release();
    auto finishing = outside.finish();
    co_await std::move(finishing);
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
    const QString docId = capture.docId;
    const QString notePath = _files.notePath(docId);
    const QString photo = shootPhotoName(docId, capture.time);
    auto noting = remember(
        capture.journal, { notePath, _files.attachmentPath(docId, photo) }, { _files.attachmentDirPath(docId) });
    co_await std::move(noting);

    if (capture.fresh) {
        auto creating = createArticle(tx, docId, capture.userId, capture.time, capture.mode);
        co_await std::move(creating);
        auto saving = _files.save(docId, QString());
        co_await std::move(saving);
    }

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
    const QString oldText = (co_await std::move(readingText)).value_or(QString());
    auto writingText = _files.save(docId, shootAppendedText(oldText, photo, caption));
    co_await std::move(writingText);

    const ShootPoint point { photo, capture.place, caption, capture.time };
    const ShootFolder folder = _folder;
    const bool daily = capture.mode == ShootMode::dailyMerge;
    const ShootMode mode = capture.mode;
    const QDateTime now = _clock->now();
    const std::optional<qint64> account = Learner::namedBy(capture.userId).account();
    auto recording = runOnWorker([folder, journal = capture.journal, point, mode, daily, docId, now, oldText,
                                     time = capture.time, account, index = capture.index] {
        journal->rememberFile(*folder.metaPath(docId));
        ShootFolder::MetaForCapture stored = folder.readMetaForCapture(docId, now);
        ShootNoteMeta meta = stored.meta ? std::move(*stored.meta) : ShootNoteMeta { docId, mode, {} };
        if (stored.damaged) {
            // Never written into (it may be another note's record): kept aside, and the photos
            // the note's text holds make the record again.
            folder.keepMetaAside(docId, now);
            meta.points = shootPointsFromText(oldText, docId);
        }
        meta.points.push_back(point);
        meta.mode = mode;
        folder.writeMeta(meta);
        if (daily) {
            // The learner's own index, read under the folder's lock this capture holds.
            ShootDayIndex updated = index;
            updated.set(shootDayKey(time), docId);
            journal->rememberFile(folder.indexPath(account));
            folder.writeIndex(account, updated);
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
