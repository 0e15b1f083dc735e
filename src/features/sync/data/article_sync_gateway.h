#pragma once

#include "core/json/json.h"
#include "core/network/http_types.h"
#include "core/persistence/tables/library_tables.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// The metadata of one article push, sent as the "meta" part.
struct SyncPushMeta {
    QString syncId;
    qint64 version = 1;
    std::optional<QString> title;
    QString sourceType;
    std::optional<qint64> sourceBookId;
    // The sort order in decimal digits: the service reads it as text.
    QString sortOrder;
    std::optional<QString> folderSyncId;
    std::optional<QString> deletedAt;
    std::optional<QString> fileName;
    QString lastModifiedAt;

    // From an `articles` row; `nowMs` stands in for a missing last change.
    static SyncPushMeta fromArticle(const Article& row, std::optional<QString> folderSyncId, qint64 nowMs);
    // The ten keys in their fixed order, every one present, an absent value as null.
    Json toJson() const;
    bool operator==(const SyncPushMeta&) const = default;
};

// The reply of a push: the service's sync id and, once it holds the article, its id.
struct SyncPushResult {
    QString syncId;
    std::optional<qint64> articleId;

    // "syncId" must be a string, "version" an integer, "lastModifiedAt" a string or null and
    // "articleId" a number or null; anything else fails with a FormatError.
    static SyncPushResult fromJson(const Json& json);
    bool operator==(const SyncPushResult&) const = default;
};

// A local timestamp "YYYY-MM-DDTHH:MM:SS.mmm", without zone.
QString syncLocalTimestamp(const QDateTime& time);

// The article endpoints of the service over the shared client.
class ArticleSyncGateway final {
public:
    // The largest note content pulled: as large as a note file the program reads back.
    static constexpr qint64 kMaxContentBytes = qint64(64) << 20;
    static constexpr std::chrono::milliseconds kContentDeadline = downloadDeadlineFor(kMaxContentBytes);

    explicit ArticleSyncGateway(std::shared_ptr<HttpClient> client)
        : _client(std::move(client))
    {
    }

    // POST "/api/article/sync-push": "meta" as JSON text and, when there is content, the file part
    // "file" named "content.md".
    QCoro::Task<SyncPushResult> pushChanges(std::optional<QByteArray> content, SyncPushMeta meta);
    // GET "/api/article/<sync id>/content.md" as plain text, at most kMaxContentBytes; none when the
    // service answers 404.
    QCoro::Task<std::optional<QString>> getContentMd(QString syncId);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
