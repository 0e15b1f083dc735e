/*
 * Gives the study services typed calls: each one builds a path and a body or query, sends it,
 * strips the envelope with unwrap and reads the data into a number, a model or a list. Plain calls
 * go through getData and postData on the shared client, while parsing, crawling, text import,
 * analysis and its results go through MobileApi for its longer limit. Input is checked before a
 * request leaves and fails as ArgumentError; data of the wrong shape fails as FormatError, and an
 * import without text as StateError.
 */
#include "features/study/data/study_remote.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/path_segment.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"

#include <QUrl>

namespace kestrine {

namespace {

const QString kServiceFailed = QStringLiteral("服务请求失败，请检查网络或稍后重试");
// The size in this text is fixed wording, so a change to kMaxFileBytes has to be made here as
// well.
const QString kBadFileSize = QStringLiteral("请选择 20 MB 以内的非空文件");
// Names the same four extensions that file() branches on; keep the two in step.
const QString kUnsupportedFile = QStringLiteral("支持 PDF、DOCX、TXT、MD");
const QString kNoTextInFile = QStringLiteral("未识别到正文，扫描件请等待 OCR 功能");
const QString kBadAddress = QStringLiteral("请输入完整的 HTTP 或 HTTPS 地址");
const QString kNoTextOnPage = QStringLiteral("网页未返回正文，请改用文件或文本导入");
const QString kWebTitle = QStringLiteral("网页资料");
// Counted in UTF-16 code units, as QString::size() does, not in visible characters.
constexpr qsizetype kImportTitleLength = 200;

// Hands back the reference it was given, so it can wrap an argument or stand alone as a check. The
// result is valid only as long as that data lives.
const Json& studyRequireMap(const Json& data)
{
    if (!data.is_object()) {
        throw FormatError(
            QStringLiteral("the reply's data should be an object, got %1").arg(QLatin1String(data.type_name())));
    }
    return data;
}

// A number the reply must carry.
qint64 studyRequiredNumber(const Json& data, std::string_view key)
{
    const auto value = json::readOptionalInt(studyRequireMap(data), key);
    // A missing number is an error here rather than a default, so a caller cannot go on with a
    // made-up task id.
    if (!value) {
        throw FormatError(
            QStringLiteral("the reply has no \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    return *value;
}

// Keeps the order of the rows. Data without a recognisable list gives an empty vector, not an
// error, but one row whose fromJson throws fails the whole call.
template <class T> std::vector<T> studyReadList(const Json& data)
{
    std::vector<T> items;
    for (const Json& item : StudyRemote::asList(data)) {
        items.push_back(T::fromJson(item));
    }
    return items;
}

// The pattern holds one %1: "/tasks/%1" with 42 gives "/tasks/42". A decimal number needs no
// encoding in a path.
QString studyIdPath(const char* pattern, qint64 id)
{
    return QString::fromLatin1(pattern).arg(id);
}

// An official book id is one segment of the path, encoded; one that would leave it is refused.
QString studyBookPath(const QString& bookId, const char* tail)
{
    return QStringLiteral("/vocabulary/official/books/") + pathSegment(bookId) + QLatin1String(tail);
}

// A title cut to its first code units, never between the halves of a surrogate pair.
QString studyImportTitle(const QString& title)
{
    if (title.size() <= kImportTitleLength) {
        return title;
    }
    qsizetype cut = kImportTitleLength;
    // At the limit of 200 the last unit kept is index 199. If that is the first half of a pair,
    // its other half at index 200 would be lost, so the cut moves to 199 and drops both.
    if (title.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return title.left(cut);
}

MobileApi::PathParams studyIdParam(const char* name, qint64 id)
{
    return { { QLatin1String(name), QString::number(id) } };
}

} // namespace

// Both members share one client. The copy into _client has to happen before the move empties the
// parameter, which relies on _client being declared before _api.
StudyRemote::StudyRemote(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock)
    : _client(client)
    , _api(std::move(client), std::move(clock))
{
}

Json StudyRemote::unwrap(Json&& body)
{
    // The study services accept only a map whose "code" reads "200" and answer its "data"; every
    // other body is one state error, whatever its code or message says.
    return unwrapEnvelope(std::move(body), EnvelopeRule::requireSuccessOr(kServiceFailed));
}

// Accepts a bare array or an object that wraps one. The keys are tried in order and one that holds
// no array is passed over, so a null "content" beside a "records" array answers the records.
// Anything else gives an empty list.
std::vector<Json> StudyRemote::asList(const Json& value)
{
    if (value.is_array()) {
        return analysisRows(value);
    }
    if (value.is_object()) {
        for (const char* key : { "content", "records", "list" }) {
            if (const Json* list = json::find(value, key); list && list->is_array()) {
                return analysisRows(*list);
            }
        }
    }
    return {};
}

QCoro::Task<Json> StudyRemote::getData(QString path, Json query)
{
    HttpResponse response = co_await _client->get(std::move(path), std::move(query));
    co_return unwrap(std::move(response.data));
}

QCoro::Task<Json> StudyRemote::getData(QString path)
{
    return getData(std::move(path), Json::object());
}

QCoro::Task<Json> StudyRemote::postData(QString path, Json body)
{
    Json query = Json::object();
    HttpResponse response = co_await _client->post(std::move(path), std::move(body), std::move(query));
    co_return unwrap(std::move(response.data));
}

QCoro::Task<Json> StudyRemote::postData(QString path)
{
    // The body is a null Json, not an empty object.
    return postData(std::move(path), Json());
}

QCoro::Task<std::vector<WrongQuestionItem>> StudyRemote::listWrongQuestions()
{
    QString path = QStringLiteral("/wrong-questions");
    // Asks for the first page only, so no more than 50 entries are requested and nothing here
    // fetches the next page.
    Json query { { "page", 0 }, { "size", 50 } };
    const Json data = co_await getData(std::move(path), std::move(query));
    co_return studyReadList<WrongQuestionItem>(data);
}

QCoro::Task<WrongQuestionItem> StudyRemote::retryWrong(qint64 wrongId)
{
    QString path = studyIdPath("/wrong-questions/%1/retry", wrongId);
    const Json data = co_await getData(std::move(path));
    co_return WrongQuestionItem::fromJson(studyRequireMap(data));
}

QCoro::Task<AnswerResult> StudyRemote::answerQuestion(
    qint64 questionId, qint64 answerIndex, std::optional<qint64> articleId)
{
    Json body { { "answerIndex", answerIndex } };
    // Without an article the key is left out of the body rather than sent as null.
    if (articleId) {
        body["articleId"] = *articleId;
    }
    QString path = studyIdPath("/questions/%1/answer", questionId);
    const Json data = co_await postData(std::move(path), std::move(body));
    co_return AnswerResult::fromJson(studyRequireMap(data));
}

QCoro::Task<std::vector<QuizQuestion>> StudyRemote::latestQuestions(qint64 articleId)
{
    QString path = studyIdPath("/articles/%1/questions", articleId);
    const Json data = co_await getData(std::move(path));
    co_return studyReadList<QuizQuestion>(data);
}

QCoro::Task<qint64> StudyRemote::generateQuestions(qint64 articleId, qint64 count, std::optional<QStringList> types)
{
    Json body { { "count", count } };
    if (types) {
        // Starting from an array keeps an empty list as [] in the body; a default Json would stay
        // null. No list at all leaves "types" out.
        Json list = Json::array();
        for (const QString& type : *types) {
            list.push_back(json::str(type));
        }
        body["types"] = std::move(list);
    }
    QString path = studyIdPath("/articles/%1/questions/generate", articleId);
    const Json data = co_await postData(std::move(path), std::move(body));
    co_return studyRequiredNumber(data, "taskId");
}

QCoro::Task<QString> StudyRemote::pollTask(qint64 taskId)
{
    QString path = studyIdPath("/tasks/%1", taskId);
    const Json data = co_await getData(std::move(path));
    // A reply without a status reads as QUEUED, so a caller that polls sees a task still waiting
    // instead of an error.
    co_return json::readString(studyRequireMap(data), "status", QStringLiteral("QUEUED"));
}

// Reads the same endpoint as pollTask, but under the longer limit, and answers the whole object
// instead of its status alone.
QCoro::Task<Json> StudyRemote::task(qint64 taskId)
{
    MobileApi::PathParams path = studyIdParam("taskId", taskId);
    HttpResponse response = co_await _api.task(std::move(path));
    Json data = unwrap(std::move(response.data));
    // Called only for its check; the returned reference is not needed.
    studyRequireMap(data);
    co_return data;
}

QCoro::Task<Json> StudyRemote::result(qint64 articleId, qint64 level)
{
    MobileApi::PathParams path = studyIdParam("id", articleId);
    Json query { { "level", level } };
    HttpResponse response = co_await _api.annotations(std::move(path), std::move(query));
    Json data = unwrap(std::move(response.data));
    studyRequireMap(data);
    co_return data;
}

QCoro::Task<> StudyRemote::recordReading(qint64 articleId, qint64 seconds)
{
    Json body { { "durationSeconds", seconds }, { "correctRate", nullptr }, { "finished", false } };
    QString path = studyIdPath("/study/articles/%1/reading", articleId);
    // The reply's data is dropped, but postData has still unwrapped it, so a refused record throws
    // to the caller.
    co_await postData(std::move(path), std::move(body));
}

QCoro::Task<std::vector<OfficialBook>> StudyRemote::listOfficialBooks()
{
    QString path = QStringLiteral("/vocabulary/official/books");
    const Json data = co_await getData(std::move(path));
    co_return studyReadList<OfficialBook>(data);
}

QCoro::Task<std::vector<OfficialUnit>> StudyRemote::listOfficialUnits(QString bookId)
{
    QString path = studyBookPath(bookId, "/units");
    const Json data = co_await getData(std::move(path));
    co_return studyReadList<OfficialUnit>(data);
}

QCoro::Task<std::vector<OfficialWordRel>> StudyRemote::listOfficialWords(QString bookId, qint64 unitId)
{
    // As with the wrong questions, only the first page is requested, here with up to 100 words of
    // one unit.
    Json query { { "page", 0 }, { "size", 100 }, { "unitId", unitId } };
    QString path = studyBookPath(bookId, "/words");
    const Json data = co_await getData(std::move(path), std::move(query));
    co_return studyReadList<OfficialWordRel>(data);
}

QCoro::Task<qint64> StudyRemote::importOfficialUnits(QString bookId, std::vector<qint64> unitIds)
{
    Json body { { "unitIds", unitIds } };
    QString path = studyBookPath(bookId, "/import-units");
    const Json data = co_await postData(std::move(path), std::move(body));
    co_return json::readInt(studyRequireMap(data), "importedCount");
}

QCoro::Task<qint64> StudyRemote::importOfficialBook(QString bookId)
{
    QString path = studyBookPath(bookId, "/import-all");
    const Json data = co_await postData(std::move(path));
    co_return json::readInt(studyRequireMap(data), "importedCount");
}

QCoro::Task<qint64> StudyRemote::start(qint64 articleId)
{
    MobileApi::PathParams path = studyIdParam("id", articleId);
    HttpResponse response = co_await _api.startAnalysis(std::move(path));
    // The unwrapped data is a temporary that lives to the end of this statement; the number is
    // copied out before it goes.
    co_return studyRequiredNumber(unwrap(std::move(response.data)), "taskId");
}

// The title is sent at whatever length it comes; the cut to 200 units is made by file and url, not
// here.
QCoro::Task<qint64> StudyRemote::uploadChapter(QString title, QString content)
{
    Json body { { "title", title.toStdString() }, { "content", content.toStdString() } };
    HttpResponse response = co_await _api.importText(std::move(body));
    co_return studyRequiredNumber(unwrap(std::move(response.data)), "id");
}

QCoro::Task<ImportedText> StudyRemote::file(QString fileName, QByteArray bytes)
{
    // A file of exactly kMaxFileBytes still passes.
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes) {
        throw ArgumentError(kBadFileSize);
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Notes.PDF" gives "pdf" and "a.b.md" gives "md". A name without a dot is taken whole, so a
    // file called just "txt" is read as text.
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    QString content;
    if (extension == QLatin1String("txt") || extension == QLatin1String("md")) {
        // Text files are decoded here without a request. Decoding is strict, so bytes in another
        // encoding fail instead of turning into replacement characters.
        const auto decoded = text::decodeUtf8Strict(bytes);
        if (!decoded) {
            throw FormatError(QStringLiteral("the file is not valid UTF-8"));
        }
        content = *decoded;
    } else if (extension == QLatin1String("pdf") || extension == QLatin1String("docx")) {
        // bytes and fileName are passed without a move because the result at the end still needs
        // them.
        MultipartForm form { MultipartPart::bytes(QStringLiteral("file"), bytes, fileName) };
        HttpResponse response;
        if (extension == QLatin1String("pdf")) {
            response = co_await _api.parsePdf(std::move(form));
        } else {
            response = co_await _api.parseWord(std::move(form));
        }
        const Json data = unwrap(std::move(response.data));
        // Both parsers must answer the text itself as the data, not an object around it.
        if (!data.is_string()) {
            throw FormatError(
                QStringLiteral("the parsed text should be a text, got %1").arg(QLatin1String(data.type_name())));
        }
        content = QString::fromStdString(data.get_ref<const std::string&>());
    } else {
        throw ArgumentError(kUnsupportedFile);
    }
    // Checked after the branches meet, so a blank text file and a document with no recognised text
    // end the same way.
    if (text::isBlank(content)) {
        throw StateError(kNoTextInFile);
    }
    co_return ImportedText { studyImportTitle(fileName), content, fileName, bytes, fileName };
}

QCoro::Task<ImportedText> StudyRemote::url(QString address)
{
    // Strict parsing refuses malformed input that QUrl's tolerant mode would quietly correct.
    const QUrl parsed(address, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The host test matters because "https:page" is a valid URL with an accepted scheme, yet names
    // no server to fetch from.
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty()) {
        throw ArgumentError(kBadAddress);
    }
    // The address goes out as it was given, not in the form QUrl parsed it to.
    Json body { { "url", address.toStdString() } };
    HttpResponse response = co_await _api.crawl(std::move(body));
    const Json data = unwrap(std::move(response.data));
    studyRequireMap(data);
    const QString content = json::readString(data, "content");
    if (text::isBlank(content)) {
        throw StateError(kNoTextOnPage);
    }
    const QString title = json::readString(data, "title", kWebTitle);
    // The title is the page's own, or kWebTitle when the reply has none. A page has no file behind
    // it, so the last two fields, which file() fills with the bytes and name, stay empty.
    co_return ImportedText { studyImportTitle(title), content, address, std::nullopt, std::nullopt };
}

} // namespace kestrine
