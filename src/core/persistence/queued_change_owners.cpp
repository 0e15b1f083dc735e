/*
 * Works out which account each row of `sync_queue` belongs to, from the user ids in the folders
 * and articles tables, and brings `owner_id` in line. Both passes read their rows first, look each
 * one up through queuedChangeAccount and hand it to giveQueuedChange, which settles a clash with a
 * row the account holds already. They part ways over a row that names no account: the pass over
 * the whole queue leaves it, the pass over ownerless rows deletes it.
 */
#include "core/persistence/queued_change_owners.h"

#include "core/identity/learner.h"
#include "core/persistence/connection.h"

#include <utility>

namespace kestrine {

namespace {

// The account a text user id of the first row of `sql` names, or none (no row, or none named).
std::optional<qint64> accountOfFirstRow(Connection& connection, const QString& sql, const SqlArgs& args)
{
    const SqlResult rows = connection.query(sql, args);
    return rows.isEmpty()
        ? std::nullopt
        : Learner::namedBy(rows.front().read<std::optional<QString>>(QStringLiteral("user_id"))).account();
}

// Gives the queued change `change` (id, resource_type, resource_uuid, last_modify_at) to `account`,
// keeping one row per account and resource: where the account has a row of the resource already,
// the older of the two goes.
void giveQueuedChange(Connection& connection, const SqlRow& change, qint64 account)
{
    const qint64 id = change.read<qint64>(QStringLiteral("id"));
    // The change's own id is left out, so it can't be taken for its own rival and deleted.
    const SqlResult own
        = connection.query(QStringLiteral("SELECT id, last_modify_at FROM sync_queue "
                                          "WHERE owner_id = ? AND resource_type = ? AND resource_uuid = ? AND id != ?"),
            { SqlValue(account), SqlValue(change.read<QString>(QStringLiteral("resource_type"))),
                SqlValue(change.read<QString>(QStringLiteral("resource_uuid"))), SqlValue(id) });
    if (!own.isEmpty()) {
        const std::pair<qint64, qint64> ownVersion { own.front().read<qint64>(QStringLiteral("last_modify_at")),
            own.front().read<qint64>(QStringLiteral("id")) };
        const std::pair<qint64, qint64> version { change.read<qint64>(QStringLiteral("last_modify_at")), id };
        // Pairs compare by time first, then by id. With the account's row at (100, 7) and this
        // change at (100, 9), row 7 is the older and goes; with the account's row at (120, 7),
        // change 9 goes.
        const qint64 older = ownVersion > version ? id : ownVersion.second;
        // The delete comes before the update, so the account doesn't hold both rows of the
        // resource even between the two statements.
        connection.execute(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), { SqlValue(older) });
        if (older == id) {
            return;
        }
    }
    connection.execute(
        QStringLiteral("UPDATE sync_queue SET owner_id = ? WHERE id = ?"), { SqlValue(account), SqlValue(id) });
}

// These must cover what namedBy and giveQueuedChange read by name; a column left out makes the
// read throw a FormatError.
const QString kQueuedChangeColumns = QStringLiteral("id, resource_type, resource_uuid, owner_id, last_modify_at");

std::optional<qint64> namedBy(Connection& connection, const SqlRow& change)
{
    return queuedChangeAccount(connection, change.read<QString>(QStringLiteral("resource_type")),
        change.read<QString>(QStringLiteral("resource_uuid")));
}

} // namespace

// Where several rows share a sync id, the one with the lowest id decides. A type other than folder
// or article names no account.
std::optional<qint64> queuedChangeAccount(Connection& connection, const QString& type, const QString& uuid)
{
    if (type == QLatin1String("folder")) {
        return accountOfFirstRow(connection,
            QStringLiteral("SELECT user_id FROM folders WHERE sync_id = ? ORDER BY id LIMIT 1"), { SqlValue(uuid) });
    }
    if (type != QLatin1String("article")) {
        return std::nullopt;
    }
    const SqlResult articles = connection.query(
        QStringLiteral("SELECT user_id, folder_id FROM articles WHERE sync_id = ? ORDER BY id LIMIT 1"),
        { SqlValue(uuid) });
    if (articles.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> userId = articles.front().read<std::optional<QString>>(QStringLiteral("user_id"));
    const std::optional<qint64> folderId = articles.front().read<std::optional<qint64>>(QStringLiteral("folder_id"));
    // A note's own user id settles the matter even when it names no account; the folder is asked
    // only when the note's column is NULL.
    if (userId || !folderId) {
        return Learner::namedBy(userId).account();
    }
    // `folder_id` refers to the folder's local id, hence the lookup by `id` and not by `sync_id`
    // as for a queued folder.
    return accountOfFirstRow(
        connection, QStringLiteral("SELECT user_id FROM folders WHERE id = ?"), { SqlValue(*folderId) });
}

void giveQueuedChangesToTheAccountTheyName(Connection& connection)
{
    const SqlResult changes = connection.query(
        QStringLiteral("SELECT ") + kQueuedChangeColumns + QStringLiteral(" FROM sync_queue ORDER BY id"));
    for (const SqlRow& change : changes) {
        const std::optional<qint64> named = namedBy(connection, change);
        // An empty owner differs from a named one, so ownerless rows are taken too. A rival
        // deleted earlier in this loop may still come up in the list, but its owner was already
        // the named account, so it is passed over here.
        if (named && change.read<std::optional<qint64>>(QStringLiteral("owner_id")) != named) {
            giveQueuedChange(connection, change, *named);
        }
    }
}

int settleQueuedChangesOfNoAccount(Connection& connection)
{
    const SqlResult changes = connection.query(QStringLiteral("SELECT ") + kQueuedChangeColumns
        + QStringLiteral(" FROM sync_queue WHERE owner_id IS NULL ORDER BY id"));
    int removed = 0;
    for (const SqlRow& change : changes) {
        if (const std::optional<qint64> named = namedBy(connection, change)) {
            giveQueuedChange(connection, change, *named);
            continue;
        }
        connection.execute(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"),
            { SqlValue(change.read<qint64>(QStringLiteral("id"))) });
        // Counts only changes that name no account; an older duplicate deleted inside
        // giveQueuedChange isn't included.
        ++removed;
    }
    return removed;
}

} // namespace kestrine
