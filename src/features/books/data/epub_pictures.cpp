/*
 * Copies the pictures of a book page out of the archive and tells the page's converter which
 * address to write for each. For each picture node, copy takes the address, finds its entry,
 * extracts it unless an earlier page did, and maps the address as written to the encoded path of
 * the copy. The table of copies lives as long as the object, so one object has to serve all pages
 * of one book for its pictures to be shared. Only the name counter is shared between objects, and
 * it is atomic.
 */
#include "features/books/data/epub_pictures.h"

#include "core/errors/app_failure.h"
#include "core/html/html_node.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/text/encoding.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/local_chapter_file_service.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>

namespace kestrine {

Q_LOGGING_CATEGORY(lcEpubPictures, "kestrine.books.epub.pictures", QtWarningMsg)

namespace {

// Makes picture names unique within the run, across imports on any thread.
std::atomic<int> g_epubPictureCounter { 0 };

bool picturesIsRemoteSource(const QString& src)
{
    const QString lower = src.toLower();
    return lower.startsWith(QLatin1String("data:")) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

// The entry a page's src names: the src resolved against the page's folder, then the usual
// candidates.
std::optional<QString> picturesFindEntry(const EpubArchive& archive, const QString& pageFolder, const QString& src)
{
    // The page's own folder is asked first because resolveFilePath begins at the root: for a page
    // in "OEBPS/text", the src "a.png" would otherwise find a root "a.png" before
    // "OEBPS/text/a.png".
    if (std::optional<QString> entry = EpubPaths::resolveHref(pageFolder, src); entry && archive.contains(*entry)) {
        return entry;
    }
    return EpubPaths::resolveFilePath(archive, pageFolder, src);
}

} // namespace

// The archive is held by reference and must outlive this object.
EpubPictures::EpubPictures(EpubArchive& archive, QString epubFolder, qint64 materialId)
    : _archive(archive)
    , _epubFolder(std::move(epubFolder))
    , _materialId(materialId)
{
}

EpubPictures::Names EpubPictures::copy(const std::vector<const HtmlNode*>& pictures, const QString& pageEntry)
{
    Names names;
    const QString folder = EpubPackage::folderOf(pageEntry);
    QSet<QString> tried;
    bool folderMade = false;
    for (const HtmlNode* picture : pictures) {
        const QString attribute = HtmlMarkdownWriter::pictureAttribute(*picture);
        if (attribute.isEmpty()) {
            continue;
        }
        // The page's names are its addresses as written; the picture is found as a browser reads the
        // address, without the white space around it and the line breaks in it.
        const QString src = picture->attributeOr(attribute);
        // Compared as written, since this string is the key in the names: "a.png" and " a.png" are
        // looked up separately but can end at the same copy.
        if (src.isEmpty() || tried.contains(src)) {
            continue;
        }
        tried.insert(src);
        const QString address = HtmlMarkdownWriter::attributeAddress(src);
        if (picturesIsRemoteSource(address)) {
            continue;
        }
        // The query goes as well as the fragment, so "a.png?v=2#x" looks for "a.png". An escaped
        // "%3F" is still escaped here and stays in the name.
        const QString path = EpubPaths::cutAt(EpubPaths::cutAt(address, QLatin1Char('#')), QLatin1Char('?'));
        if (path.isEmpty()) {
            continue;
        }
        QString copy;
        try {
            const std::optional<QString> entry = picturesFindEntry(_archive, folder, path);
            if (!entry) {
                continue;
            }
            // An empty string means that the entry has not been copied yet.
            copy = _copies.value(*entry);
            if (copy.isEmpty()) {
                // Asked for only when a picture has to be written, and once a page. The flag is
                // set after the call, so if it throws, the next picture tries again.
                if (!folderMade) {
                    LocalChapterFileService::chapterImagesDirIn(_epubFolder, _materialId);
                    folderMade = true;
                }
                const QString target
                    = LocalChapterFileService::chapterImagePathIn(_epubFolder, _materialId, uniqueImageName(*entry));
                // Straight from the archive to the file: a picture never sits whole in memory.
                _archive.extractTo(*entry, target);
                // Recorded only after the extraction returned, so a failed picture is never handed
                // to a later page as copied; that page tries it anew.
                _copies.insert(*entry, target);
                copy = target;
            }
        } catch (const ArgumentError&) {
            throw;
        } catch (const std::bad_alloc&) {
            // Has to stand before the general catch: std::bad_alloc is a std::exception and would
            // be logged and skipped there.
            throw;
        } catch (const std::exception& e) {
            // Its chapter keeps the page's own address for it; the page's other pictures are copied.
            qCWarning(lcEpubPictures) << "picture not copied:" << e.what();
            continue;
        }
        names.insert(src, encodeMdPath(copy));
    }
    return names;
}

QString EpubPictures::uniqueImageName(const QString& imagePath)
{
    QString path = imagePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = EpubPaths::cutAt(path, QLatin1Char('#')).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "images/Fig.1.PNG" gives ".png"; a name without a dot, or with only a leading one, gives ""
    // and so ends in ".img".
    const QString extension = dot > 0 ? name.mid(dot).toLower() : QString();
    static const QStringList known { QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
        QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".bmp"), QStringLiteral(".svg") };
    // The counter tells apart names made in the same microsecond, and the time tells apart runs,
    // as the counter starts again with each.
    const int counter = ++g_epubPictureCounter;
    const qint64 micros
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    return QStringLiteral("%1_%2%3").arg(micros).arg(counter).arg(
        known.contains(extension) ? extension : QStringLiteral(".img"));
}

QString EpubPictures::encodeMdPath(const QString& path)
{
    // The encoder escapes "%" too, so a literal "%2F" in a file name has become "%252F" and is not
    // turned into a slash here.
    return text::encodeUriComponent(path).replace(QLatin1String("%2F"), QLatin1String("/"));
}

} // namespace kestrine
