/*
 * Sends the community requests over the shared HTTP client and turns the replies into models,
 * flags, ids or addresses. A method builds its path and its query or body, awaits the reply, then
 * unwraps it: extractApiData where the data is needed, unwrapEnvelope where only the success
 * counts. Failures leave as exceptions through the awaited task, except in copyToLibrary, which
 * turns them into false. The object holds nothing but the client, so calls do not depend on one
 * another.
 */
#include "features/community/data/community_service.h"

#include "core/errors/app_failure.h"
#include "core/navigation/locations.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"

#include <QUrl>

namespace kestrine {

namespace {

const QString kCommunityListFormat = QStringLiteral("服务端返回的列表格式不正确");
const QString kCommunityCoverFailed = QStringLiteral("封面上传失败");

// The id is a number and needs no encoding; id 7 with the suffix "/posts" gives
// /discuss/notes/7/posts.
QString communityNotePath(qint64 noteId, const char* suffix = "")
{
    return QStringLiteral("/discuss/notes/") + QString::number(noteId) + QLatin1String(suffix);
}

QString communityPostPath(qint64 postId, const char* suffix = "")
{
    return QStringLiteral("/discuss/posts/") + QString::number(postId) + QLatin1String(suffix);
}

// Ids that come as text (from the service or the learner) name one path segment, whatever they hold.
// A segment of dots would still be read as a step up once the address is parsed, so it is refused.
QString communityLibraryPath(const QString& id, const char* suffix)
{
    // The two counts are equal only when each character is a dot: ".." has 2 of 2 and is refused,
    // "a.b" has 1 of 3 and passes. An empty id is refused as well, since it would leave the
    // segment out of the path.
    if (id.isEmpty() || id.count(QLatin1Char('.')) == id.size()) {
        throw ArgumentError(QStringLiteral("资料编号无效"));
    }
    return QStringLiteral("/library/") + locations::encodeSegment(id) + QLatin1String(suffix);
}

// Reads a page of records with the parser of their type. A reply without a "content" array fails
// as a whole, while an element of the array that is no object is skipped; an exception from
// `parse` ends the reading, so no partial page is returned.
template <class T> NotePage<T> communityPageOf(const Json& page, T (*parse)(const Json&))
{
    const Json* content = json::find(page, "content");
    if (!content || !content->is_array()) {
        throw UnknownFailure(kCommunityListFormat);
    }
    NotePage<T> result;
    for (const Json& element : *content) {
        if (element.is_object()) {
            result.items.push_back(parse(element));
        }
    }
    // When the reply gives no total, the records parsed stand for it, not the elements sent: three
    // elements with one skipped give 2. The number of pages falls back to 1, even for an empty
    // list.
    result.totalElements = json::readOptionalInt(page, "totalElements").value_or(qint64(result.items.size()));
    result.totalPages = json::readOptionalInt(page, "totalPages").value_or(1);
    return result;
}

} // namespace

DiscussRemoteService::DiscussRemoteService(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

Json DiscussRemoteService::feedQuery(const std::optional<QString>& keyword, int page,
    const std::optional<QString>& priceType, int size, const QString& sort, const QString& timeRange,
    const std::optional<QString>& topic)
{
    Json query = Json::object();
    if (keyword && !keyword->isEmpty()) {
        query["keyword"] = json::str(*keyword);
    }
    query["timeRange"] = json::str(timeRange);
    // Unlike the keyword and the topic, which are left out when empty too, a price type is left
    // out only when it is absent.
    if (priceType) {
        query["priceType"] = json::str(*priceType);
    }
    query["sort"] = json::str(sort);
    if (topic && !topic->isEmpty()) {
        query["topic"] = json::str(*topic);
    }
    query["page"] = page;
    query["size"] = size;
    return query;
}

NotePage<DiscussNote> DiscussRemoteService::parseNotePage(const Json& data)
{
    return communityPageOf<DiscussNote>(requireMap(data), &DiscussNote::fromJson);
}

NotePage<DiscussPost> DiscussRemoteService::parsePostPage(const Json& data)
{
    const Json& map = requireMap(data);
    const Json* inner = json::find(map, "content");
    // The page may lie one level down. When "content" is itself an object, that object is the page
    // and its own "content" holds the list; when it is an array, or missing, the outer map is read
    // as the page, and a missing list then fails in communityPageOf.
    const Json& page = inner && inner->is_object() ? *inner : map;
    return communityPageOf<DiscussPost>(page, &DiscussPost::fromJson);
}

// Takes the whole reply, not its data, and accepts two shapes: an object with a "url", or the
// address as a plain string. Any other kind of data, an empty string or an object without a "url"
// ends in the cover failure.
QString DiscussRemoteService::parseCoverAddress(const Json& body, const QString& baseUrl)
{
    const Json& data = extractApiData(body);
    if (data.is_object()) {
        if (const std::optional<QString> url = json::readOptionalString(data, "url")) {
            if (url->startsWith(QLatin1String("http"))) {
                return *url;
            }
            const QUrl base(baseUrl);
            // The path of the base URL is dropped, not extended: with a base path of /api, the
            // address /files/a.png follows the host directly and does not become /api/files/a.png.
            // The trailing slash is stripped so that the leading one of the address is not
            // doubled.
            return base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                       .toString(QUrl::StripTrailingSlash)
                + *url;
        }
    } else if (data.is_string() && !data.get_ref<const std::string&>().empty()) {
        // A plain string is returned as it stands, even when it is relative; `baseUrl` plays no
        // part here.
        return json::toQString(data.get<std::string>());
    }
    throw AppException(kCommunityCoverFailed);
}

QCoro::Task<NotePage<DiscussNote>> DiscussRemoteService::listNotes(std::optional<QString> keyword, int page,
    std::optional<QString> priceType, int size, QString sort, QString timeRange, std::optional<QString> topic)
{
    const Json query = feedQuery(keyword, page, priceType, size, sort, timeRange, topic);
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/discuss/notes/list"), query);
    const HttpResponse response = co_await std::move(sending);
    co_return parseNotePage(extractApiData(response.data));
}

QCoro::Task<DiscussNote> DiscussRemoteService::noteDetail(qint64 noteId)
{
    QCoro::Task<HttpResponse> sending = _client->get(communityNotePath(noteId));
    const HttpResponse response = co_await std::move(sending);
    co_return DiscussNote::fromJson(requireMap(extractApiData(response.data)));
}

QCoro::Task<NotePage<DiscussPost>> DiscussRemoteService::getPosts(qint64 noteId, QString sort)
{
    Json query = Json::object();
    query["sort"] = json::str(sort);
    query["page"] = 0;
    query["size"] = 20;
    QCoro::Task<HttpResponse> sending = _client->get(communityNotePath(noteId, "/posts"), query);
    const HttpResponse response = co_await std::move(sending);
    co_return parsePostPage(extractApiData(response.data));
}

QCoro::Task<DiscussPost> DiscussRemoteService::createPost(QString content, qint64 noteId,
    std::optional<qint64> parentId, std::optional<QString> quoteContent, std::optional<QString> quoteUserName)
{
    Json body = Json::object();
    // An absent parent or quote leaves its key out of the body instead of sending null. The three
    // are independent of one another, so a quote can go without a user name.
    if (parentId) {
        body["parentId"] = *parentId;
    }
    body["content"] = json::str(content);
    if (quoteContent) {
        body["quoteContent"] = json::str(*quoteContent);
    }
    if (quoteUserName) {
        body["quoteUserName"] = json::str(*quoteUserName);
    }
    QCoro::Task<HttpResponse> sending = _client->post(communityNotePath(noteId, "/posts"), body);
    const HttpResponse response = co_await std::move(sending);
    co_return DiscussPost::fromJson(requireMap(extractApiData(response.data)));
}

QCoro::Task<bool> DiscussRemoteService::likePost(qint64 postId)
{
    QCoro::Task<HttpResponse> sending = _client->post(communityPostPath(postId, "/like"));
    const HttpResponse response = co_await std::move(sending);
    const Json& data = extractApiData(response.data);
    // The kind is tested first because reading a flag from another kind would throw; data that is
    // null, a number or an object thus counts as false.
    co_return data.is_boolean() && data.get<bool>();
}

QCoro::Task<> DiscussRemoteService::deletePost(qint64 postId)
{
    QCoro::Task<HttpResponse> sending = _client->del(communityPostPath(postId));
    const HttpResponse response = co_await std::move(sending);
    // There is nothing to return, so the reply is unwrapped for its check alone: an answer that
    // breaks the rule throws here and reaches whoever awaits the task.
    unwrapEnvelope(response.data, EnvelopeRule::requireEnvelope());
}

QCoro::Task<> DiscussRemoteService::reportPost(qint64 postId, QString reason)
{
    Json body = Json::object();
    body["reason"] = json::str(reason);
    QCoro::Task<HttpResponse> sending = _client->post(communityPostPath(postId, "/report"), body);
    const HttpResponse response = co_await std::move(sending);
    unwrapEnvelope(response.data, EnvelopeRule::requireEnvelope());
}

QCoro::Task<qint64> DiscussRemoteService::purchase(qint64 noteId)
{
    QCoro::Task<HttpResponse> sending = _client->post(communityNotePath(noteId, "/purchase"));
    const HttpResponse response = co_await std::move(sending);
    co_return json::readInt(requireMap(extractApiData(response.data)), "id");
}

QCoro::Task<> DiscussRemoteService::pay(qint64 noteId)
{
    Json query = Json::object();
    query["channel"] = "WECHAT";
    // The channel travels in the query; the empty Json only fills the place of the body, which
    // comes before it in the arguments.
    QCoro::Task<HttpResponse> sending = _client->post(communityNotePath(noteId, "/pay"), Json(), query);
    const HttpResponse response = co_await std::move(sending);
    unwrapEnvelope(response.data, EnvelopeRule::requireEnvelope());
}

QCoro::Task<Json> DiscussRemoteService::getPublicDoc(QString libraryDocId)
{
    QCoro::Task<HttpResponse> sending = _client->get(communityLibraryPath(libraryDocId, "/public"));
    HttpResponse response = co_await std::move(sending);
    // Moved out of the reply into a value of its own, since the document outlives the response,
    // which ends with this coroutine.
    Json data = extractApiData(std::move(response.data));
    // Called for its check only: the document is returned whole, but a reply whose data is no
    // object must fail here and not in the caller.
    requireMap(data);
    co_return data;
}

QCoro::Task<bool> DiscussRemoteService::copyToLibrary(QString id)
{
    // The path is built inside the try, so an id that communityLibraryPath refuses, such as "..",
    // gives false like a failed request does.
    try {
        QCoro::Task<HttpResponse> sending = _client->post(communityLibraryPath(id, "/copy"));
        const HttpResponse response = co_await std::move(sending);
        unwrapEnvelope(response.data, EnvelopeRule::requireEnvelope());
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<DiscussNote> DiscussRemoteService::createNote(QString title, QString content,
    std::optional<QString> coverImage, QString description, double price, QString tags, QString noteType,
    std::vector<NotePackageItem> packageItems)
{
    Json body = Json::object();
    body["title"] = json::str(title);
    body["content"] = json::str(content);
    if (coverImage) {
        body["coverImage"] = json::str(*coverImage);
    }
    body["description"] = json::str(description);
    body["price"] = price;
    body["tags"] = json::str(tags);
    body["noteType"] = json::str(noteType);
    // Sent as false whatever `packageItems` holds; the documents of a package are listed under
    // their own key below.
    body["hasAttachment"] = false;
    // Made an array from the start, so that a note without package items sends an empty list and
    // not null.
    Json items = Json::array();
    for (const NotePackageItem& item : packageItems) {
        Json entry = Json::object();
        entry["libraryDocId"] = json::str(item.libraryDocId);
        entry["docName"] = json::str(item.docName);
        // The order is the one stored in the item, not its position in the vector, so moving items
        // about in the vector does not change it.
        entry["sortOrder"] = item.sortOrder;
        items.push_back(std::move(entry));
    }
    body["packageItems"] = std::move(items);
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/discuss/notes"), body);
    const HttpResponse response = co_await std::move(sending);
    co_return DiscussNote::fromJson(requireMap(extractApiData(response.data)));
}

QCoro::Task<QString> DiscussRemoteService::uploadCoverImage(QString fileName, QByteArray bytes)
{
    Json query = Json::object();
    query["subdir"] = "covers";
    MultipartForm form;
    // The bytes are moved into the form, which leaves the parameter spent; the target folder goes
    // in the query, so the file is the only part.
    form.push_back(MultipartPart::bytes(QStringLiteral("file"), std::move(bytes), fileName));
    QCoro::Task<HttpResponse> sending = _client->postMultipart(QStringLiteral("/files/upload"), std::move(form), query);
    const HttpResponse response = co_await std::move(sending);
    co_return parseCoverAddress(response.data, _client->options().baseUrl);
}

} // namespace kestrine
