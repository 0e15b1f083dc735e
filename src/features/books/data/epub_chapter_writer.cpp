#include "features/books/data/epub_chapter_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_working_memory.h"
#include "features/books/data/html_to_markdown_converter.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/books/data/markdown_pieces.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrine {

Q_LOGGING_CATEGORY(lcEpubChapters, "kestrine.books.epub.chapters", QtWarningMsg)

namespace {

#ifdef __GLIBC__
// A page costing at least this much gives its memory back to the system once it is written.
constexpr qint64 kTrimAfterBytes = qint64(16) << 20;
#endif

bool chapterIsRemoteSource(const QString& src)
{
    const QString lower = src.toLower();
    return lower.startsWith(QLatin1String("data:")) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

// The image entry a chapter's src names: the src resolved against the chapter's folder, then the
// usual candidates.
std::optional<QString> chapterFindImage(const EpubArchive& archive, const QString& chapterFolder, const QString& src)
{
    if (std::optional<QString> entry = EpubPackage::resolveHref(chapterFolder, src);
        entry && archive.contains(*entry)) {
        return entry;
    }
    return EpubPackage::resolveFilePath(archive, chapterFolder, src);
}

// Saves the images a chapter shows and points their src at the copies. False after a failure, which
// may have left the document half changed (images saved before it stay); a safety cap fails the import.
bool chapterSaveImages(HtmlDocument& document, EpubArchive& archive, const QString& entryName,
    const QString& epubFolder, qint64 materialId)
{
    try {
        const QString folder = EpubPackage::folderOf(entryName);
        for (HtmlNode* image : querySelectorAll(document.root(), QStringLiteral("img"))) {
            const QString src = image->attributeOr(u"src");
            if (src.isEmpty() || chapterIsRemoteSource(src)) {
                continue;
            }
            const QString path = EpubPackage::cutAt(EpubPackage::cutAt(src, QLatin1Char('#')), QLatin1Char('?'));
            if (path.isEmpty()) {
                continue;
            }
            const std::optional<QString> entry = chapterFindImage(archive, folder, path);
            if (!entry) {
                continue;
            }
            // Straight from the archive to the file: a picture never sits whole in memory.
            const QString saved = LocalChapterFileService::chapterImagePathIn(
                epubFolder, materialId, LocalEpubParser::uniqueImageName(*entry));
            archive.extractTo(*entry, saved);
            image->setAttribute(QStringLiteral("src"), LocalEpubParser::encodeMdPath(saved));
        }
        return true;
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpubChapters) << "chapter images left as they were:" << e.what();
        return false;
    }
}

} // namespace

// A page read ahead: its entry, its bytes and the parse already running (or left for its turn); or
// what went wrong, kept until the page's turn so that the pages before it are written first.
struct EpubChapterWriter::Prepared {
    Page page;
    // None for a page passed over: no manifest item, no entry, or a file already taken.
    std::optional<QString> entry;
    QByteArray bytes;
    // The title of the page's own <title>, taken while its text was at hand.
    QString htmlTitle;
    // Its text is in no encoding that can be read: it is left out.
    bool unreadable = false;
    QFuture<std::shared_ptr<HtmlDocument>> document;
    // Its parse waits for its turn: the memory of the pages before it was not enough for it.
    bool parseAtItsTurn = false;
    // What it costs now, and once parsed.
    qint64 cost = 0;
    qint64 parsedCost = 0;
    std::exception_ptr error;
};

EpubChapterWriter::EpubChapterWriter(EpubArchive& archive, const EpubToc& toc, QString opfFolder, QString epubFolder,
    qint64 materialId, qint64 workingBytes)
    : _archive(archive)
    , _toc(toc)
    , _opfFolder(std::move(opfFolder))
    , _epubFolder(std::move(epubFolder))
    , _materialId(materialId)
    , _workingBytes(workingBytes)
{
}

std::optional<EpubChapterWriter::Prepared> EpubChapterWriter::prepare(const Page& page, bool alone)
{
    Prepared prepared { page, std::nullopt, {}, {}, false, {}, false, 0, 0, {} };
    if (page.href.isEmpty()) {
        return prepared;
    }
    try {
        const std::optional<QString> entry = EpubPackage::resolveFilePath(_archive, _opfFolder, page.href);
        if (!entry || _taken.contains(*entry)) {
            return prepared;
        }
        // Nothing is read that could not be parsed beside the pages in hand; a page that does not fit
        // waits until they are written, and one that does not fit alone cannot be imported.
        const qint64 room = _workingBytes - _inHand;
        const qint64 declared = _archive.declaredSize(*entry).value_or(0);
        if (!alone && EpubWorkingMemory::kPageCostPerByte * declared > room) {
            return std::nullopt;
        }
        std::optional<QByteArray> bytes;
        try {
            bytes = _archive.readAtMost(*entry, std::max<qint64>(room, 0) / EpubWorkingMemory::kPageCostPerByte);
        } catch (const std::runtime_error& e) {
            // A damaged entry: this page is lost, the others are not.
            qCWarning(lcEpubChapters) << "chapter not inflated:" << e.what();
            _taken.insert(*entry);
            prepared.entry = entry;
            prepared.unreadable = true;
            return prepared;
        }
        if (!bytes) {
            if (!alone) {
                return std::nullopt;
            }
            throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
        }
        _taken.insert(*entry);
        prepared.entry = entry;
        bool utf8 = true;
        const std::optional<QString> text = EpubPackage::decodeDeclared(*bytes, &utf8);
        if (!text) {
            prepared.unreadable = true;
            return prepared;
        }
        prepared.htmlTitle = EpubPackage::extractTitleFromHtml(*text);
        // The parser reads UTF-8.
        prepared.bytes = utf8 ? *std::move(bytes) : text->toUtf8();
        prepared.parsedCost = EpubWorkingMemory::pageCost(prepared.bytes);
        if (prepared.parsedCost > _workingBytes) {
            throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
        }
        if (prepared.parsedCost <= room) {
            const QByteArray html = prepared.bytes;
            // A pool thread that waits for this runs it itself when no other thread has taken it yet.
            prepared.document
                = QtConcurrent::run([html] { return std::make_shared<HtmlDocument>(HtmlDocument::parseUtf8(html)); });
            prepared.cost = prepared.parsedCost;
        } else {
            prepared.parseAtItsTurn = true;
            prepared.cost = prepared.bytes.size();
        }
        _inHand += prepared.cost;
    } catch (...) {
        prepared.error = std::current_exception();
    }
    return prepared;
}

void EpubChapterWriter::finish(Prepared& prepared)
{
    if (prepared.error) {
        std::rethrow_exception(prepared.error);
    }
    if (!prepared.entry) {
        return;
    }
    const std::optional<QString> tocTitle = EpubPackage::lookupTitle(_toc, *prepared.entry, _pages);
    if (prepared.unreadable) {
        qCWarning(lcEpubChapters) << "chapter left out: its text cannot be read";
        unreadable.append(tocTitle.value_or(EpubPackage::hrefPath(prepared.page.href).value_or(prepared.page.href)));
        return;
    }
    const int position = int(chapters.size()) + 1;
    std::shared_ptr<HtmlDocument> document;
    if (prepared.parseAtItsTurn) {
        // The pages before it are written: the whole budget is free for this one.
        _inHand += prepared.parsedCost - prepared.cost;
        prepared.cost = prepared.parsedCost;
        document = std::make_shared<HtmlDocument>(HtmlDocument::parseUtf8(prepared.bytes));
    } else {
        document = prepared.document.result();
        prepared.document = {};
    }
    // The rewritten document is converted as it stands, which is what parsing its serialised form
    // again would give. After a failed image step the chapter is taken as it was.
    const bool rewritten = chapterSaveImages(*document, _archive, *prepared.entry, _epubFolder, _materialId);
    if (!rewritten) {
        document.reset();
        document = std::make_shared<HtmlDocument>(HtmlDocument::parseUtf8(prepared.bytes));
    }
    QString title = tocTitle.value_or(QString());
    if (title.isEmpty()) {
        title = prepared.htmlTitle;
    }
    if (title.isEmpty()) {
        if (const HtmlNode* heading = querySelector(document->root(), QStringLiteral("h1, h2, h3, h4, h5, h6"))) {
            title = markdown_pieces::oneLine(heading->textContent());
        }
    }
    if (title.isEmpty()) {
        title = prepared.page.fallbackTitle.value_or(QStringLiteral("第 %1 章").arg(position));
    }
    // Scripts and styles show nothing; all of them go in one pass, as a page may hold thousands side
    // by side.
    HtmlNode::removeAll(querySelectorAll(document->root(), QStringLiteral("script, style")));
    const QString markdown = HtmlToMarkdownConverter::convertDocument(*document);
    document.reset();
    LocalChapterFileService::saveChapterFileIn(_epubFolder, _materialId, position, markdown);
    chapters.push_back({ position, title });
}

void EpubChapterWriter::writeAll(const std::vector<Page>& pages, const LocalEpubParser::Progress& progress)
{
    // A few pages are read ahead so that their parses run side by side while one page is written.
    constexpr size_t kReadAhead = 3;
    const size_t total = pages.size();
    _pages = {};
    for (const Page& page : pages) {
        if (page.href.isEmpty()) {
            continue;
        }
        if (auto entry = EpubPackage::resolveFilePath(_archive, _opfFolder, page.href)) {
            _pages.add(*entry, page.linear);
        }
    }
    std::deque<Prepared> ahead;
    size_t nextToPrepare = 0;
    for (size_t i = 0; i < total; ++i) {
        while (nextToPrepare < total && nextToPrepare <= i + kReadAhead) {
            // A page left to be parsed at its turn has the rest of the budget to itself.
            if (!ahead.empty() && ahead.back().parseAtItsTurn) {
                break;
            }
            std::optional<Prepared> prepared = prepare(pages[nextToPrepare], ahead.empty());
            if (!prepared) {
                break;
            }
            ahead.push_back(*std::move(prepared));
            ++nextToPrepare;
        }
        Prepared current = std::move(ahead.front());
        ahead.pop_front();
        finish(current);
        _inHand -= current.cost;
#ifdef __GLIBC__
        // A large page's tree was built on another thread, in that thread's own heap, and would stay
        // with it: the largest page each thread ever parsed would add up. Its memory goes back now.
        if (current.parsedCost >= kTrimAfterBytes) {
            malloc_trim(0);
        }
#endif
        if (progress) {
            progress(int(i) + 1, int(total));
        }
    }
}

} // namespace kestrine
