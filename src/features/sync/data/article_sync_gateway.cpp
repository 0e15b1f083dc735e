/*
 * Pushes an article's state to the service, with or without its markdown, and fetches the stored
 * markdown by sync id. For a push, fromArticle turns the row into a SyncPushMeta, toJson makes it
 * the form's meta field, and fromJson checks the reply's fields before a result is returned. A
 * checked field of the wrong kind ends in a FormatError that names its key.
 */
#include "features/sync/data/article_sync_gateway.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/path_segment.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

Json syncOptionalText(const std::optional<QString>& text)
{
    return text ? json::str(*text) : Json(nullptr);
}

std::optional<QString> syncOptionalTime(const std::optional<QDateTime>& time)
{
    return time ? std::optional<QString>(syncLocalTimestamp(*time)) : std::nullopt;
}

[[noreturn]] void syncReplyKindError(const char* key)
{
    throw FormatError(QStringLiteral("同步结果字段类型不正确：") + QString::fromLatin1(key));
}

} // namespace

QString syncLocalTimestamp(const QDateTime& time)
{
    return text::localIsoWithMillis(time);
}

SyncPushMeta SyncPushMeta::fromArticle(const Article& row, std::optional<QString> folderSyncId, qint64 nowMs)
{
    SyncPushMeta meta;
    meta.syncId = row.syncId.value_or(QString());
    meta.version = row.version;
    meta.title = row.title;
    meta.sourceType = row.sourceType;
    meta.sourceBookId = row.sourceBookId;
    // Sent as decimal text, not as a number: 3 goes out as "3".
    meta.sortOrder = QString::number(row.sortOrder);
    meta.folderSyncId = std::move(folderSyncId);
    meta.deletedAt = syncOptionalTime(row.deletedAt);
    meta.fileName = row.fileName;
    // A row without a modification time gets nowMs, so this field, unlike deletedAt, is never
    // absent.
    meta.lastModifiedAt = syncLocalTimestamp(row.lastModifiedAt.value_or(QDateTime::fromMSecsSinceEpoch(nowMs)));
    return meta;
}

// Unset optional fields are written as null, not left out, so the object has the same ten keys
// each time.
Json SyncPushMeta::toJson() const
{
    Json json = Json::object();
    json["syncId"] = json::str(syncId);
    json["version"] = version;
    json["title"] = syncOptionalText(title);
    json["sourceType"] = json::str(sourceType);
    json["sourceBookId"] = sourceBookId ? Json(*sourceBookId) : Json(nullptr);
    json["sortOrder"] = json::str(sortOrder);
    json["folderSyncId"] = syncOptionalText(folderSyncId);
    json["deletedAt"] = syncOptionalText(deletedAt);
    json["fileName"] = syncOptionalText(fileName);
    json["lastModifiedAt"] = json::str(lastModifiedAt);
    return json;
}

SyncPushResult SyncPushResult::fromJson(const Json& json)
{
    // syncId and version have to be there and of the right kind; lastModifiedAt and articleId may
    // be missing or null.
    const Json* syncId = json::find(json, "syncId");
    if (!syncId || !syncId->is_string()) {
        syncReplyKindError("syncId");
    }
    const Json* version = json::find(json, "version");
    if (!version || !version->is_number_integer()) {
        syncReplyKindError("version");
    }
    const Json* lastModified = json::find(json, "lastModifiedAt");
    if (lastModified && !lastModified->is_null() && !lastModified->is_string()) {
        syncReplyKindError("lastModifiedAt");
    }
    SyncPushResult result;
    result.syncId = json::toQString(syncId->get<std::string>());
    const Json* articleId = json::find(json, "articleId");
    if (articleId && !articleId->is_null()) {
        if (!articleId->is_number()) {
            syncReplyKindError("articleId");
        }
        // Takes a whole number written as a float as well: 12.0 gives 12, and a fraction would be
        // dropped.
        result.articleId = articleId->is_number_float() ? qint64(articleId->get<double>()) : articleId->get<qint64>();
    }
    return result;
}

QCoro::Task<SyncPushResult> ArticleSyncGateway::pushChanges(std::optional<QByteArray> content, SyncPushMeta meta)
{
    MultipartForm form { MultipartPart::field(QStringLiteral("meta"), QString::fromUtf8(json::dump(meta.toJson()))) };
    // Without content the form holds the meta field alone; an empty but present text still sends a
    // file part.
    if (content) {
        form.push_back(MultipartPart::bytes(QStringLiteral("file"), *content, QStringLiteral("content.md")));
    }
    auto sending = _client->postMultipart(QStringLiteral("/api/article/sync-push"), std::move(form));
    // Has to stay a named local, because data below may refer into it until the result is made.
    const HttpResponse response = co_await std::move(sending);
    const Json& data = extractApiData(response.data);
    co_return SyncPushResult::fromJson(requireMap(data));
}

QCoro::Task<std::optional<QString>> ArticleSyncGateway::getContentMd(QString syncId)
{
    const QString path = QStringLiteral("/api/article/") + pathSegment(syncId) + QStringLiteral("/content.md");
    HttpRequest request;
    request.method = "GET";
    request.path = path;
    request.maxBodyBytes = kMaxContentBytes;
    request.limits.overall = kContentDeadline;
    try {
        auto sending = _client->send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        // The body is taken as the markdown itself, not unpacked from a JSON reply as in
        // pushChanges.
        co_return QString::fromUtf8(response.body);
    } catch (const HttpException& error) {
        // Not found is an ordinary answer here and gives none; other HTTP failures go on to the
        // caller.
        if (error.isNotFound()) {
            co_return std::nullopt;
        }
        throw;
    }
}

} // namespace kestrine
