/*
 * Reads and updates the notebooks of one owner, whose id is fixed at construction. Both reads
 * filter on that owner and skip rows with a deletion mark, and toEntity turns the rows into domain
 * objects. An update passes through updateIn, which does the access call, the validation, the
 * write and the bump in that order on a single transaction.
 */
#include "features/notebooks/data/drift_notebook_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/local_access.h"
#include "core/text/text_util.h"

#include <QTimer>

namespace kestrine {

namespace {

const QString kBadName = QStringLiteral("名称需为 1～80 字");
const QString kBadLevel = QStringLiteral("请选择 L1～L6 等级");
// Measured with QString::size, which counts UTF-16 units: a character outside the basic plane,
// such as most emoji, uses two of the 80.
constexpr qsizetype kMaxNameLength = 80;

// The name is checked first, so a bad name is reported even when the level is also wrong.
void validate(const QString& trimmedName, int englishLevel)
{
    if (trimmedName.isEmpty() || trimmedName.size() > kMaxNameLength) {
        throw ArgumentError(kBadName);
    }
    if (englishLevel < 1 || englishLevel > 6) {
        throw ArgumentError(kBadLevel);
    }
}

// Takes the notebook by value so that the coroutine frame owns it across every co_await; tx is
// only a reference and must outlive the task.
QCoro::Task<> updateIn(Executor& tx, qint64 ownerId, NotebookEntity notebook, QDateTime now)
{
    LocalAccess access(tx, ownerId);
    // Awaited for its effect, as the result is unused: if it throws, nothing is validated or
    // written. The where clause below matches by id alone, so the owner enters this function only
    // through access; keep this call ahead of the write.
    co_await access.notebook(notebook.id);
    // The trimmed name is the one both checked and stored, so what trimming removes doesn't count
    // towards the limit.
    const QString name = text::trim(notebook.name);
    validate(name, notebook.englishLevel);
    // The entity's ownerId, createdAt and updatedAt are not taken over: the first two are left out
    // of the change, and the update time comes from now.
    NotebooksCompanion changes {
        .name = name,
        .description = text::trim(notebook.description),
        .colorValue = notebook.colorValue,
        .englishLevel = qint64(notebook.englishLevel),
        .archived = notebook.archived,
        .syncStatus = QStringLiteral("dirty"),
        .updatedAt = now,
    };
    Expr where = NotebooksTable::id == notebook.id;
    co_await tx.update(std::move(changes), std::move(where));
    const NotebooksTable table;
    co_await access.bump(table, notebook.id);
}

} // namespace

DriftNotebookRepository::DriftNotebookRepository(
    std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _ownerId(ownerId)
    , _clock(std::move(clock))
{
}

// Leaves the row's sync status and deletion mark behind. Narrowing the level to int loses nothing
// for levels written by updateIn, which accepts only 1 to 6.
NotebookEntity DriftNotebookRepository::toEntity(const Notebook& row)
{
    return NotebookEntity {
        .id = row.id,
        .ownerId = row.ownerId,
        .name = row.name,
        .description = row.description,
        .colorValue = row.colorValue,
        .englishLevel = int(row.englishLevel),
        .archived = row.archived,
        .createdAt = row.createdAt,
        .updatedAt = row.updatedAt,
    };
}

// An unknown id, another owner's notebook and a deleted one all give nullopt, so a caller can't
// tell them apart.
QCoro::Task<std::optional<NotebookEntity>> DriftNotebookRepository::findById(QString id)
{
    Query query { .where
        = NotebooksTable::id == id && NotebooksTable::ownerId == _ownerId && NotebooksTable::deletedAt.isNull() };
    auto row = co_await _database->selectFirst<NotebooksTable>(std::move(query));
    if (!row) {
        co_return std::nullopt;
    }
    co_return toEntity(*row);
}

Subscription DriftNotebookRepository::watchAll(qint64 userId, ListCallback onData, ErrorCallback onError)
{
    if (userId != _ownerId) {
        // Another user's list is never read: one empty list, delivered like a query result would be.
        QTimer::singleShot(0, _database.get(), [onData = std::move(onData)] { onData({}); });
        // This subscription is empty and doesn't control the queued callback. The database is the
        // timer's context object, so the callback is dropped if the database is destroyed first.
        return {};
    }
    Query query { .where = NotebooksTable::ownerId == _ownerId && NotebooksTable::deletedAt.isNull(),
        .orderBy = { NotebooksTable::updatedAt.desc() } };
    // Each result is converted and delivered as a complete list, not as a difference. It is sorted
    // by updatedAt, newest first, so the time stamped by update also decides a notebook's place.
    return _database->watch<NotebooksTable>(
        std::move(query),
        [onData = std::move(onData)](std::vector<Notebook> rows) {
            std::vector<NotebookEntity> notebooks;
            notebooks.reserve(rows.size());
            for (const Notebook& row : rows) {
                notebooks.push_back(toEntity(row));
            }
            onData(std::move(notebooks));
        },
        std::move(onError));
}

QCoro::Task<> DriftNotebookRepository::update(NotebookEntity notebook)
{
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    // The lambda is no coroutine itself: it copies its captures into updateIn's parameters, so the
    // running task doesn't depend on the lambda's lifetime. The time is read once, before the
    // transaction starts.
    auto body = [owner, notebook = std::move(notebook), now](
                    Executor& tx) -> QCoro::Task<> { return updateIn(tx, owner, notebook, now); };
    co_await _database->transaction(body);
}

} // namespace kestrine
