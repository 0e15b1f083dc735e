#include "features/books/data/epub_chapter_writer.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/epub_table_of_contents.h"
#include "features/books/data/epub_titles.h"

#include "core/errors/app_failure.h"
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
        } else if (!found.title && EpubTitles::isPageTitle(node)) {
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

// Converts the page, parsed once, with its pictures copied and their copies' addresses. The
// writer passes over scripts and styles where they stand: a page may hold thousands side by side.
// What it writes is held to its bound and to the import's working memory. A page the system has no
// memory left for fails as a page too large for the import's working memory, which ends the import
// (the chapters after it are not left out unsaid).
ChapterConverted chapterConvert(const HtmlDocument& document, EpubPictures& pictures, const QString& entryName,
    const EpubLimits& limits, TextWork& work)
{
    try {
        const ChapterElements elements = chapterElements(document);
        ChapterConverted converted;
        if (elements.title) {
            converted.title = EpubTitles::titleText(*elements.title);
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

qint64 EpubChapterWriter::writePage(const Page& page, const QString& entry, TextWork& work)
{
    if (_taken.contains(entry)) {
        return 0;
    }
    _taken.insert(entry);
    const std::optional<QString> tocTitle = EpubTableOfContents::lookupTitle(_toc, entry, _pages);
    const auto pageName = [&] { return tocTitle.value_or(EpubPaths::hrefPath(page.href).value_or(page.href)); };
    const auto leaveOut = [&] { unreadable.append(pageName()); };
    const auto tooLarge = [this] { return ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits())); };
    // A page is inflated at most to what the working memory can parse; one that does not fit cannot
    // be imported.
    std::optional<QByteArray> bytes;
    try {
        bytes = _archive.readAtMost(entry, _workingBytes / EpubWorkingMemory::kPageCostPerByte);
    } catch (const std::runtime_error& e) {
        // A damaged entry: this page is lost, the others are not.
        qCWarning(lcEpubChapters) << "chapter not inflated:" << e.what();
        qCWarning(lcEpubChapters) << "chapter left out: its text cannot be read";
        leaveOut();
        return 0;
    }
    if (!bytes) {
        throw tooLarge();
    }
    // Its text form is weighed before it is made: the bytes and what decoding makes of them alive
    // side by side.
    if (EpubWorkingMemory::decodeCost(bytes->size()) > _workingBytes) {
        throw tooLarge();
    }
    // A byte that is no text in the page's encoding is read as U+FFFD, as a reading system shows it,
    // and the rest of the page stays.
    std::optional<EpubPageText> text = EpubEncodings::decodePage(*std::move(bytes));
    if (!text) {
        qCWarning(lcEpubChapters) << "chapter left out: its text cannot be read";
        leaveOut();
        return 0;
    }
    if (text->replaced) {
        qCWarning(lcEpubChapters) << "chapter kept with characters it could not read";
        partlyUnreadable.append(pageName());
    }
    // The entities the page declares are expanded once, before the parse: what they hold is part
    // of the page (within html_declared_entities' bounds), and of its title.
    std::optional<BookPageConverter::Read> read;
    try {
        read = BookPageConverter::readPage(std::move(text->utf8), &work, _workingBytes);
    } catch (const std::bad_alloc&) {
        throw tooLarge();
    }
    if (!read) {
        throw tooLarge();
    }
    const int position = int(chapters.size()) + 1;
    ChapterConverted converted = chapterConvert(read->document, _pictures, entry, _archive.limits(), work);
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
    return read->cost;
}

void EpubChapterWriter::writeAll(const std::vector<Page>& pages, const BookImportControl& control)
{
    // Each page's path in the archive, found once.
    std::vector<std::optional<QString>> entries;
    entries.reserve(pages.size());
    _pages = {};
    for (const Page& page : pages) {
        entries.push_back(
            page.href.isEmpty() ? std::nullopt : EpubPaths::resolveFilePath(_archive, _opfFolder, page.href));
        if (entries.back()) {
            _pages.add(*entries.back(), page.linear);
        }
    }
    const size_t total = pages.size();
    for (size_t i = 0; i < total; ++i) {
        control.check();
        // The page's long loops (its declared entities, its conversion) read the stop as they go.
        TextWork work(control.stopFlag());
        [[maybe_unused]] qint64 cost = 0;
        try {
            if (entries[i]) {
                cost = writePage(pages[i], *entries[i], work);
            }
        } catch (const TextWork::Stopped&) {
            throw StateError(BookImportControl::stoppedMessage());
        }
#ifdef __GLIBC__
        // What a large page took stays with the heap otherwise, for the rest of the program's life.
        if (cost >= kTrimAfterBytes) {
            malloc_trim(0);
        }
#endif
        control.report(int(i) + 1, int(total));
    }
}

} // namespace kestrine
