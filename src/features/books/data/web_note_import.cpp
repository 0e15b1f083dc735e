/*
 * Turns a web address into a saved note, either from the service's crawl or from a page fetched
 * and converted on this machine. Both imports follow the same path: get the content, ask whether
 * it is still wanted, refuse blank content, pick a title, save, then announce the new note. They
 * share one save routine, which writes the markdown file first and the database row second. The
 * account guard taken at the start goes along with every step, and the container is held weakly
 * because it may vanish while a step is awaited.
 */
#include "features/books/data/web_note_import.h"

#include "core/async/async_providers.h"
#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/books/data/plain_text_markdown.h"
#include "features/books/data/web_article_extractor.h"
#include "features/notes/notes_providers.h"

#include <QUrl>

namespace kestrine {

namespace {

const QString kWebNoteSourceType = QStringLiteral("URL");
const QString kWebNoteNoServiceContent = QStringLiteral("服务端未返回正文内容");
const QString kWebNoteNoPageContent = QStringLiteral("网页未返回正文内容");
const QString kWebNoteContainerGone = QStringLiteral("页面已关闭");
const QString kWebNotePageTooLarge = QStringLiteral("网页内容过于庞大，转换所需的内存超过上限，无法导入");

// Carries plain values out of the worker; `title` stays empty for plain text or a page that names
// none, which makes the caller use its fallback.
struct WebNoteExtraction {
    std::optional<QString> title;
    QString markdown;
};

// A QPointer turns null once its object is destroyed, so the reference vouches for the container
// only at the moment of the call.
ProviderContainer& webNoteContainer(const QPointer<ProviderContainer>& container)
{
    if (!container) {
        throw StateError(kWebNoteContainerGone);
    }
    return *container;
}

// An empty std::function throws when called, so it is tested first and counts as a yes.
bool webNoteWanted(const WebImportWanted& wanted)
{
    return !wanted || wanted();
}

// Called only after the save has finished, so whoever reloads the notes finds the new row.
void webNoteAnnounce(ProviderContainer& container)
{
    container.notifier(notesRefreshCounter).bump();
    container.invalidate(localNotesProvider);
}

} // namespace

// Joined with + rather than QString::arg, which would take a "%20" in an address for a place
// marker.
QString webNoteText(const QString& title, const QString& address, const QString& markdown)
{
    return QStringLiteral("# ") + title + QStringLiteral("\n\n> 来源: ") + address + QStringLiteral("\n\n") + markdown;
}

// The parameters are taken by value: the coroutine's frame keeps its own copies while it is
// suspended.
QCoro::Task<QString> saveWebNote(
    QPointer<ProviderContainer> container, AccountGuard account, QString title, QString address, QString markdown)
{
    ProviderContainer& owner = webNoteContainer(container);
    account.requireToWrite();
    const QDateTime now = owner.read(clockProvider)->now();
    // One id ties everything together: the write gate's key, the file's name and the row's
    // `syncId`.
    const QString noteId = text::uuidV4();
    auto opening = owner.future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore store = co_await std::move(opening);
    const QString text = webNoteText(title, address, markdown);
    // The account is checked again inside the gated write, since the session may have changed
    // hands while the store was opening or the write was waiting.
    auto saving = owner.read(noteWriteGateProvider)->writeFromOutside(noteId, [account, store, noteId, text]() {
        account.requireToWrite();
        return store.save(noteId, text);
    });
    co_await std::move(saving);

    ProviderContainer& current = webNoteContainer(container);
    const std::optional<QString> userId = account.userIdColumn();
    const std::shared_ptr<Executor> db = account.writesTo(current.read(appDatabaseProvider));
    // The row comes after the file, so a failed write never leaves a row that names a missing
    // file.
    auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = kWebNoteSourceType },
        { .userId = userId,
            .title = std::optional<QString>(title),
            .sourceUrl = std::optional<QString>(address),
            .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
            .createdTime = now,
            .syncId = std::optional<QString>(noteId) }));
    co_await std::move(inserting);
    co_return noteId;
}

QCoro::Task<std::optional<WebNoteImport>> importWebPageFromService(QPointer<ProviderContainer> container,
    AccountGuard account, QString address, QString fallbackTitle, WebImportWanted wanted)
{
    // The result is dropped on purpose: the call only stops the import before the crawl when the
    // container is already gone.
    webNoteContainer(container);
    const std::shared_ptr<LibraryRemoteService> remote = libraryServiceFor(account);
    auto crawling = remote->crawlUrl(address);
    const CrawledArticle article = co_await std::move(crawling);
    // Asked before the content is judged, so an import given up ends quietly even when the reply
    // is empty.
    if (!webNoteWanted(wanted)) {
        co_return std::nullopt;
    }
    if (!article.content || text::isBlank(*article.content)) {
        throw AppException(kWebNoteNoServiceContent);
    }
    // A title of blanks is the page's own and is kept.
    const QString title = article.title && !article.title->isEmpty() ? *article.title : fallbackTitle;
    auto saving = saveWebNote(container, account, title, address, *article.content);
    const QString noteId = co_await std::move(saving);
    webNoteAnnounce(webNoteContainer(container));
    co_return WebNoteImport { noteId, title };
}

QCoro::Task<std::optional<WebNoteImport>> importWebPageLocally(QPointer<ProviderContainer> container,
    AccountGuard account, QString address, QString fallbackTitle, WebImportWanted wanted, WebFetchSettings settings)
{
    // A clock the caller set is kept; otherwise the download's limits run on the same clock that
    // dates the note.
    if (!settings.clock) {
        settings.clock = webNoteContainer(container).read(clockProvider);
    }
    auto fetching = fetchWebPage(address, settings);
    const WebPageText page = co_await std::move(fetching);
    if (!webNoteWanted(wanted)) {
        co_return std::nullopt;
    }
    // The title is read before the conversion, which removes noise from the tree. Plain text is its
    // own words as written, never HTML, and names no title.
    auto extracting = runOnWorker([page, address]() {
        if (page.plain) {
            return WebNoteExtraction { std::nullopt, plainTextMarkdown(page.text) };
        }
        // A page whose tree or markdown would pass its bound (or that the system has no memory
        // left for) is not imported.
        try {
            // The tree lives and dies on the worker; only strings leave it.
            HtmlDocument document = HtmlDocument::parse(page.text);
            WebNoteExtraction extraction;
            extraction.title = WebArticleExtractor::extractTitle(document);
            extraction.markdown
                = WebArticleExtractor::htmlToMarkdown(document.body(), QUrl(address), document.sourceBytes());
            return extraction;
        } catch (const std::bad_alloc&) {
            throw AppException(kWebNotePageTooLarge);
        }
    });
    const WebNoteExtraction extraction = co_await std::move(extracting);
    // Asked a second time because the conversion takes time too; after this the save runs without
    // asking again.
    if (!webNoteWanted(wanted)) {
        co_return std::nullopt;
    }
    if (text::isBlank(extraction.markdown)) {
        throw AppException(kWebNoteNoPageContent);
    }
    const QString title = extraction.title.value_or(fallbackTitle);
    auto saving = saveWebNote(container, account, title, address, extraction.markdown);
    const QString noteId = co_await std::move(saving);
    webNoteAnnounce(webNoteContainer(container));
    co_return WebNoteImport { noteId, title };
}

} // namespace kestrine
