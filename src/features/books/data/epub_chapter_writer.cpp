#include "features/books/data/epub_chapter_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/markdown/html_markdown_writer.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_working_memory.h"
#include "features/books/data/html_to_markdown_converter.h"
#include "features/books/data/local_chapter_file_service.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <exception>
#include <memory>
#include <new>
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

// A picture a chapter shows: its entry in the archive and the file it is saved as.
struct ChapterImage {
    QString entry;
    QString path;
};

// What a page's parse and conversion make of it, all on the thread that parsed it: the tree never
// leaves that thread (its memory freed elsewhere would cost each free a lock on that thread's heap).
struct ChapterConverted {
    QString markdown;
    // The text of its first heading, for a page that has no other title.
    QString heading;
    // The pictures to save, in document order, that the markdown points at.
    std::vector<ChapterImage> images;
    // What ended the work, kept for the page's turn.
    std::exception_ptr error;
};

// The elements that may show a picture (an SVG image too: common producers draw the cover so), and
// the first heading, in one walk over the page.
struct ChapterElements {
    std::vector<HtmlNode*> pictures;
    const HtmlNode* heading = nullptr;
};

ChapterElements chapterElements(HtmlDocument& document)
{
    ChapterElements found;
    document.root().forEachDescendant([&found](const HtmlNode& node) {
        if (!node.isElement()) {
            return;
        }
        const QString& name = node.name();
        if (name == QLatin1StringView("img") || name == QLatin1StringView("image")) {
            found.pictures.push_back(const_cast<HtmlNode*>(&node));
        } else if (!found.heading && name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1'
            && name.at(1) <= u'6') {
            found.heading = &node;
        }
    });
    return found;
}

// Names the copies of the images a chapter shows and points their src at them; nothing is written
// yet. Throws what looking them up throws.
std::vector<ChapterImage> chapterNameImages(const std::vector<HtmlNode*>& pictures, const EpubArchive& archive,
    const QString& entryName, const QString& epubFolder, qint64 materialId)
{
    std::vector<ChapterImage> images;
    const QString folder = EpubPackage::folderOf(entryName);
    for (HtmlNode* image : pictures) {
        const QString attribute = HtmlMarkdownWriter::pictureAttribute(*image);
        if (attribute.isEmpty()) {
            continue;
        }
        const QString src = image->attributeOr(attribute);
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
        const QString saved = LocalChapterFileService::chapterImagePathIn(
            epubFolder, materialId, LocalEpubParser::uniqueImageName(*entry));
        image->setAttribute(attribute, LocalEpubParser::encodeMdPath(saved));
        images.push_back({ *entry, saved });
    }
    return images;
}

// The writer passes over scripts and styles where they stand: a page may hold thousands side by side.
QString chapterMarkdown(const HtmlDocument& document)
{
    return HtmlToMarkdownConverter::convertDocument(document);
}

// Parses a page and converts it with its pictures renamed. The archive is only looked up, which
// other threads may do while one reads from it. When naming its pictures fails, the page is
// converted as it was.
ChapterConverted chapterConvertPage(const QByteArray& html, const EpubArchive& archive, const QString& entryName,
    const QString& epubFolder, qint64 materialId)
{
    ChapterConverted converted;
    HtmlDocument document = HtmlDocument::parseXhtml(html);
    const ChapterElements elements = chapterElements(document);
    if (elements.heading) {
        converted.heading = HtmlMarkdownWriter::oneLineText(*elements.heading);
    }
    try {
        converted.images = chapterNameImages(elements.pictures, archive, entryName, epubFolder, materialId);
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpubChapters) << "chapter images left as they were:" << e.what();
        converted.images.clear();
        document = HtmlDocument::parseXhtml(html);
    }
    converted.markdown = chapterMarkdown(document);
    return converted;
}

// The same; a page the system has no memory left for fails as a page too large for the import's
// working memory, which ends the import (the chapters after it are not left out unsaid).
ChapterConverted chapterConvert(const QByteArray& html, const EpubArchive& archive, const QString& entryName,
    const QString& epubFolder, qint64 materialId)
{
    try {
        return chapterConvertPage(html, archive, entryName, epubFolder, materialId);
    } catch (const std::bad_alloc&) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(archive.limits()));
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
    QFuture<ChapterConverted> converted;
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
            // A pool thread that waits for this runs it itself when no other thread has taken it yet.
            prepared.converted
                = QtConcurrent::run([html = prepared.bytes, &archive = std::as_const(_archive), entry = *entry,
                                        epubFolder = _epubFolder, materialId = _materialId] {
                      try {
                          return chapterConvert(html, archive, entry, epubFolder, materialId);
                      } catch (...) {
                          return ChapterConverted { .error = std::current_exception() };
                      }
                  });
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
    ChapterConverted converted;
    if (prepared.parseAtItsTurn) {
        // The pages before it are written: the whole budget is free for this one.
        _inHand += prepared.parsedCost - prepared.cost;
        prepared.cost = prepared.parsedCost;
        converted = chapterConvert(prepared.bytes, _archive, *prepared.entry, _epubFolder, _materialId);
    } else {
        converted = prepared.converted.takeResult();
        if (converted.error) {
            std::rethrow_exception(converted.error);
        }
    }
    // The pictures are written in the chapters' order, like the chapters. After a failure the chapter
    // is taken as it was (the pictures saved before it stay).
    QString markdown = std::move(converted.markdown);
    try {
        if (!converted.images.empty()) {
            LocalChapterFileService::chapterImagesDirIn(_epubFolder, _materialId);
        }
        for (const ChapterImage& image : converted.images) {
            // Straight from the archive to the file: a picture never sits whole in memory.
            _archive.extractTo(image.entry, image.path);
        }
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
    } catch (const std::exception& e) {
        qCWarning(lcEpubChapters) << "chapter images left as they were:" << e.what();
        HtmlDocument document = HtmlDocument::parseXhtml(prepared.bytes);
        markdown = chapterMarkdown(document);
    }
    QString title = tocTitle.value_or(QString());
    if (title.isEmpty()) {
        title = prepared.htmlTitle;
    }
    if (title.isEmpty()) {
        title = converted.heading;
    }
    if (title.isEmpty()) {
        title = prepared.page.fallbackTitle.value_or(QStringLiteral("第 %1 章").arg(position));
    }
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
    // The pages' workers look the archive up: none may outlive this call, however it ends. (The page
    // being finished has its worker's result taken, or none started, before anything can fail.)
    const auto waitForWorkers = qScopeGuard([&ahead] {
        for (Prepared& prepared : ahead) {
            prepared.converted.waitForFinished();
        }
    });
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
