// What the material centre does with a book and the notes library: gather its chapters for the
// copy, and remove the copy's rows when the material goes.
#include "features/books/books_providers.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/storage/storage_providers.h"
#include "features/books/data/local_chapter_file_service.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterialNotes, "kestrine.books.material-notes", QtWarningMsg)

const QString kMaterialNotesNoChapters = QStringLiteral("未获取到书籍章节数据");

bool materialNotesIsLocalBook(const LearningMaterial& material)
{
    return material.scope.toUpper() != QLatin1String("PUBLIC") && material.sourceType == QLatin1String("upload_file");
}

QCoro::Task<std::vector<PublicBookChapter>> materialNotesLocalChapters(
    qint64 materialId, std::shared_ptr<MaterialLocalService> store, std::shared_ptr<AppPaths> paths)
{
    auto listing = store->getChapters(materialId);
    const std::vector<LocalEpubChapter> rows = co_await std::move(listing);
    std::vector<PublicBookChapter> chapters;
    chapters.reserve(rows.size());
    for (const LocalEpubChapter& row : rows) {
        const QString fileName = row.filename;
        auto reading = LocalChapterFileService::readChapterFile(paths, materialId, fileName);
        QString text = co_await std::move(reading);
        chapters.push_back(PublicBookChapter { .id = row.id,
            .materialId = row.materialId,
            .title = row.title,
            .content = std::move(text),
            .sortOrder = row.sortOrder,
            .filename = fileName });
    }
    co_return chapters;
}

} // namespace

QCoro::Task<std::vector<PublicBookChapter>> collectBookChapters(LearningMaterial material, ProviderContainer& container)
{
    std::vector<PublicBookChapter> chapters;
    if (materialNotesIsLocalBook(material)) {
        auto collecting = materialNotesLocalChapters(
            material.id, container.read(materialLocalServiceProvider), container.read(appPathsProvider));
        chapters = co_await std::move(collecting);
    } else {
        const std::shared_ptr<BookRemoteService> service = container.read(bookRemoteServiceProvider);
        auto collecting = service->getChaptersWithContent(material.id);
        chapters = co_await std::move(collecting);
    }
    if (chapters.empty()) {
        throw AppException(kMaterialNotesNoChapters);
    }
    co_return chapters;
}

QCoro::Task<> removeBookFromNotes(qint64 materialId, ProviderContainer& container)
{
    try {
        const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
        Query query { .where = ArticlesTable::sourceType == QStringLiteral("EPUB_BOOK")
                && ArticlesTable::syncId == QStringLiteral("book_") + QString::number(materialId)
                && ArticlesTable::deletedAt.isNull(),
            .limit = 2 };
        auto finding = db->select<ArticlesTable>(std::move(query));
        const std::vector<Article> books = co_await std::move(finding);
        if (books.size() > 1) {
            throw StateError(QStringLiteral("Too many elements"));
        }
        if (!books.empty()) {
            const qint64 bookId = books.front().id;
            auto chapters = db->deleteWhere<ArticlesTable>(ArticlesTable::sourceBookId == bookId);
            co_await std::move(chapters);
            auto book = db->deleteWhere<ArticlesTable>(ArticlesTable::id == bookId);
            co_await std::move(book);
        }
        auto records = db->deleteWhere<UserBookReadRecordsTable>(UserBookReadRecordsTable::bookId == materialId);
        co_await std::move(records);
    } catch (const std::exception& e) {
        qCDebug(lcMaterialNotes) << "book rows of the notes library not removed:" << e.what();
    }
}

} // namespace kestrine
