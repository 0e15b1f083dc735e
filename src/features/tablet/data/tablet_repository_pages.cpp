// Source pages, page import and capture drafts of TabletRepository.
#include "features/tablet/data/tablet_repository.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/persistence/local_access.h"
#include "core/storage/stores.h"
#include "core/text/text_util.h"
#include "features/study/study_providers.h"
#include "features/tablet/data/asset_store.h"

namespace kestrine {

namespace {

const QString kPagesCheckTranscripts = QStringLiteral("请校对每页正文（最多 10 页，每张图片不超过 10 MB）");
const QString kPagesNoSuchPage = QStringLiteral("原稿不存在");
const QString kPagesQuoteNotFound = QStringLiteral("请选择可定位的原文");
const QString kPagesConcurrentChange = QStringLiteral("Concurrent modification during iteration");
const QString kPagesScanSource = QStringLiteral("scan");
const QString kPagesManualKind = QStringLiteral("manual");
const QString kPagesUnmappedKind = QStringLiteral("unmapped");
// Its length also enters the page offsets in `importPagesIn`, so the joined text and the offsets
// change together.
const QString kPagesPageSeparator = QStringLiteral("\n\n");

// Exactly 10485760 bytes still fits; an empty picture does not. This also catches draft pages
// whose file could not be read, since `loadDraft` returns those with empty bytes.
bool pagesImageFits(const QByteArray& bytes)
{
    return !bytes.isEmpty() && bytes.size() <= TabletRepository::kMaxCaptureImageBytes;
}

// One bad page refuses the whole import, with the same sentence for each cause: no pages, an
// eleventh page, a blank transcript, or a missing or oversized picture.
void pagesCheckImport(const std::vector<CapturedPage>& pages)
{
    bool fits = !pages.empty() && pages.size() <= size_t(TabletRepository::kMaxCapturePages);
    for (const CapturedPage& page : pages) {
        fits = fits && !text::isBlank(page.text) && pagesImageFits(page.original) && pagesImageFits(page.image);
    }
    if (!fits) {
        throw ArgumentError(kPagesCheckTranscripts);
    }
}

} // namespace

// `bindPage` can add several rows with the same page number, and the order among those is not
// fixed. Source pages have no deletion condition of their own here; they disappear with their
// document or notebook.
WatchSubscription TabletRepository::pages(QString documentId, PagesCallback onData, ErrorCallback onError)
{
    JoinQuery query = JoinQuery::from<SourcePagesTable>();
    query.innerJoinForFilter<DocumentsTable>(SourcePagesTable::documentId == DocumentsTable::id)
        .innerJoinForFilter<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
        .where(SourcePagesTable::documentId == documentId && SourcePagesTable::ownerId == _ownerId
            && DocumentsTable::ownerId == _ownerId && NotebooksTable::ownerId == _ownerId
            && DocumentsTable::deletedAt.isNull() && NotebooksTable::deletedAt.isNull())
        .orderBy({ SourcePagesTable::pageNumber.asc() });
    return _database->watchJoin(
        query,
        [onData = std::move(onData)](SqlResult result) {
            onData(mapRows<SourcePagesTable>(result, QString::fromLatin1(SourcePagesTable::kSqlName)));
        },
        std::move(onError));
}

QCoro::Task<> TabletRepository::ensurePdf(QString documentId)
{
    auto self = shared_from_this();
    const LocalAccess guard(*_database, _ownerId);
    const Document document = co_await guard.document(documentId);
    const bool isPdf
        = document.originalFileName && document.originalFileName->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    // The name decides, in any letter case ("Notes.PDF" counts), together with kept bytes. Other
    // documents return quietly, so callers may ask for any document they can reach.
    if (!isPdf || !document.originalBytes) {
        co_return;
    }
    FileAction action
        = [this, document](Executor& tx, CreatedKeys created) { return ensurePdfIn(tx, document, std::move(created)); };
    co_await withFiles(std::move(action));
}

QCoro::Task<QString> TabletRepository::ensurePdfIn(Executor& tx, Document document, CreatedKeys created)
{
    // Any page row of the document stops the import, not just one made here. The check uses the
    // same transaction as the insert, which makes a repeated call harmless: it returns before a
    // file is written.
    Query any { .where = SourcePagesTable::documentId == document.id };
    const std::optional<SourcePage> page = co_await tx.selectFirst<SourcePagesTable>(std::move(any));
    if (page) {
        co_return QString();
    }
    const QString pdf = QStringLiteral("pdf");
    const QString key = co_await asset(tx, document.id, *document.originalBytes, pdf, created);
    // One row stands for the whole file: page number 1, the unmapped kind, and no transcript or
    // offset set, because no passage has been tied to it yet.
    auto record = SourcePagesCompanion::insert({ .id = _newId(),
                                                   .documentId = document.id,
                                                   .ownerId = _ownerId,
                                                   .pageNumber = 1,
                                                   .assetKey = key,
                                                   .contentVersion = document.localVersion },
        SourcePagesCompanion { .mappingKind = kPagesUnmappedKind });
    co_await tx.insert(std::move(record));
    // `withFiles` needs a string from its action; `ensurePdf` drops it.
    co_return QString();
}

// Adds a new row beside the given one, which stays as it is. Both rows share one asset key, so no
// file is written and `withFiles` is not needed.
QCoro::Task<> TabletRepository::bindPage(SourcePage row, qint64 pageNumber, QString quote, qint64 offset)
{
    auto self = shared_from_this();
    const LocalAccess guard(*_database, _ownerId);
    const Document document = co_await guard.document(row.documentId);
    // Only the ids of the passed `row` are used. The asset key is taken from the stored row, so an
    // outdated or altered copy cannot bind a different file.
    Query query { .where = SourcePagesTable::id == row.id && SourcePagesTable::ownerId == _ownerId };
    const std::optional<SourcePage> bound = co_await _database->selectFirst<SourcePagesTable>(std::move(query));
    // A page number below 1 gives the same error as a page that is not there; numbering starts at
    // 1.
    if (!bound || pageNumber < 1) {
        throw StateError(kPagesNoSuchPage);
    }
    // The offset comes from the learner's current selection.
    const std::optional<qint64> found = resolveAnchor(document.content, quote, offset, true);
    if (!found) {
        throw ArgumentError(kPagesQuoteNotFound);
    }
    // `startOffset` is the resolved place, not the offset passed in, and `contentVersion` records
    // the text version it was resolved against.
    auto record = SourcePagesCompanion::insert({ .id = _newId(),
                                                   .documentId = document.id,
                                                   .ownerId = _ownerId,
                                                   .pageNumber = pageNumber,
                                                   .assetKey = bound->assetKey,
                                                   .contentVersion = document.localVersion },
        SourcePagesCompanion { .transcript = quote, .startOffset = *found, .mappingKind = kPagesManualKind });
    co_await _database->insert(std::move(record));
}

QCoro::Task<QString> TabletRepository::importPages(QString notebookId, QString title, std::vector<CapturedPage> pages)
{
    auto self = shared_from_this();
    // Checked before the transaction opens, so a refused import creates neither a document nor
    // files.
    pagesCheckImport(pages);
    // The constructor accepts a null study repository because the other operations do without it;
    // importing needs it to create the document.
    if (!_study) {
        throw StateError(QStringLiteral("TabletRepository has no study repository"));
    }
    // The pages are captured by value, so changes the caller makes to its own list during the
    // import have no effect on it.
    FileAction action = [this, notebookId, title, pages](Executor& tx, CreatedKeys created) {
        return importPagesIn(tx, notebookId, title, pages, std::move(created));
    };
    co_return co_await withFiles(std::move(action));
}

QCoro::Task<QString> TabletRepository::importPagesIn(
    Executor& tx, QString notebookId, QString title, std::vector<CapturedPage> pages, CreatedKeys created)
{
    // The trimmed transcripts are kept as a list because the offsets below are counted from these
    // exact strings; raw texts are joined untrimmed.
    QStringList transcripts;
    QStringList rawTexts;
    for (const CapturedPage& page : pages) {
        transcripts.push_back(text::trim(page.text));
        rawTexts.push_back(page.rawText);
    }
    const QString content = transcripts.join(kPagesPageSeparator);
    const QString originalContent = rawTexts.join(kPagesPageSeparator);
    // The document is created through the same transaction as its pages, so a failure on a later
    // page undoes the document as well.
    auto importing = _study->importDocumentIn(tx, notebookId, title, content, originalContent, kPagesScanSource);
    const QString documentId = co_await std::move(importing);

    const QString jpg = QStringLiteral("jpg");
    const QString png = QStringLiteral("png");
    // Where the page's transcript begins in `content`, in UTF-16 units as `QString` counts them.
    // With "abc" and "de" the content is "abc", two line feeds, "de": the first page starts at 0,
    // the second at 3 + 2 = 5.
    qint64 offset = 0;
    for (size_t index = 0; index < pages.size(); ++index) {
        const CapturedPage& page = pages[index];
        // Two files per page: the photo under a jpg key and the page image under a png key. The
        // row's `assetKey` names the image, and `originalAssetKey` the photo. The extension is
        // fixed here and not derived from the bytes.
        const QString originalKey = co_await asset(tx, documentId, page.original, jpg, created);
        const QString imageKey = co_await asset(tx, documentId, page.image, png, created);
        auto record = SourcePagesCompanion::insert({ .id = _newId(),
                                                       .documentId = documentId,
                                                       .ownerId = _ownerId,
                                                       .pageNumber = qint64(index + 1),
                                                       .assetKey = imageKey,
                                                       .contentVersion = 1 },
            SourcePagesCompanion { .originalAssetKey = originalKey,
                .transcript = transcripts[qsizetype(index)],
                .rawTranscript = page.rawText,
                .startOffset = offset });
        co_await tx.insert(std::move(record));
        offset += transcripts[qsizetype(index)].size() + kPagesPageSeparator.size();
    }
    // Part of the transaction, so the draft is lost only if the import commits; after a failure
    // the learner still has it. The draft's own files stay, and the import has written separate
    // ones.
    co_await clearDraftIn(tx, notebookId);
    co_return documentId;
}

// ---- capture drafts -----------------------------------------------------------------------------

QCoro::Task<> TabletRepository::saveDraft(
    QString notebookId, QString title, std::shared_ptr<std::vector<CapturedPage>> pages)
{
    // Files come first and the draft row last, without a transaction. If writing page 2's image
    // fails, page 1's keys and page 2's photo key are already in the caller's list, and the next
    // save writes only what is left.
    auto self = shared_from_this();
    const LocalAccess guard(*_database, _ownerId);
    co_await guard.notebook(notebookId);
    const QString jpg = QStringLiteral("jpg");
    const QString png = QStringLiteral("png");
    const size_t count = pages->size();
    // The pages are the caller's live list: a page added or removed while a file is written would
    // leave the keys in the wrong pages, so the save stops before it writes the draft.
    const auto checkLength = [&pages, count] {
        if (pages->size() != count) {
            throw StateError(kPagesConcurrentChange);
        }
    };
    for (size_t index = 0; index < count; ++index) {
        // The page is looked up by index each time and no reference is held across an await, since
        // the caller's vector may reallocate while a file is being written.
        if (!(*pages)[index].originalKey) {
            auto storing = _assets->put((*pages)[index].original, jpg);
            const QString key = co_await std::move(storing);
            // Must come before the key is assigned: if the list has shrunk during the write,
            // `index` may be past its end.
            checkLength();
            (*pages)[index].originalKey = key;
        }
        if (!(*pages)[index].imageKey) {
            auto storing = _assets->put((*pages)[index].image, png);
            const QString key = co_await std::move(storing);
            checkLength();
            (*pages)[index].imageKey = key;
        }
    }
    // From here until the draft is encoded nothing suspends, so the row describes one consistent
    // state of the list.
    checkLength();
    CaptureDraftValue draft { .title = title };
    for (const CapturedPage& page : *pages) {
        // The draft holds the keys of the pictures, not their bytes. The text goes in untrimmed;
        // trimming happens at import.
        draft.pages.push_back(CaptureDraftEntry { .original = *page.originalKey,
            .image = *page.imageKey,
            .text = page.text,
            .rawText = page.rawText,
            .confidence = page.confidence,
            .state = page.state,
            .requestId = page.requestId,
            .taskId = page.taskId });
    }
    const QString value = QString::fromUtf8(encodeCaptureDraft(draft));
    co_await appmetadata::write(*_database, Stores::captureDraft.of(_ownerId, notebookId), value);
}

QCoro::Task<CaptureDraft> TabletRepository::loadDraft(QString notebookId)
{
    auto self = shared_from_this();
    const LocalAccess guard(*_database, _ownerId);
    co_await guard.notebook(notebookId);
    const std::optional<QString> row
        = co_await appmetadata::read(*_database, Stores::captureDraft.of(_ownerId, notebookId));
    CaptureDraft result;
    // No stored draft is not an error: the result is a draft without pages.
    if (!row) {
        co_return result;
    }
    const CaptureDraftValue stored = decodeCaptureDraft(row->toUtf8());
    result.title = stored.title;
    for (const CaptureDraftEntry& entry : stored.pages) {
        // The keys are checked by the store before they name a file.
        auto readingOriginal = readDraftFile(entry.original);
        // The files are read one after another, and the pages come back in their stored order.
        QByteArray original = co_await std::move(readingOriginal);
        auto readingImage = readDraftFile(entry.image);
        QByteArray image = co_await std::move(readingImage);
        // The keys go back into the page even when its bytes are empty. `saveDraft` then skips the
        // files it already has and does not store an empty picture in place of an unreadable one.
        result.pages.emplace_back(std::move(original), std::move(image),
            CapturedPage::Options { .text = entry.text,
                .rawText = entry.rawText,
                .state = entry.state,
                .confidence = entry.confidence,
                .requestId = entry.requestId,
                .taskId = entry.taskId,
                .originalKey = entry.original,
                .imageKey = entry.image });
    }
    co_return result;
}

QCoro::Task<QByteArray> TabletRepository::readDraftFile(QString key)
{
    // Only file system errors become empty bytes. A malformed key makes `FileAssetStore` throw an
    // ArgumentError, which passes on and fails the whole load.
    try {
        auto reading = _assets->read(std::move(key));
        co_return co_await std::move(reading);
    } catch (const FileSystemError&) {
        // A file gone from the asset folder costs its page, not the whole draft.
        co_return QByteArray();
    }
}

QCoro::Task<> TabletRepository::clearDraft(QString notebookId)
{
    auto self = shared_from_this();
    co_await clearDraftIn(*_database, notebookId);
}

// Runs on the database for `clearDraft` and on the open transaction for an import. The guard gets
// the same executor, so the notebook check and the removal go through one connection to the data.
QCoro::Task<> TabletRepository::clearDraftIn(Executor& executor, QString notebookId)
{
    const LocalAccess guard(executor, _ownerId);
    co_await guard.notebook(notebookId);
    co_await appmetadata::remove(executor, Stores::captureDraft.of(_ownerId, notebookId));
}

} // namespace kestrine
