#include "features/books/data/epub_chapter_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/text/encoding.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/html_to_markdown_converter.h"
#include "features/books/data/local_chapter_file_service.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>

namespace kestrine {

Q_LOGGING_CATEGORY(lcEpubChapters, "kestrine.books.epub.chapters", QtWarningMsg)

namespace {

bool chapterIsRemoteSource(const QString& src)
{
    const QString lower = src.toLower();
    return lower.startsWith(QLatin1String("data:")) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

// The image entry a chapter's src names: the src joined to the chapter's folder and cleaned of "."
// and "..", then the usual candidates without and with that folder.
std::optional<QString> chapterFindImage(const EpubArchive& archive, const QString& chapterFolder, const QString& path)
{
    const QString joined
        = EpubPackage::normalizeZipSegment(chapterFolder.isEmpty() ? path : chapterFolder + QLatin1Char('/') + path);
    if (archive.contains(joined)) {
        return joined;
    }
    if (auto entry = EpubPackage::resolveFilePath(archive, QString(), path)) {
        return entry;
    }
    return EpubPackage::resolveFilePath(archive, chapterFolder, path);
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
            const QString decoded = text::percentDecode(path).value_or(path);
            const std::optional<QString> entry = chapterFindImage(archive, folder, decoded);
            if (!entry) {
                continue;
            }
            const QByteArray bytes = archive.read(*entry);
            const QString saved = LocalChapterFileService::saveChapterImageIn(
                epubFolder, materialId, bytes, LocalEpubParser::uniqueImageName(decoded));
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

// A page read ahead: its entry, its text and the parse already running; or what went wrong, kept
// until the page's turn so that the pages before it are written first.
struct EpubChapterWriter::Prepared {
    Page page;
    std::optional<QString> entry;
    QByteArray bytes;
    QString html;
    QFuture<std::shared_ptr<HtmlDocument>> document;
    std::exception_ptr error;
};

EpubChapterWriter::EpubChapterWriter(
    EpubArchive& archive, const EpubToc& toc, QString opfFolder, QString epubFolder, qint64 materialId)
    : _archive(archive)
    , _toc(toc)
    , _opfFolder(std::move(opfFolder))
    , _epubFolder(std::move(epubFolder))
    , _materialId(materialId)
{
}

EpubChapterWriter::Prepared EpubChapterWriter::prepare(const Page& page)
{
    Prepared prepared { page, std::nullopt, {}, {}, {}, {} };
    if (page.href.isEmpty()) {
        return prepared;
    }
    try {
        prepared.entry = EpubPackage::resolveFilePath(_archive, _opfFolder, page.href);
        if (!prepared.entry) {
            return prepared;
        }
        prepared.bytes = _archive.read(*prepared.entry);
        prepared.html = EpubPackage::decodeText(prepared.bytes);
        const QByteArray bytes = prepared.bytes;
        // A pool thread that waits for this runs it itself when no other thread has taken it yet.
        prepared.document
            = QtConcurrent::run([bytes] { return std::make_shared<HtmlDocument>(HtmlDocument::parseUtf8(bytes)); });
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
    const int position = int(chapters.size()) + 1;
    std::shared_ptr<HtmlDocument> document = prepared.document.result();
    // The rewritten document is converted as it stands, which is what parsing its serialised form
    // again would give. After a failed image step the chapter is taken as it was.
    const bool rewritten = chapterSaveImages(*document, _archive, *prepared.entry, _epubFolder, _materialId);
    if (!rewritten) {
        *document = HtmlDocument::parseUtf8(prepared.bytes);
    }
    QString title = EpubPackage::lookupTitle(_toc, prepared.page.href).value_or(QString());
    if (title.isEmpty()) {
        title = EpubPackage::extractTitleFromHtml(rewritten ? document->toHtml() : prepared.html);
    }
    if (title.isEmpty()) {
        title = prepared.page.fallbackTitle.value_or(QStringLiteral("第 %1 章").arg(position));
    }
    const QString markdown = HtmlToMarkdownConverter::convertDocument(*document);
    LocalChapterFileService::saveChapterFileIn(_epubFolder, _materialId, position, markdown);
    chapters.push_back({ position, title });
}

void EpubChapterWriter::writeAll(const std::vector<Page>& pages, const LocalEpubParser::Progress& progress)
{
    // A few pages are read ahead so that their parses run side by side while one page is written.
    constexpr size_t kReadAhead = 3;
    const size_t total = pages.size();
    std::deque<Prepared> ahead;
    size_t nextToPrepare = 0;
    for (size_t i = 0; i < total; ++i) {
        while (nextToPrepare < total && nextToPrepare <= i + kReadAhead) {
            ahead.push_back(prepare(pages[nextToPrepare++]));
        }
        Prepared current = std::move(ahead.front());
        ahead.pop_front();
        finish(current);
        if (progress) {
            progress(int(i) + 1, int(total));
        }
    }
}

} // namespace kestrine
