/*
 * Works out the opening offset in awaited steps: stored position, document, study chapters, then
 * the card's quote. The stored position is the answer unless the quote is found, and `stillShown`
 * is asked again after the awaits because the reader may close during them.
 */
#include "features/reader/presentation/reader_opening.h"

#include "features/documents/document_providers.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/domain/quote_location.h"
#include "features/study/study_providers.h"

namespace kestrine {

// The parameters are taken by value so that the coroutine's frame keeps them alive while it is
// suspended.
QCoro::Task<ReaderOpening> findReaderOpening(std::shared_ptr<ReadingStore> store,
    std::shared_ptr<DocumentRepository> documents, std::shared_ptr<StudyRepository> study, QString documentId,
    std::optional<qint64> offset, std::optional<QString> quote, std::function<bool()> stillShown)
{
    QCoro::Task<qint64> restoring = store->restore(documentId);
    ReaderOpening opening { co_await std::move(restoring), false };
    if (!stillShown()) {
        co_return opening;
    }
    QCoro::Task<std::optional<LearningDocument>> finding = documents->findById(documentId);
    const std::optional<LearningDocument> document = co_await std::move(finding);
    // A missing document also ends with the stored position, and without marking a quote as lost.
    if (!document || !stillShown()) {
        co_return opening;
    }
    QCoro::Task<> ensuring = study->ensureChapters(documentId);
    co_await std::move(ensuring);
    const QuoteLocation location = locateQuote(document->content, offset, quote);
    // Kinds other than found and lost leave the stored position as it is.
    if (location.kind == QuoteLocation::Kind::found) {
        opening.offset = location.offset;
    } else if (location.kind == QuoteLocation::Kind::lost) {
        opening.quoteLost = stillShown();
    }
    co_return opening;
}

} // namespace kestrine
