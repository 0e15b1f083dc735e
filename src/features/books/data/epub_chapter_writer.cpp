#include "features/books/data/epub_chapter_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_declared_entities.h"
#include "core/html/html_document.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_archive.h"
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

// What a page's parse and conversion make of it.
struct ChapterConverted {
    QString markdown;
    // The text of its first heading, for a page that has no other title.
    QString heading;
    // The pictures to save, in document order, that the markdown points at.
    std::vector<ChapterImage> images;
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

// Points the src of the images a chapter shows at their copies: the file a picture of the book was
// saved as already (`saved`, by entry), else a new name, one per entry however often the chapter
// shows it; nothing is written yet. The pictures to save are those with new names. Throws what
// looking them up throws.
std::vector<ChapterImage> chapterNameImages(const std::vector<HtmlNode*>& pictures, const EpubArchive& archive,
    const QString& entryName, const QString& epubFolder, qint64 materialId, const QHash<QString, QString>& saved)
{
    std::vector<ChapterImage> images;
    QHash<QString, QString> named;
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
        QString copy = saved.value(*entry, named.value(*entry));
        if (copy.isEmpty()) {
            copy = LocalChapterFileService::chapterImagePathIn(
                epubFolder, materialId, LocalEpubParser::uniqueImageName(*entry));
            named.insert(*entry, copy);
            images.push_back({ *entry, copy });
        }
        image->setAttribute(attribute, LocalEpubParser::encodeMdPath(copy));
    }
    return images;
}

// The writer passes over scripts and styles where they stand: a page may hold thousands side by side.
// Its pictures keep an address only when it names a copy saved in the book's picture folder, or a
// path inside the book; what it writes is held to its bound and to the import's working memory.
QString chapterMarkdown(
    const HtmlDocument& document, const QString& epubFolder, qint64 materialId, const EpubLimits& limits)
{
    const QString pictures = LocalEpubParser::encodeMdPath(
        LocalChapterFileService::chapterImagesPathIn(epubFolder, materialId) + QLatin1Char('/'));
    return BookPageConverter::convertDocument(document, pictures, EpubWorkingMemory::markdownCap(limits));
}

// Parses a page and converts it with its pictures renamed (the archive is only looked up). When
// naming its pictures fails, the page is converted as it was.
ChapterConverted chapterConvertPage(const QByteArray& html, const EpubArchive& archive, const QString& entryName,
    const QString& epubFolder, qint64 materialId, const QHash<QString, QString>& saved)
{
    ChapterConverted converted;
    HtmlDocument document = HtmlDocument::parseXhtml(html);
    const ChapterElements elements = chapterElements(document);
    if (elements.heading) {
        converted.heading = HtmlMarkdownWriter::oneLineText(*elements.heading);
    }
    try {
        converted.images = chapterNameImages(elements.pictures, archive, entryName, epubFolder, materialId, saved);
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpubChapters) << "chapter images left as they were:" << e.what();
        converted.images.clear();
        document = HtmlDocument::parseXhtml(html);
    }
    converted.markdown = chapterMarkdown(document, epubFolder, materialId, archive.limits());
    return converted;
}

// The same; a page the system has no memory left for fails as a page too large for the import's
// working memory, which ends the import (the chapters after it are not left out unsaid).
ChapterConverted chapterConvert(const QByteArray& html, const EpubArchive& archive, const QString& entryName,
    const QString& epubFolder, qint64 materialId, const QHash<QString, QString>& saved)
{
    try {
        return chapterConvertPage(html, archive, entryName, epubFolder, materialId, saved);
    } catch (const std::bad_alloc&) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(archive.limits()));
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
{
}

qint64 EpubChapterWriter::writePage(const Page& page)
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
    QString htmlTitle;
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
        if (std::optional<std::string> expanded
            = html_declared_entities::expand(std::string_view(text->utf8.constData(), size_t(text->utf8.size())))) {
            html = QByteArray(expanded->data(), qsizetype(expanded->size()));
            htmlTitle = EpubPackage::extractTitleFromHtml(QString::fromUtf8(html));
        } else {
            htmlTitle = EpubPackage::extractTitleFromHtml(text->text);
            html = std::move(text->utf8);
        }
    }
    const qint64 cost = EpubWorkingMemory::pageCost(html);
    if (cost > _workingBytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
    }
    const int position = int(chapters.size()) + 1;
    ChapterConverted converted = chapterConvert(html, _archive, *entry, _epubFolder, _materialId, _savedPictures);
    // After a failure to save its pictures the chapter is taken as it was (the pictures saved before
    // it stay).
    QString markdown = std::move(converted.markdown);
    try {
        if (!converted.images.empty()) {
            LocalChapterFileService::chapterImagesDirIn(_epubFolder, _materialId);
        }
        for (const ChapterImage& image : converted.images) {
            // Straight from the archive to the file: a picture never sits whole in memory.
            _archive.extractTo(image.entry, image.path);
            _savedPictures.insert(image.entry, image.path);
        }
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(_archive.limits()));
    } catch (const std::exception& e) {
        qCWarning(lcEpubChapters) << "chapter images left as they were:" << e.what();
        HtmlDocument document = HtmlDocument::parseXhtml(html);
        markdown = chapterMarkdown(document, _epubFolder, _materialId, _archive.limits());
    }
    QString title = tocTitle.value_or(QString());
    if (title.isEmpty()) {
        title = htmlTitle;
    }
    if (title.isEmpty()) {
        title = converted.heading;
    }
    if (title.isEmpty()) {
        title = page.fallbackTitle.value_or(QStringLiteral("第 %1 章").arg(position));
    }
    LocalChapterFileService::saveChapterFileIn(_epubFolder, _materialId, position, markdown);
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
        [[maybe_unused]] const qint64 cost = writePage(pages[i]);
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
