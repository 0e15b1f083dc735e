/*
 * Stores ink notes with their files, reads assets back and keeps the reader's split ratio. Writing
 * a note goes from `saveInk` through `withFiles` into `saveInkIn`, which calls `asset` for each
 * file; the shared list of created keys lets `withFiles` take the files back when the transaction
 * fails. Reading checks the owner on the row first, then the document through `LocalAccess`. The
 * coroutines hold a shared pointer to the repository while they are suspended, so it must itself
 * be owned by a `shared_ptr`.
 */
#include "features/tablet/data/tablet_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/identity/learner.h"
#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/persistence/local_access.h"
#include "core/storage/stores.h"
#include "core/text/text_util.h"
#include "features/tablet/data/asset_store.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

const QString kInvalidLayout = QStringLiteral("无效布局");
const QString kInkQuoteMoved = QStringLiteral("引文已变更，无法定位；请返回重新选择");
const QString kInkNothingWritten = QStringLiteral("请先书写内容");
const QString kInkChangedSinceOpened = QStringLiteral("批注已更新，请重新打开");
const QString kInkNoteMissing = QStringLiteral("手写批注不存在");
const QString kAssetMissing = QStringLiteral("附件不存在");

// 0.3 becomes 0.5 and 0.9 becomes 0.8. Callers rule out NaN first, because clamping cannot bring
// it into the range.
double tabletClampRatio(double ratio)
{
    return std::clamp(ratio, TabletRepository::kMinPanelRatio, TabletRepository::kMaxPanelRatio);
}

} // namespace

// The fallback asset store has no storage root, so file operations through it fail with the
// bad-path error; the ratio and the watches work without one. `_study` may stay null until pages
// are imported.
TabletRepository::TabletRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId,
    std::shared_ptr<AssetStore> assets, std::shared_ptr<StudyRepository> study, std::shared_ptr<Clock> clock,
    IdGenerator newId)
    : _database(std::move(database))
    , _ownerId(ownerId)
    , _assets(assets ? std::move(assets) : std::make_shared<FileAssetStore>(ownerId, nullptr))
    , _study(std::move(study))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , _newId(newId ? std::move(newId) : IdGenerator([] { return text::uuidV7(); }))
{
}

// ---- files inside a transaction -----------------------------------------------------------------

QCoro::Task<QString> TabletRepository::withFiles(FileAction action)
{
    auto self = shared_from_this();
    // Shared with the action, so the keys recorded before a failure can still be read here after
    // the action has ended.
    CreatedKeys created = std::make_shared<std::vector<QString>>();
    auto body = [action, created](Executor& tx) { return action(tx, created); };
    std::exception_ptr failure;
    QString result;
    try {
        result = co_await _database->transaction(body);
    } catch (...) {
        // C++ forbids `co_await` inside a catch handler, so the failure is kept and the files are
        // removed after the block.
        failure = std::current_exception();
    }
    if (failure) {
        // The rows are rolled back; the files are ours to take back.
        auto removing = removeCreated(_assets, *created);
        co_await std::move(removing);
        std::rethrow_exception(failure);
    }
    co_return result;
}

// Takes the store and the keys by value: the coroutine's own copies last through each await.
QCoro::Task<> TabletRepository::removeCreated(std::shared_ptr<AssetStore> assets, std::vector<QString> keys)
{
    for (const QString& key : keys) {
        try {
            auto removing = assets->remove(key);
            co_await std::move(removing);
        } catch (...) {
            // The next file is still worth removing.
        }
    }
}

QCoro::Task<QString> TabletRepository::asset(
    Executor& tx, QString documentId, QByteArray bytes, QString extension, CreatedKeys created)
{
    // Read before the move below, which may leave `bytes` empty.
    const qint64 length = bytes.size();
    auto storing = _assets->put(std::move(bytes), extension);
    const QString key = co_await std::move(storing);
    // Recorded before the row is inserted: if the insert fails, `withFiles` still knows of the
    // file. When `put` itself fails, no key is recorded.
    created->push_back(key);
    auto record = LocalAssetsCompanion::insert(
        { .key = key, .ownerId = _ownerId, .documentId = documentId, .mediaType = extension, .byteLength = length });
    co_await tx.insert(std::move(record));
    co_return key;
}

// ---- ink notes ----------------------------------------------------------------------------------

QCoro::Task<> TabletRepository::saveInk(QString documentId, QString quote, qint64 startOffset, InkDrawing drawing,
    QByteArray preview, std::optional<InkNote> existing)
{
    // The action captures `this`, and `self` in this coroutine's frame keeps that pointer valid
    // until `withFiles` has finished.
    auto self = shared_from_this();
    FileAction action
        = [this, documentId, quote, startOffset, drawing, preview, existing](Executor& tx, CreatedKeys created) {
              return saveInkIn(tx, documentId, quote, startOffset, drawing, preview, existing, std::move(created));
          };
    co_await withFiles(std::move(action));
}

QCoro::Task<QString> TabletRepository::saveInkIn(Executor& tx, QString documentId, QString quote, qint64 startOffset,
    InkDrawing drawing, QByteArray preview, std::optional<InkNote> existing, CreatedKeys created)
{
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(documentId);
    // The offset counts as trusted for a new note or when the text has not changed since the note
    // was saved. A note with content version 3 on a document now at version 4 is untrusted, and
    // `resolveAnchor` is told so.
    const bool trusted = !existing || existing->contentVersion == document.localVersion;
    const std::optional<qint64> found = resolveAnchor(document.content, quote, startOffset, trusted);
    if (!found) {
        throw ArgumentError(kInkQuoteMoved);
    }
    // What is stored is exactly what a reader of the file accepts.
    const QByteArray vector = drawing.encode();
    const InkDrawing checked = InkDrawing::decode(vector);
    // Looks at the decoded drawing, not the one passed in, so strokes that do not survive encoding
    // do not count as writing.
    if (checked.strokes.empty() || preview.isEmpty()) {
        throw ArgumentError(kInkNothingWritten);
    }
    // Two editors open a note at version 2. The first save makes it 3; the second still carries 2,
    // finds 3 and is refused. The row is read through the transaction that also writes it.
    if (existing) {
        const InkNote current = co_await noteIn(tx, existing->id);
        if (current.documentId != documentId || current.localVersion != existing->localVersion) {
            throw StateError(kInkChangedSinceOpened);
        }
    }
    const QString json = QStringLiteral("json");
    const QString png = QStringLiteral("png");
    // The checks on quote, content and version all come before this first file, so a refused save
    // leaves nothing to clean up.
    const QString vectorKey = co_await asset(tx, documentId, vector, json, created);
    const QString previewKey = co_await asset(tx, documentId, preview, png, created);
    // An existing note keeps its id, so the upsert below replaces its row and points it at the new
    // files; the earlier files stay in the store. `startOffset` takes the place just resolved,
    // which can differ from the one passed in. A new note starts at version 1.
    auto record = InkNotesCompanion::insert({ .id = existing ? existing->id : _newId(),
                                                .documentId = documentId,
                                                .ownerId = _ownerId,
                                                .quote = quote,
                                                .startOffset = *found,
                                                .vectorKey = vectorKey,
                                                .previewKey = previewKey },
        InkNotesCompanion { .contentVersion = document.localVersion,
            .localVersion = existing ? existing->localVersion + 1 : 1,
            .updatedAt = _clock->now() });
    co_await tx.insertOnConflictUpdate(std::move(record));
    co_return QString();
}

WatchSubscription TabletRepository::notes(QString documentId, InkNotesCallback onData, ErrorCallback onError)
{
    // The joins serve the conditions: once a document or its notebook is marked deleted, its notes
    // leave the next result although their own rows are unchanged.
    JoinQuery query = JoinQuery::from<InkNotesTable>();
    query.innerJoinForFilter<DocumentsTable>(InkNotesTable::documentId == DocumentsTable::id)
        .innerJoinForFilter<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
        .where(InkNotesTable::documentId == documentId && InkNotesTable::ownerId == _ownerId
            && DocumentsTable::ownerId == _ownerId && NotebooksTable::ownerId == _ownerId
            && InkNotesTable::deletedAt.isNull() && DocumentsTable::deletedAt.isNull()
            && NotebooksTable::deletedAt.isNull());
    return _database->watchJoin(
        query,
        [onData = std::move(onData)](
            SqlResult result) { onData(mapRows<InkNotesTable>(result, QString::fromLatin1(InkNotesTable::kSqlName))); },
        std::move(onError));
}

QCoro::Task<InkNote> TabletRepository::note(QString id)
{
    auto self = shared_from_this();
    co_return co_await noteIn(*_database, id);
}

// Works on the database or on an open transaction, so that `saveInkIn` can check the version
// within its own transaction.
QCoro::Task<InkNote> TabletRepository::noteIn(Executor& executor, QString id)
{
    Query query { .where
        = InkNotesTable::id == id && InkNotesTable::ownerId == _ownerId && InkNotesTable::deletedAt.isNull() };
    const std::optional<InkNote> row = co_await executor.selectFirst<InkNotesTable>(std::move(query));
    if (!row) {
        throw StateError(kInkNoteMissing);
    }
    const LocalAccess guard(executor, _ownerId);
    // Awaited only for its failure: a live note whose document the guard refuses must not be
    // returned.
    co_await guard.document(row->documentId);
    co_return *row;
}

QCoro::Task<> TabletRepository::deleteInk(QString id)
{
    auto self = shared_from_this();
    const InkNote row = co_await noteIn(*_database, id);
    // A soft delete: the row and its files stay. A later save over this note fails as missing,
    // since `noteIn` skips rows with `deletedAt` set.
    InkNotesCompanion changes { .localVersion = row.localVersion + 1, .deletedAt = _clock->now() };
    co_await _database->update(std::move(changes), InkNotesTable::id == id);
}

QCoro::Task<QByteArray> TabletRepository::readAsset(QString key)
{
    auto self = shared_from_this();
    // The row comes before the file: a well-formed key without a row of this owner never reaches
    // the store.
    Query query { .where = LocalAssetsTable::key == key && LocalAssetsTable::ownerId == _ownerId };
    const std::optional<LocalAsset> row = co_await _database->selectFirst<LocalAssetsTable>(std::move(query));
    if (!row) {
        throw StateError(kAssetMissing);
    }
    const LocalAccess guard(*_database, _ownerId);
    co_await guard.document(row->documentId);
    auto reading = _assets->read(key);
    co_return co_await std::move(reading);
}

// ---- reader split ratio -------------------------------------------------------------------------

QCoro::Task<double> TabletRepository::panelRatio()
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<QString>> reading = appmetadata::read(*_database, Stores::readerRatio.of(_ownerId));
    const std::optional<QString> row = co_await std::move(reading);
    if (!row) {
        co_return kDefaultPanelRatio;
    }
    bool ok = false;
    const double stored = row->trimmed().toDouble(&ok);
    // "NaN" and "Infinity" read as numbers but give no usable width.
    if (!ok || !std::isfinite(stored)) {
        co_return kDefaultPanelRatio;
    }
    // Clamped on reading too, so a stored "0.95" still gives 0.8.
    co_return tabletClampRatio(stored);
}

QCoro::Task<> TabletRepository::savePanelRatio(double ratio)
{
    if (!Learner::ofOwnerId(_ownerId).isSignedIn() || !std::isfinite(ratio)) {
        throw ArgumentError(kInvalidLayout);
    }
    auto self = shared_from_this();
    const QString value = QString::number(tabletClampRatio(ratio), 'g', QLocale::FloatingPointShortest);
    QCoro::Task<> writing = appmetadata::write(*_database, Stores::readerRatio.of(_ownerId), value);
    co_await std::move(writing);
}

} // namespace kestrine
