/*
 * Builds the service's material and book requests and turns the unwrapped data of their replies
 * into domain objects. Lists go through parseObjectList, single objects through requireMap and
 * their own fromJson. Reading a whole book is the one call made of several: the chapter list comes
 * first, then the texts it lacks, one after another.
 */
#include "features/books/data/book_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "features/books/domain/picked_file.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

// The threshold is warning, so the debug line about an unfetched chapter text stays silent until a
// logging rule enables this category.
Q_LOGGING_CATEGORY(lcBookRemote, "kestrine.books.remote", QtWarningMsg)

QCoro::Task<std::vector<LearningMaterial>> bookListMaterials(std::shared_ptr<HttpClient> client, QString scope)
{
    // Client and scope are taken by value, so the coroutine's frame keeps both alive while it is
    // suspended.
    Json query = Json::object();
    query["scope"] = json::str(scope);
    auto getting = client->get(QStringLiteral("/materials"), std::move(query));
    const HttpResponse response = co_await std::move(getting);
    co_return parseObjectList<LearningMaterial>(extractApiData(response.data));
}

} // namespace

QCoro::Task<std::vector<LearningMaterial>> BookRemoteService::listPersonalMaterials()
{
    // The two scopes differ in case; the service expects them exactly so.
    return bookListMaterials(_client, QStringLiteral("personal"));
}

QCoro::Task<std::vector<LearningMaterial>> BookRemoteService::listPublicMaterials()
{
    return bookListMaterials(_client, QStringLiteral("PUBLIC"));
}

QCoro::Task<std::vector<PublicBookChapter>> BookRemoteService::getChapters(qint64 materialId)
{
    auto getting = _client->get(QStringLiteral("/materials/%1/chapters").arg(materialId));
    const HttpResponse response = co_await std::move(getting);
    co_return parseObjectList<PublicBookChapter>(extractApiData(response.data));
}

QCoro::Task<QString> BookRemoteService::getChapterContent(qint64 chapterId)
{
    auto getting = _client->get(QStringLiteral("/materials/chapters/%1/content").arg(chapterId));
    const HttpResponse response = co_await std::move(getting);
    const Json& data = extractApiData(response.data);
    // Null is tested before the kind check, which would otherwise reject it; a number, say 12,
    // does fail there, with "got number" in the message.
    if (data.is_null()) {
        co_return QString();
    }
    if (!data.is_string()) {
        throw FormatError(
            QStringLiteral("chapter content should be a text, got %1").arg(QLatin1String(data.type_name())));
    }
    co_return json::toQString(data.get<std::string>());
}

// Uses the service again after each wait, so the service must outlive the task.
QCoro::Task<std::vector<PublicBookChapter>> BookRemoteService::getChaptersWithContent(qint64 materialId)
{
    auto listing = getChapters(materialId);
    std::vector<PublicBookChapter> chapters = co_await std::move(listing);
    for (PublicBookChapter& chapter : chapters) {
        // With 30 chapters that all name a file this makes 31 requests, while a chapter with text
        // and no filename costs none.
        if (!chapter.content.isEmpty() && chapter.filename.isEmpty()) {
            continue;
        }
        // Caught inside the loop, so a failed text ends only its own fetch and the next chapter is
        // still tried.
        try {
            auto fetching = getChapterContent(chapter.id);
            const QString content = co_await std::move(fetching);
            if (!content.isEmpty()) {
                chapter.content = content;
            }
        } catch (const std::exception& e) {
            qCDebug(lcBookRemote) << "chapter text not fetched:" << e.what();
        }
    }
    co_return chapters;
}

QCoro::Task<BookProgress> BookRemoteService::addReadingTime(qint64 materialId, qint64 minutes)
{
    // No lower bound is checked here; BookReaderChapters::reportReadingTime drops anything under
    // one minute before calling.
    Json body = Json::object();
    body["minutes"] = minutes;
    auto posting = _client->post(QStringLiteral("/materials/%1/reading-time").arg(materialId), std::move(body));
    const HttpResponse response = co_await std::move(posting);
    const Json& data = extractApiData(response.data);
    co_return BookProgress::fromJson(requireMap(data));
}

QCoro::Task<LearningMaterial> BookRemoteService::uploadBook(QString filePath, QString name, QString type)
{
    // The scope is upper case here, unlike the "personal" that listPersonalMaterials asks for.
    MultipartForm form {
        MultipartPart::file(QStringLiteral("file"), filePath, pickedFileName(filePath)),
        MultipartPart::field(QStringLiteral("name"), name),
        MultipartPart::field(QStringLiteral("type"), type),
        MultipartPart::field(QStringLiteral("scope"), QStringLiteral("PERSONAL")),
        MultipartPart::field(QStringLiteral("sourceType"), QStringLiteral("upload_file")),
    };
    auto posting = _client->postMultipart(QStringLiteral("/materials/book"), std::move(form));
    const HttpResponse response = co_await std::move(posting);
    const Json& data = extractApiData(response.data);
    co_return LearningMaterial::fromJson(requireMap(data));
}

} // namespace kestrine
