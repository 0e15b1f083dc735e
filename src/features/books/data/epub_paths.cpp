/*
 * Turns the hrefs of a book into names of archive entries. hrefPath cuts and decodes the href,
 * packageJoin joins it to a folder and cleans it, and resolveHref is the two in a row, without
 * asking whether the entry exists. resolveFilePath does ask the archive, trying several folders in
 * a fixed order.
 */
#include "features/books/data/epub_paths.h"

#include "core/text/encoding.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_text_search.h"

namespace kestrine {

namespace {

// A decoded path (hrefPath) joined to `folder` unless it starts at the root, cleaned of "." and "..";
// none for no path ("#part2" names no file), when a ".." climbs above the root or nothing is left.
std::optional<QString> packageJoin(const QString& folder, const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // A stack of the names kept so far: folder "OEBPS/text" with "../images/a.png" drops "text"
    // and leaves "OEBPS/images/a.png". Empty parts are skipped, so "a//b" becomes "a/b".
    QStringList kept;
    const auto take = [&kept](const QString& names) {
        for (const QString& name : names.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (name == QLatin1String("..")) {
                if (kept.isEmpty()) {
                    return false;
                }
                kept.removeLast();
            } else if (name != QLatin1String(".")) {
                kept.append(name);
            }
        }
        return true;
    };
    // The folder has to be taken before the path, so that a ".." in the path has names to remove.
    if ((!path.startsWith(QLatin1Char('/')) && !take(folder)) || !take(path) || kept.isEmpty()) {
        return std::nullopt;
    }
    return kept.join(QLatin1Char('/'));
}

} // namespace

std::optional<QString> EpubPaths::hrefPath(const QString& href)
{
    // Cutting and turning the slashes come before decoding, so an escaped "%23" or "%5C" stays a
    // character of the name.
    QString path = cutAt(href, QLatin1Char('#'));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.contains(QLatin1Char('%'))) {
        return path;
    }
    // Name by name: an escaped "/" must not become a folder, and one name's stray "%" leaves the
    // others decoded.
    QStringList names = path.split(QLatin1Char('/'));
    for (QString& name : names) {
        std::optional<QString> decoded = text::percentDecode(name);
        if (!decoded) {
            continue;
        }
        if (decoded->contains(QLatin1Char('/'))) {
            return std::nullopt;
        }
        name = *std::move(decoded);
    }
    return names.join(QLatin1Char('/'));
}

std::optional<QString> EpubPaths::resolveHref(const QString& folder, const QString& href)
{
    const std::optional<QString> path = hrefPath(href);
    return path ? packageJoin(folder, *path) : std::nullopt;
}

std::optional<QString> EpubPaths::resolveFilePath(const EpubArchive& archive, const QString& base, const QString& href)
{
    // The root comes first, so an entry there wins over one of the same name in `base`.
    QStringList folders { QString() };
    if (!base.isEmpty()) {
        folders.append(base);
    }
    folders << QStringLiteral("OEBPS") << QStringLiteral("OEBPS/text") << QStringLiteral("Text");
    if (const std::optional<QString> path = hrefPath(href)) {
        for (const QString& folder : folders) {
            if (std::optional<QString> candidate = packageJoin(folder, *path);
                candidate && archive.contains(*candidate)) {
                return candidate;
            }
        }
    }
    // These candidates are neither decoded nor cleaned. They also run when hrefPath gave none:
    // "a%2Fb.xhtml" can still match an entry with exactly that name.
    const QString written = cutAt(href, QLatin1Char('#'));
    for (const QString& folder : folders) {
        QString candidate = folder.isEmpty() ? written : folder + QLatin1Char('/') + written;
        if (archive.contains(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString EpubPaths::cutAt(const QString& text, QChar at)
{
    const qsizetype index = text.indexOf(at);
    return index < 0 ? text : text.left(index);
}

QString EpubPaths::baseNameWithoutExtension(const QString& path)
{
    const QString name = EpubTextSearch::lastSegment(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "book.v2.epub" gives "book.v2", and ".epub" stays whole because its dot is at 0.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace kestrine
