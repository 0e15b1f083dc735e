/*
 * Builds the map from archive paths to chapter titles and looks up a page's title in it.
 * extractToc finds the NCX or navigation entry through the OPF text, reads it and hands it to the
 * matching parser; both parsers store their entries through packageAddTocEntry. lookupTitle then
 * needs an EpubPages already holding the book's pages, because its fallback by file name depends
 * on which names are shared and which table paths are real pages.
 */
#include "features/books/data/epub_table_of_contents.h"

#include "core/text/text_util.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/epub_text_search.h"
#include "features/books/data/epub_titles.h"

#include <stdexcept>

namespace kestrine {

namespace {

// A table-of-contents href gets the OPF's folder in front unless it already has it.
QString packagePrefixed(const QString& folder, const QString& href)
{
    // Folder "OEBPS" and href "toc.ncx" give "OEBPS/toc.ncx".
    return folder.isEmpty() || href.startsWith(folder) ? href : folder + QLatin1Char('/') + href;
}

void packageAddTocEntry(EpubToc& toc, const QString& folder, const QString& href, const QString& label)
{
    // The key has no fragment, so "ch1.xhtml#s2" and "ch1.xhtml" are one entry. An empty label is
    // not added, which leaves the place to a later entry for the same file.
    const std::optional<QString> key = EpubPaths::resolveHref(folder, href);
    const QString value = text::trim(EpubTitles::decodeEntities(label));
    if (key && !value.isEmpty()) {
        toc.add(*key, value);
    }
}

} // namespace

EpubToc EpubTableOfContents::extractToc(
    EpubArchive& archive, const QString& opfPath, const QString& opf, std::optional<QString>* unreadable)
{
    const QString folder = EpubPackage::folderOf(opfPath);
    // The links are resolved against the folder of the table's own file, which need not be the
    // OPF's.
    const auto read = [&](const QString& entry, EpubToc (*parse)(const QString&, const QString&)) -> EpubToc {
        QString text;
        try {
            text = EpubPackage::readText(archive, entry);
        } catch (const std::runtime_error&) {
            if (!unreadable) {
                throw;
            }
            *unreadable = entry;
            // The empty table is the final answer: after an unreadable NCX the navigation document
            // is not tried.
            return {};
        }
        return parse(text, EpubPackage::folderOf(entry));
    };
    // The mark "ncx" may stand in any attribute, such as the id or the media type, but has to come
    // before the href in the tag.
    const QRegularExpression& ncxItem
        = EpubTextSearch::regex(R"re(<item[^>]+(?:ncx|application/x-dtbncx\+xml)[^>]+href="([^"]+)")re", true);
    // An href that leads to no entry falls through to the navigation document; an NCX that is read
    // but holds no entries does not.
    if (auto href = EpubTextSearch::firstGroup(opf, ncxItem)) {
        if (auto entry = EpubPaths::resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return read(*entry, &parseNcxToc);
        }
    }
    if (auto href
        = EpubTextSearch::firstGroup(opf, EpubTextSearch::regex(R"re(<item[^>]+(?:nav)[^>]+href="([^"]+)")re", true))) {
        if (auto entry = EpubPaths::resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return read(*entry, &parseNavToc);
        }
    }
    return {};
}

EpubToc EpubTableOfContents::parseNcxToc(const QString& ncx, const QString& folder)
{
    // Each match runs from a navPoint over its first label to the first content tag after it and
    // the next starts behind that tag, so nested navPoints are read in document order.
    const QRegularExpression& navPoint = EpubTextSearch::regex(
        R"re(<navPoint[^>]*>[\s\S]*?<text>([^<]*)</text>[\s\S]*?<content src="([^"]*)"[^>]*>)re", true);
    EpubToc toc;
    for (auto it = navPoint.globalMatch(ncx); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Group 1 is the label and group 2 the address, the reverse of the navigation document's
        // groups.
        packageAddTocEntry(toc, folder, match.captured(2), match.captured(1));
    }
    return toc;
}

EpubToc EpubTableOfContents::parseNavToc(const QString& nav, const QString& folder)
{
    // Takes the links of the whole document, not of one list in it; since the first label of a
    // file stays, document order decides.
    const QRegularExpression& link = EpubTextSearch::regex(R"re(<a[^>]+href="([^"]+)"[^>]*>([\s\S]*?)</a>)re", true);
    EpubToc toc;
    for (auto it = link.globalMatch(nav); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Tags are stripped before packageAddTocEntry decodes the entities, so a "&lt;" in a label
        // is not taken for the start of a tag.
        packageAddTocEntry(toc, folder, match.captured(1), EpubTitles::stripHtmlTags(match.captured(2)));
    }
    return toc;
}

EpubPages::EpubPages(std::initializer_list<QString> entries)
{
    for (const QString& entry : entries) {
        add(entry, true);
    }
}

void EpubPages::add(const QString& entry, bool linear)
{
    const QString name = EpubTextSearch::lastSegment(entry);
    const auto found = _linear.find(entry);
    // Both counts are of distinct entries: a new entry raises _named once, and _namedLinear rises
    // only when the entry first becomes linear. Adding "a/x.xhtml" as not linear and then twice as
    // linear leaves both at 1.
    if (found == _linear.end()) {
        _linear.insert(entry, linear);
        ++_named[name];
        _namedLinear[name] += linear ? 1 : 0;
    } else if (linear && !*found) {
        *found = true;
        ++_namedLinear[name];
    }
}

bool EpubPages::ownsFileName(const QString& entry) const
{
    const QString name = EpubTextSearch::lastSegment(entry);
    if (_named.value(name) <= 1) {
        return true;
    }
    // With "en/ch1.xhtml" linear and "notes/ch1.xhtml" not, only the first owns "ch1.xhtml". If
    // both are linear, neither does.
    return _linear.value(entry) && _namedLinear.value(name) == 1;
}

std::optional<QString> EpubTableOfContents::lookupTitle(
    const EpubToc& toc, const QString& entry, const EpubPages& pages)
{
    if (const QString* title = toc.find(entry)) {
        return *title;
    }
    if (!pages.ownsFileName(entry)) {
        return std::nullopt;
    }
    const QString name = EpubTextSearch::lastSegment(entry);
    for (const auto& [key, title] : toc.entries()) {
        // A key that is itself a page belongs to that page and is passed over. The key
        // "text/ch1.xhtml", which is no page, can title "OEBPS/ch1.xhtml".
        if (!pages.contains(key) && EpubTextSearch::lastSegment(key) == name) {
            return title;
        }
    }
    return std::nullopt;
}

} // namespace kestrine
