// What the material centre and the book reader do with a book and the notes library: read its
// chapters for the copy, and remove the copy's rows when the material goes.
#include "features/books/books_providers.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterialNotes, "kestrine.books.material-notes", QtWarningMsg)

const QString kMaterialNotesNoChapters = QStringLiteral("未获取到书籍章节数据");

} // namespace

QCoro::Task<BookChapters> readBookChapters(MaterialRef book, AccountGuard learner, ProviderContainer& container)
{
    auto reading = BookReaderChapters::read(
        std::move(book), materialLocalServiceFor(container, learner), bookServiceFor(learner));
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<PublicBookChapter>> collectBookChapters(
    LearningMaterial material, AccountGuard learner, ProviderContainer& container)
{
    auto reading = readBookChapters(material.ref(), std::move(learner), container);
    BookChapters read = co_await std::move(reading);
    if (read.chapters.empty()) {
        throw AppException(kMaterialNotesNoChapters);
    }
    co_return std::move(read.chapters);
}

QCoro::Task<> removeBookFromNotes(LearningMaterial material, AccountGuard learner, ProviderContainer& container)
{
    try {
        const std::shared_ptr<Executor> writes = learner.writesTo(container.read(appDatabaseProvider));
        auto removing = BookCopies::removeLocal(writes, std::move(learner), std::move(material));
        co_await std::move(removing);
    } catch (const std::exception& e) {
        qCDebug(lcMaterialNotes) << "book rows of the notes library not removed:" << e.what();
    }
}

} // namespace kestrine
