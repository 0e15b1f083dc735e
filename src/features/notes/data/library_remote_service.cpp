/*
 * Turns each library operation into an HTTP request and its reply into domain objects. Most
 * methods build a path and an optional JSON body, go through libraryData, which sends with
 * librarySend and unwraps the envelope, and then parse the data. Deletes and the attachment
 * download use librarySend directly, because they need no unwrapped data. List replies are read
 * with one of three degrees of tolerance, so what an empty list tells the caller depends on the
 * method.
 */
#include "features/notes/data/library_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/path_segment.h"

namespace kestrine {

namespace {

const QString kShareFormatError = QStringLiteral("分享接口返回的数据格式不正确");
const QString kImportFailed = QStringLiteral("文档解析失败，请检查文件是否有效");

// Elements that are not objects are skipped; the others are parsed in order.
template <class T> std::vector<T> libraryParseObjects(const Json& array)
{
    std::vector<T> items;
    items.reserve(array.size());
    for (const Json& element : array) {
        if (element.is_object()) {
            items.push_back(T::fromJson(element));
        }
    }
    return items;
}

// The data must be an array.
template <class T> std::vector<T> libraryStrictList(const Json& data)
{
    return parseObjectList<T>(data);
}

// An array, or an object whose "data" is an array; anything else is an empty list.
template <class T> std::vector<T> libraryLenientList(const Json& data)
{
    // A bare array is tried first. For {"data": [{...}, 7]} the inner array is used and the 7
    // skipped, giving one item; {"data": null} gives none.
    if (data.is_array()) {
        return libraryParseObjects<T>(data);
    }
    if (const Json* inner = json::find(data, "data"); inner && inner->is_array()) {
        return libraryParseObjects<T>(*inner);
    }
    return {};
}

// An array; anything else is an empty list.
template <class T> std::vector<T> libraryPlainList(const Json& data)
{
    return data.is_array() ? libraryParseObjects<T>(data) : std::vector<T>();
}

// The reply data as text: null is empty, a text is itself, anything else its JSON form.
QString libraryDataText(const Json& data)
{
    // importFile relies on this: null data turns into empty text, which it reports as a failed
    // import.
    if (data.is_null()) {
        return {};
    }
    if (data.is_string()) {
        return json::toQString(data.get<std::string>());
    }
    if (data.is_object() || data.is_array()) {
        return QString::fromUtf8(json::dump(data));
    }
    // Numbers and booleans end up here; a value with no text form becomes empty.
    return json::valueAsText(data).value_or(QString());
}

// The attachment id of an upload reply: a number under "id", cut to an integer.
std::optional<qint64> libraryUploadedId(const Json& data)
{
    const Json* id = json::find(data, "id");
    // A missing id is not an error, since the upload itself was answered; the caller gets none for
    // that file.
    if (!id || id->is_null()) {
        return std::nullopt;
    }
    return json::readOptionalInt(data, "id");
}

// Document imports and attachment uploads share this form: a single part named "file" that carries
// the original file name.
MultipartForm libraryFileForm(const QString& fileName, const QByteArray& bytes)
{
    return MultipartForm { MultipartPart::bytes(QStringLiteral("file"), bytes, fileName) };
}

// One request; its reply as it came. `maxBodyBytes` replaces the client's bound for a reply that
// carries more than the service's usual answers, and `deadline` its download's deadline.
QCoro::Task<HttpResponse> librarySend(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
    HttpBody body = {}, Json query = Json::object(), std::optional<qint64> maxBodyBytes = std::nullopt,
    std::optional<std::chrono::milliseconds> deadline = std::nullopt)
{
    // The parameters are held by value, so this coroutine's frame keeps the client alive until the
    // reply arrives, even if the service object goes away meanwhile.
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    request.query = std::move(query);
    request.maxBodyBytes = maxBodyBytes;
    request.limits.overall = deadline;
    auto sending = client->send(std::move(request));
    co_return co_await std::move(sending);
}

// One request; the data of its reply, unwrapped from the envelope.
QCoro::Task<Json> libraryData(std::shared_ptr<HttpClient> client, QByteArray method, QString path, HttpBody body = {},
    Json query = Json::object())
{
    auto sending
        = librarySend(std::move(client), std::move(method), std::move(path), std::move(body), std::move(query));
    HttpResponse response = co_await std::move(sending);
    co_return extractApiData(std::move(response.data));
}

} // namespace

QCoro::Task<std::vector<FolderDTO>> LibraryRemoteService::listFolders()
{
    auto request = libraryData(_client, "GET", QStringLiteral("/folders"));
    const Json data = co_await std::move(request);
    // Read strictly, so an empty result means that the service sent a list with no entries, not
    // that the reply had some other shape.
    co_return libraryStrictList<FolderDTO>(data);
}

QCoro::Task<FolderDTO> LibraryRemoteService::createFolder(QString name, std::optional<QString> clientSyncId)
{
    Json body = Json::object();
    body["name"] = json::str(name);
    // The key is left out when there is no id, rather than sent as null.
    if (clientSyncId) {
        body["clientSyncId"] = json::str(*clientSyncId);
    }
    auto request = libraryData(_client, "POST", QStringLiteral("/folders"), std::move(body));
    const Json data = co_await std::move(request);
    co_return FolderDTO::fromJson(requireMap(data));
}

QCoro::Task<FolderDTO> LibraryRemoteService::updateFolder(
    qint64 folderId, QString name, std::optional<qint64> sortOrder)
{
    const QString path = QStringLiteral("/folders/") + pathSegment(folderId);
    Json body = Json::object();
    body["name"] = json::str(name);
    // Without a sort order the key is absent from the body, so the request says nothing about the
    // folder's position. The name, by contrast, goes out on each update.
    if (sortOrder) {
        body["sortOrder"] = *sortOrder;
    }
    auto request = libraryData(_client, "PUT", path, std::move(body));
    const Json data = co_await std::move(request);
    co_return FolderDTO::fromJson(requireMap(data));
}

QCoro::Task<> LibraryRemoteService::deleteFolder(qint64 folderId)
{
    // The reply is dropped without being unwrapped: finishing means that the send returned without
    // throwing. The other two deletes work the same way.
    auto request = librarySend(_client, "DELETE", QStringLiteral("/folders/") + pathSegment(folderId));
    co_await std::move(request);
}

QCoro::Task<std::vector<LibraryItem>> LibraryRemoteService::listLibrary(qint64 folderId)
{
    Json query = Json::object();
    query["folderId"] = folderId;
    auto request = libraryData(_client, "GET", QStringLiteral("/library"), {}, std::move(query));
    const Json data = co_await std::move(request);
    co_return libraryStrictList<LibraryItem>(data);
}

QCoro::Task<LibraryDoc> LibraryRemoteService::getDoc(QString docId)
{
    auto request = libraryData(_client, "GET", QStringLiteral("/library/") + pathSegment(docId));
    const Json data = co_await std::move(request);
    co_return LibraryDoc::fromJson(requireMap(data));
}

// Content comes before name, and both are QString, so swapped arguments would compile and store
// each in the other's place. The two are sent together, so a caller changing one must pass the
// current value of the other.
QCoro::Task<LibraryItem> LibraryRemoteService::updateDoc(QString docId, QString content, QString name)
{
    const QString path = QStringLiteral("/library/") + pathSegment(docId);
    Json body = Json::object();
    body["name"] = json::str(name);
    body["content"] = json::str(content);
    auto request = libraryData(_client, "PUT", path, std::move(body));
    const Json data = co_await std::move(request);
    co_return LibraryItem::fromJson(requireMap(data));
}

QCoro::Task<> LibraryRemoteService::deleteDoc(QString docId)
{
    auto request = librarySend(_client, "DELETE", QStringLiteral("/library/") + pathSegment(docId));
    co_await std::move(request);
}

QCoro::Task<CrawledArticle> LibraryRemoteService::crawlUrl(QString url)
{
    Json body = Json::object();
    body["url"] = json::str(url);
    auto request = libraryData(_client, "POST", QStringLiteral("/articles/crawl"), std::move(body));
    const Json data = co_await std::move(request);
    // Data that is not an object gives an empty article instead of a failure, so callers have to
    // check whether anything was crawled.
    co_return data.is_object() ? CrawledArticle::fromJson(data) : CrawledArticle::empty();
}

QCoro::Task<QString> LibraryRemoteService::importFile(QString fileName, QByteArray bytes)
{
    // Lowered only for the comparison: "Report.PDF" takes the PDF route, and the form still
    // carries the name as given. A file such as "notes.md" is decoded below without any request.
    const QString lower = fileName.toLower();
    QString path;
    if (lower.endsWith(QStringLiteral(".docx"))) {
        path = QStringLiteral("/articles/import/word");
    } else if (lower.endsWith(QStringLiteral(".pdf"))) {
        path = QStringLiteral("/articles/import/pdf");
    } else {
        co_return decodeLocalText(bytes);
    }
    auto request = libraryData(_client, "POST", path, libraryFileForm(fileName, bytes));
    const Json data = co_await std::move(request);
    const QString text = libraryDataText(data);
    // Only the service's answer is checked for emptiness. An empty local file has already returned
    // its empty text above.
    if (text.isEmpty()) {
        throw AppException(kImportFailed);
    }
    co_return text;
}

// Reads _client again for each file, so unlike the single-request methods it needs the service
// object to live until the last upload has started. If one file fails, the ids gathered so far are
// lost with the exception, although those uploads were already answered.
QCoro::Task<std::vector<std::optional<qint64>>> LibraryRemoteService::uploadAttachments(
    qint64 articleId, std::vector<NamedFile> files)
{
    const QString path = QStringLiteral("/articles/") + pathSegment(articleId) + QStringLiteral("/attachments");
    std::vector<std::optional<qint64>> ids;
    ids.reserve(files.size());
    // The references into files stay valid across the awaits because the vector is a by-value
    // parameter kept in the coroutine frame.
    for (const NamedFile& file : files) {
        auto request = libraryData(_client, "POST", path, libraryFileForm(file.first, file.second));
        const Json data = co_await std::move(request);
        // Pushed even when it is none, which keeps the n-th result matched to the n-th file.
        ids.push_back(libraryUploadedId(data));
    }
    co_return ids;
}

QCoro::Task<std::vector<AttachmentInfo>> LibraryRemoteService::getAttachments(qint64 articleId)
{
    const QString path = QStringLiteral("/articles/") + pathSegment(articleId) + QStringLiteral("/attachments");
    auto request = libraryData(_client, "GET", path);
    const Json data = co_await std::move(request);
    // Read leniently: a reply of an unexpected shape also comes out as an empty list. Emptiness
    // here is therefore no proof that the article has no attachments, which matters to a caller
    // that would remove local rows. Sentences and annotations are read the same way.
    co_return libraryLenientList<AttachmentInfo>(data);
}

QCoro::Task<QByteArray> LibraryRemoteService::downloadAttachment(qint64 articleId, qint64 attachmentId)
{
    const QString path = QStringLiteral("/articles/") + pathSegment(articleId) + QStringLiteral("/attachments/")
        + pathSegment(attachmentId) + QStringLiteral("/download");
    // An attachment can exceed the client's usual body bound and take longer than its usual
    // deadline, so both are replaced for this request alone.
    auto request = librarySend(_client, "GET", path, {}, Json::object(), kMaxAttachmentBytes, kAttachmentDeadline);
    const HttpResponse response = co_await std::move(request);
    co_return response.body;
}

QCoro::Task<std::vector<SentenceItem>> LibraryRemoteService::getSentences(qint64 articleId)
{
    Json query = Json::object();
    query["articleId"] = articleId;
    auto request = libraryData(_client, "GET", QStringLiteral("/sentences"), {}, std::move(query));
    const Json data = co_await std::move(request);
    co_return libraryLenientList<SentenceItem>(data);
}

QCoro::Task<SentenceItem> LibraryRemoteService::addSentence(
    qint64 articleId, QString sentenceText, std::optional<QString> remark, std::optional<QString> tags)
{
    Json body = Json::object();
    body["articleId"] = articleId;
    body["sentenceText"] = json::str(sentenceText);
    // Only an absent remark or tag text leaves its key out; one that is present but empty is still
    // sent as an empty string.
    if (remark) {
        body["remark"] = json::str(*remark);
    }
    if (tags) {
        body["tags"] = json::str(*tags);
    }
    auto request = libraryData(_client, "POST", QStringLiteral("/sentences"), std::move(body));
    const Json data = co_await std::move(request);
    co_return SentenceItem::fromJson(requireMap(data));
}

QCoro::Task<> LibraryRemoteService::deleteSentence(qint64 sentenceId)
{
    auto request = librarySend(_client, "DELETE", QStringLiteral("/sentences/") + pathSegment(sentenceId));
    co_await std::move(request);
}

QCoro::Task<std::vector<NoteAnnotation>> LibraryRemoteService::getAnnotations(qint64 articleId)
{
    auto request = libraryData(_client, "GET", QStringLiteral("/annotations/article/") + pathSegment(articleId));
    const Json data = co_await std::move(request);
    co_return libraryLenientList<NoteAnnotation>(data);
}

QCoro::Task<std::vector<BookRecord>> LibraryRemoteService::listBookRecords()
{
    auto request = libraryData(_client, "GET", QStringLiteral("/user-book-read-record/list"));
    const Json data = co_await std::move(request);
    co_return libraryStrictList<BookRecord>(data);
}

QCoro::Task<std::vector<SentenceWordInfo>> LibraryRemoteService::getVocabulariesByArticle(qint64 articleId)
{
    auto request = libraryData(_client, "GET", QStringLiteral("/vocabulary/article/") + pathSegment(articleId));
    const Json data = co_await std::move(request);
    // Stricter about shape than getAnnotations: an object that wraps its array in "data" is not
    // looked into and gives an empty list.
    co_return libraryPlainList<SentenceWordInfo>(data);
}

QCoro::Task<QString> LibraryRemoteService::createShareLink(QString content, QString summary, QString title)
{
    Json body = Json::object();
    body["title"] = json::str(title);
    body["content"] = json::str(content);
    // Here an empty summary counts as absent, unlike the optional texts of addSentence.
    if (!summary.isEmpty()) {
        body["summary"] = json::str(summary);
    }
    auto request = libraryData(_client, "POST", QStringLiteral("/share/article"), std::move(body));
    const Json data = co_await std::move(request);
    // Two reply shapes are accepted: the link itself as a non-empty text, or an object with the
    // link as text under "url". A number under "url", for example, matches neither and ends in the
    // format failure below.
    if (data.is_string() && !data.get_ref<const std::string&>().empty()) {
        co_return json::toQString(data.get<std::string>());
    }
    if (const Json* url = json::find(data, "url"); url && url->is_string()) {
        co_return json::toQString(url->get<std::string>());
    }
    throw UnknownFailure(kShareFormatError);
}

QString LibraryRemoteService::decodeLocalText(const QByteArray& bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    // Qt puts the replacement character where UTF-8 decoding fails. The bytes 63 61 66 E9 end in
    // an incomplete sequence, so they are decoded again as Latin-1 and give "café". Latin-1 maps
    // each byte to one character and so cannot fail.
    if (!utf8.contains(QChar::ReplacementCharacter)) {
        return utf8;
    }
    return QString::fromLatin1(bytes);
}

} // namespace kestrine
