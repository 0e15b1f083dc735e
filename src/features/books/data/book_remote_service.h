#pragma once

#include "features/books/domain/book_progress.h"
#include "features/books/domain/learning_material.h"
#include "features/books/domain/public_book_chapter.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kestrine {

class HttpClient;

// The client of the service's material and book endpoints over the shared HTTP client. One request
// per call, no retries, no state. Replies are unwrapped by the shared envelope function: envelope
// codes other than "200" fail with the AppFailure family, transport failures with the client's
// errors, and a value of the wrong kind in a reply with a FormatError.
class BookRemoteService final {
public:
    explicit BookRemoteService(std::shared_ptr<HttpClient> client)
        : _client(std::move(client))
    {
    }

    // The learner's own materials (scope "personal") and the public catalogue (scope "PUBLIC").
    QCoro::Task<std::vector<LearningMaterial>> listPersonalMaterials();
    QCoro::Task<std::vector<LearningMaterial>> listPublicMaterials();
    QCoro::Task<std::vector<PublicBookChapter>> getChapters(qint64 materialId);
    // The chapter's markdown; "" when the service sends null.
    QCoro::Task<QString> getChapterContent(qint64 chapterId);
    // The chapters with their text: a chapter listed without text, or naming a file, has its text
    // fetched on its own; an empty or failed fetch keeps the listed text. Only the list can fail.
    QCoro::Task<std::vector<PublicBookChapter>> getChaptersWithContent(qint64 materialId);
    QCoro::Task<BookProgress> addReadingTime(qint64 materialId, qint64 minutes);
    // Sends the file streamed from disk under its own name (never the local folders above it).
    QCoro::Task<LearningMaterial> uploadBook(QString filePath, QString name, QString type);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
