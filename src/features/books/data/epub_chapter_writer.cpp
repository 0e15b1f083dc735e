#include "features/books/data/epub_chapter_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_declared_entities.h"
#include "core/html/html_document.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/text/text_work.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_pictures.h"
#include "features/books/data/epub_working_memory.h"
#include "features/books/data/local_chapter_file_service.h"

#include <QLoggingCategory>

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

// What a page's tree shows that its chapter needs besides its markdown, found in one walk: the
// elements that may show a picture (an SVG image too: common producers draw the cover so), its own
// title and its first heading.
struct ChapterElements {
    std::vector<const HtmlNode*> pictures;
    const HtmlNode* title = nullptr;
    const HtmlNode* heading = nullptr;
};

ChapterElements chapterElements(const HtmlDocument& document)
{
    ChapterElements found;
    document.root().forEachDescendant([&found](const HtmlNode& node) {
        if (!node.isElement()) {
            return;
        }
        const QString& name = node.name();
        if (name == QLatin1StringView("img") || name == QLatin1StringView("image")) {
            found.pictures.push_back(&node);
        } else if (!found.title && EpubPackage::isPageTitle(node)) {
            found.title = &node;
        } else if (!found.heading && name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1'
            && name.at(1) <= u'6') {
            found.heading = &node;
        }
    });
    return found;
}

// A page's chapter: its markdown and the titles it gives itself.
struct ChapterConverted {
    QString markdown;
    // The text of its title element, and of its first heading, for a page the table of contents
    // does not title.
    QString title;
    QString heading;
};

// Parses the page once, copies its pictures and converts it with their copies' addresses. The
// writer passes over scripts and styles where they stand: a page may hold thousands side by side.
// What it writes is held to its bound and to the import's working memory. A page the system has no
// memory left for fails as a page too large for the import's working memory, which ends the import
// (the chapters after it are not left out unsaid).
ChapterConverted chapterConvert(
    const QByteArray& html, EpubPictures& pictures, const QString& entryName, const EpubLimits& limits, TextWork& work)
{
    try {
        const HtmlDocument document = HtmlDocument::parseXhtml(html);
        const ChapterElements elements = chapterElements(document);
        ChapterConverted converted;
        if (elements.title) {
            converted.title = EpubPackage::titleText(*elements.title);
        }
        if (elements.heading) {
            converted.heading = HtmlMarkdownWriter::oneLineText(*elements.heading);
        }
        const EpubPictures::Names names = pictures.copy(elements.pictures, entryName);
        converted.markdown
            = BookPageConverter::convertDocument(document, names, EpubWorkingMemory::markdownCap(limits), &work);
        return converted;
    } catch (const std::bad_alloc&) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(limits));
    }
}

} // namespace

EpubChapterWriter::EpubChapterWriter(EpubArchive& archive, const EpubToc& toc, QString opfFolder, QString epubFolder,
    qint64 materialId, qint64 workingBytes)
    : _archive(archive)
    , _toc(toc)
    , _opfFolder(std::move(opfFolder))
    , _epubFolder(std::move(epubFolder))
    , _materialId(materialId)
    , _workingBytes(workingBytes)
    , _pictures(archive, _epubFolder, materialId)
{
}

qint64 EpubChapterWriter::writePage(const Page& page, TextWork& work)
{
    if (page.href.isEmpty()) {
        return 0;
    }
    const std::optional<QString> entry = EpubPackage::resolveFilePath(_archive, _opfFolder, page.href);
    if (!entry || _taken.contains(*entry)) {
        return 0;
    }
    _taken.insert(*entry);
    const std::optional<QString> tocTitle = EpubPackage::lookupTitle(_toc, *entry, _pages);
    const auto pageName = [&] { return tocTitle.value_or(EpubPackage::hrefPath(page.href).value_or(page.href)); };
    const auto leaveOut = [&] { unreadable.append(pageName()); };
    // A page is inflated at most to what the working memory can parse; one that does not fit cannot
    // be imported.
    std::optional<QByteArray> bytes;
    try {
        bytes = _archive.readAtMost(*entry, _workingBytes / EpubWorkingMemory::kPageCostPerByte);
    } catch (const std::runtime_error& e) {
        // A damaged entry: this page is lost, the others are not.
        qCWarning(lcEpubChapters) << "chapter not inflated:" << e.what();
        qCWarning(lcEpubChapters) << "chapter left out: its text cannot be read";
        leaveOut();
        return 0;
    }
    if (!bytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
    }
    QByteArray html;
    {
        // A byte that is no text in the page's encoding is read as U+FFFD, as a reading system shows
        // it, and the rest of the page stays.
        std::optional<EpubPageText> text = EpubPackage::decodePage(*std::move(bytes));
        if (!text) {
            qCWarning(lcEpubChapters) << "chapter left out: its text cannot be read";
            leaveOut();
            return 0;
        }
        if (text->replaced) {
            qCWarning(lcEpubChapters) << "chapter kept with characters it could not read";
            partlyUnreadable.append(pageName());
        }
        // The entities the page declares are read before its cost is weighed: what they hold is
        // part of the page (within html_declared_entities' bounds), and of its title.
        if (std::optional<std::string> expanded = html_declared_entities::expand(
                std::string_view(text->utf8.constData(), size_t(text->utf8.size())), &work)) {
            html = QByteArray(expanded->data(), qsizetype(expanded->size()));
        } else {
            html = std::move(text->utf8);
        }
    }
    const qint64 cost = EpubWorkingMemory::pageCost(html);
    if (cost > _workingBytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
    }
    const int position = int(chapters.size()) + 1;
    ChapterConverted converted = chapterConvert(html, _pictures, *entry, _archive.limits(), work);
    QString title = tocTitle.value_or(QString());
    if (title.isEmpty()) {
        title = std::move(converted.title);
    }
    if (title.isEmpty()) {
        title = std::move(converted.heading);
    }
    if (title.isEmpty()) {
        title = page.fallbackTitle.value_or(QStringLiteral("第 %1 章").arg(position));
    }
    LocalChapterFileService::saveChapterFileIn(_epubFolder, _materialId, position, converted.markdown);
    chapters.push_back({ position, title });
    return cost;
}

void EpubChapterWriter::writeAll(
    const std::vector<Page>& pages, const LocalEpubParser::Progress& progress, const LocalEpubParser::Stop& stop)
{
    _pages = {};
    for (const Page& page : pages) {
        if (page.href.isEmpty()) {
            continue;
        }
        if (auto entry = EpubPackage::resolveFilePath(_archive, _opfFolder, page.href)) {
            _pages.add(*entry, page.linear);
        }
    }
    const size_t total = pages.size();
    for (size_t i = 0; i < total; ++i) {
        if (stop && *stop) {
            throw StateError(LocalEpubParser::stoppedMessage());
        }
        // The page's long loops (its declared entities, its conversion) read the stop as they go.
        TextWork work(stop.get());
        [[maybe_unused]] qint64 cost = 0;
        try {
            cost = writePage(pages[i], work);
        } catch (const TextWork::Stopped&) {
            throw StateError(LocalEpubParser::stoppedMessage());
        }
#ifdef __GLIBC__
        // What a large page took stays with the heap otherwise, for the rest of the program's life.
        if (cost >= kTrimAfterBytes) {
            malloc_trim(0);
        }
#endif
        if (progress) {
            progress(int(i) + 1, int(total));
        }
    }
}

} // namespace kestrine
