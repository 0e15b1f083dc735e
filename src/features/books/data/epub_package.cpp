/*
 * Finds an EPUB's package document, reads it as text and pulls the metadata, manifest, spine and
 * cover item out of it with regular expressions. findOpfPath gives the entry and readText its
 * decoded text; the extracting functions then work on that string alone and hold no state between
 * calls. manifestItems serves both extractManifest, which keys the items by id, and
 * chooseCoverItem, which needs their media types. A section or tag that does not match gives an
 * empty list or no value, whereas a text that cannot be read throws.
 */
#include "features/books/data/epub_package.h"

#include "core/errors/app_failure.h"
#include "core/text/ecma_regex.h"
#include "core/text/text_util.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/epub_text_search.h"
#include "features/books/data/epub_titles.h"
#include "features/books/data/epub_working_memory.h"

#include <stdexcept>

namespace kestrine {

QString EpubPackage::readText(EpubArchive& archive, const QString& name)
{
    // The cap is applied while reading, so an oversized text is refused before it is decoded or
    // searched.
    std::optional<QByteArray> bytes = archive.readAtMost(name, EpubWorkingMemory::textCap(archive.limits()));
    if (!bytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(archive.limits()));
    }
    std::optional<QString> text = EpubEncodings::decodeDeclared(*bytes);
    if (!text) {
        throw std::runtime_error("not text in its declared encoding");
    }
    return *std::move(text);
}

std::optional<QString> EpubPackage::findOpfPath(EpubArchive& archive)
{
    const QString container = QStringLiteral("META-INF/container.xml");
    // Only a container without a full-path leads on to the scan below; one that readText cannot
    // read throws from here. The path is returned as written, without checking that the archive
    // holds it.
    if (archive.contains(container)) {
        const QString text = readText(archive, container);
        if (auto path = EpubTextSearch::firstGroup(text, EpubTextSearch::regex(R"re(full-path="([^"]+)")re", false))) {
            return path;
        }
    }
    for (const QString& name : archive.names()) {
        if (name.endsWith(QLatin1String(".opf"))) {
            return name;
        }
    }
    return std::nullopt;
}

QString EpubPackage::folderOf(const QString& path)
{
    // "OEBPS/content.opf" gives "OEBPS", and "content.opf" gives "", which the path functions take
    // as the root.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

std::optional<QString> EpubPackage::extractMetaFromOpf(const QString& opf, const QString& tag)
{
    // The tag goes into the expression as written, as the import always did.
    const QRegularExpression re
        = text::ecmaRegex(QLatin1Char('<') + tag + QLatin1String("[^>]*>([^<]*)</") + tag + QLatin1Char('>'), true);
    // The text may hold no "<", so an element with child tags does not match. Entities are decoded
    // before the trim, so white space they stand for at the ends goes too.
    if (auto value = EpubTextSearch::firstGroup(opf, re)) {
        return text::trim(EpubTitles::decodeEntities(*value));
    }
    return std::nullopt;
}

QString EpubPackage::extractTitleFromFileName(const QString& path)
{
    const QString base = EpubPaths::baseNameWithoutExtension(path);
    return base.isEmpty() ? QStringLiteral("未命名书籍") : base;
}

std::vector<EpubManifestItem> EpubPackage::manifestItems(const QString& opf, bool requireMediaType)
{
    std::vector<EpubManifestItem> items;
    // The section is cut out first because the item expression below would also match the spine's
    // itemref tags, which begin with the same letters.
    const std::optional<QString> manifest
        = EpubTextSearch::firstGroup(opf, EpubTextSearch::regex(R"re(<manifest[^>]*>([\s\S]*?)</manifest>)re", true));
    if (!manifest) {
        return items;
    }
    const QRegularExpression& itemTag = EpubTextSearch::regex(R"re(<item[^>]+>)re", true);
    const QRegularExpression& idRe = EpubTextSearch::regex(R"re(id="([^"]+)")re", false);
    const QRegularExpression& hrefRe = EpubTextSearch::regex(R"re(href="([^"]+)")re", false);
    const QRegularExpression& typeRe = EpubTextSearch::regex(R"re(media-type="([^"]+)")re", false);
    const QRegularExpression& propertiesRe = EpubTextSearch::regex(R"re(properties="([^"]+)")re", false);
    for (auto it = itemTag.globalMatch(*manifest); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const std::optional<QString> id = EpubTextSearch::firstGroup(tag, idRe);
        const std::optional<QString> href = EpubTextSearch::firstGroup(tag, hrefRe);
        const std::optional<QString> type = EpubTextSearch::firstGroup(tag, typeRe);
        // Without an id the spine cannot refer to the item, and without an href it names no file,
        // so either one missing drops it.
        if (!id || !href || (requireMediaType && !type)) {
            continue;
        }
        items.push_back({ *id, *href, type.value_or(QString()),
            EpubTextSearch::firstGroup(tag, propertiesRe).value_or(QString()) });
    }
    return items;
}

EpubManifest EpubPackage::extractManifest(const QString& opf)
{
    EpubManifest manifest;
    for (EpubManifestItem& item : manifestItems(opf, false)) {
        // The id is copied first: set takes its key by reference, and moving the item into the
        // value parameter would empty the string that key refers to.
        const QString id = item.id;
        manifest.set(id, std::move(item));
    }
    return manifest;
}

std::vector<EpubSpineItem> EpubPackage::extractSpineItems(const QString& opf)
{
    std::vector<EpubSpineItem> items;
    const std::optional<QString> spine
        = EpubTextSearch::firstGroup(opf, EpubTextSearch::regex(R"re(<spine[^>]*>([\s\S]*?)</spine>)re", true));
    if (!spine) {
        return items;
    }
    const QRegularExpression& idrefRe = EpubTextSearch::regex(R"re(idref="([^"]+)")re", false);
    // The white space before "linear" keeps an attribute whose name merely ends in it from
    // counting. Either quote and any case will do, so linear = 'NO' takes the page out; a missing
    // attribute leaves it in.
    const QRegularExpression& notLinear = EpubTextSearch::regex(R"re(\slinear\s*=\s*["']\s*no\s*["'])re", true);
    for (auto it = EpubTextSearch::regex(R"re(<itemref[^>]+>)re", true).globalMatch(*spine); it.hasNext();) {
        const QString tag = it.next().captured(0);
        // An itemref without an idref is dropped, while a repeated idref is kept each time, in
        // spine order.
        if (auto id = EpubTextSearch::firstGroup(tag, idrefRe)) {
            items.push_back({ *id, !notLinear.match(tag).hasMatch() });
        }
    }
    return items;
}

std::optional<EpubManifestItem> EpubPackage::chooseCoverItem(const QString& opf)
{
    // The name has to stand before the content within one tag; otherwise there is no id here and
    // the later choices decide.
    const std::optional<QString> coverId = EpubTextSearch::firstGroup(
        opf, EpubTextSearch::regex(R"re(<meta[^>]+name="cover"[^>]+content="([^"]+)")re", true));
    const std::vector<EpubManifestItem> items = manifestItems(opf, true);
    auto first = [&items](auto&& accept) -> std::optional<EpubManifestItem> {
        for (const EpubManifestItem& item : items) {
            if (accept(item)) {
                return item;
            }
        }
        return std::nullopt;
    };
    std::optional<EpubManifestItem> chosen;
    if (coverId) {
        // An id that matches no item with a media type leaves the choice empty, so the steps below
        // still run.
        chosen = first([&](const EpubManifestItem& item) { return item.id == *coverId; });
    }
    if (!chosen) {
        chosen = first(
            [](const EpubManifestItem& item) { return item.properties.contains(QLatin1String("cover-image")); });
    }
    if (!chosen) {
        // The media type is not looked at here, so the item may be a page, such as one with the id
        // "cover-page".
        chosen = first([](const EpubManifestItem& item) { return item.id.toLower().contains(QLatin1String("cover")); });
    }
    if (!chosen) {
        // "image/jpeg" is accepted and "image/svg+xml" is passed over; with no such item the
        // result is empty.
        chosen = first([](const EpubManifestItem& item) {
            return item.mediaType.contains(QLatin1String("image")) && !item.mediaType.contains(QLatin1String("svg"));
        });
    }
    return chosen;
}

} // namespace kestrine
