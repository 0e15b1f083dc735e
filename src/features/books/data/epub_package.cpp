#include "features/books/data/epub_package.h"

#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/html_references.h"
#include "core/text/ecma_regex.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "core/text/web_charset.h"
#include "core/text/web_encodings.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_working_memory.h"

#include <stdexcept>

namespace kestrine {

namespace {

// The expressions are compiled once per thread: imports run on worker threads.
const QRegularExpression& packageRegex(const char* pattern, bool ignoreCase)
{
    thread_local QHash<const char*, QRegularExpression> cache;
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        found = cache.insert(pattern, text::ecmaRegex(QString::fromLatin1(pattern), ignoreCase));
    }
    return *found;
}

std::optional<QString> packageFirstGroup(const QString& text, const QRegularExpression& re, int group = 1)
{
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(group);
}

QString packageLastSegment(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A table-of-contents href gets the OPF's folder in front unless it already has it.
QString packagePrefixed(const QString& folder, const QString& href)
{
    return folder.isEmpty() || href.startsWith(folder) ? href : folder + QLatin1Char('/') + href;
}

void packageAddTocEntry(EpubToc& toc, const QString& folder, const QString& href, const QString& label)
{
    const std::optional<QString> key = EpubPackage::resolveHref(folder, href);
    const QString value = text::trim(EpubPackage::decodeEntities(label));
    if (key && !value.isEmpty()) {
        toc.add(*key, value);
    }
}

// A decoded path (hrefPath) joined to `folder` unless it starts at the root, cleaned of "." and "..";
// none for no path ("#part2" names no file), when a ".." climbs above the root or nothing is left.
std::optional<QString> packageJoin(const QString& folder, const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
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
    if ((!path.startsWith(QLatin1Char('/')) && !take(folder)) || !take(path) || kept.isEmpty()) {
        return std::nullopt;
    }
    return kept.join(QLatin1Char('/'));
}

// How a text of the book is read (decodeDeclared): as UTF-8, UTF-32 after its byte order mark, an
// encoding of the web's table from `skip` on, or not at all.
struct PackageReading {
    enum class Kind { Utf8, Utf32Le, Utf32Be, Web, Unreadable };
    Kind kind = Kind::Utf8;
    text::WebEncoding web = text::WebEncoding::Utf8;
    qsizetype skip = 0;
};

PackageReading packageReadingOf(const QByteArray& bytes)
{
    using Kind = PackageReading::Kind;
    // Byte order marks, the longer UTF-32 ones first.
    const auto starts = [&bytes](std::initializer_list<unsigned char> prefix) {
        if (bytes.size() < qsizetype(prefix.size())) {
            return false;
        }
        qsizetype i = 0;
        for (const unsigned char byte : prefix) {
            if (static_cast<unsigned char>(bytes.at(i++)) != byte) {
                return false;
            }
        }
        return true;
    };
    if (starts({ 0xEF, 0xBB, 0xBF })) {
        return { Kind::Utf8 };
    }
    if (starts({ 0xFF, 0xFE, 0x00, 0x00 })) {
        return { Kind::Utf32Le };
    }
    if (starts({ 0x00, 0x00, 0xFE, 0xFF })) {
        return { Kind::Utf32Be };
    }
    if (starts({ 0xFF, 0xFE })) {
        return { Kind::Web, text::WebEncoding::Utf16Le, 2 };
    }
    if (starts({ 0xFE, 0xFF })) {
        return { Kind::Web, text::WebEncoding::Utf16Be, 2 };
    }
    // A page begins with markup or white space, which UTF-16 writes with one zero byte; no text in an
    // ASCII-based encoding holds a zero byte.
    if (bytes.size() >= 2) {
        const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
        if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0) {
            return { Kind::Web, text::WebEncoding::Utf16Le, 0 };
        }
        if (byte(0) == 0 && byte(1) != 0 && byte(1) < 0x80) {
            return { Kind::Web, text::WebEncoding::Utf16Be, 0 };
        }
    }
    // The XML declaration comes first and is short; its encoding label is ASCII. A label means what
    // it means to a browser (text::webEncodingForLabel).
    constexpr qsizetype kDeclarationBytes = 512;
    std::optional<text::WebEncoding> declared;
    if (bytes.startsWith("<?xml")) {
        const QByteArray head = bytes.left(kDeclarationBytes);
        const qsizetype end = head.indexOf("?>");
        const QRegularExpressionMatch match
            = packageRegex(R"re(\sencoding\s*=\s*(?:"([^"]{0,64})"|'([^']{0,64})'))re", false)
                  .match(QString::fromLatin1(head.left(end < 0 ? head.size() : end)));
        if (match.hasMatch()) {
            declared = text::webEncodingForLabel((match.captured(1) + match.captured(2)).toLatin1());
        }
    }
    // A page that names no encoding there may name one in a meta element, as producers of HTML
    // pages wrote it: the page is read in it, as the producer meant and a browser reads it (a UTF-16
    // label there is UTF-8, text::metaCharset).
    if (!declared) {
        if (const std::optional<text::WebCharset> meta = text::metaCharset(bytes)) {
            declared = meta->encoding;
        }
    }
    switch (declared.value_or(text::WebEncoding::Utf8)) {
    // A UTF-16 label in a declaration read as ASCII contradicts the bytes, which are then taken as
    // the UTF-8 they look like; so is a page that names no encoding.
    case text::WebEncoding::Utf8:
    case text::WebEncoding::Utf16Be:
    case text::WebEncoding::Utf16Le:
        return { Kind::Utf8 };
    // Shown by a browser as one replacement character: nothing of the page can be read.
    case text::WebEncoding::Replacement:
        return { Kind::Unreadable };
    default:
        return { Kind::Web, *declared, 0 };
    }
}

// UTF-32 after its byte order mark (dropped): a unit that is no character (past U+10FFFF, or a
// surrogate) and bytes left over at the end are each one U+FFFD, and `bad` tells whether any were.
QString packageUtf32(const QByteArray& bytes, bool bigEndian, bool& bad)
{
    QString text;
    text.reserve(bytes.size() / 4);
    bad = bytes.size() % 4 != 0;
    for (qsizetype at = 4; at + 4 <= bytes.size(); at += 4) {
        char32_t point = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes.at(at + (bigEndian ? i : 3 - i)));
            point = point << 8 | byte;
        }
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            text.append(QChar::ReplacementCharacter);
            bad = true;
        } else if (point >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(point))).append(QChar(QChar::lowSurrogate(point)));
        } else {
            text.append(QChar(char16_t(point)));
        }
    }
    if (bytes.size() % 4 != 0) {
        text.append(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace

QString EpubPackage::readText(EpubArchive& archive, const QString& name)
{
    std::optional<QByteArray> bytes = archive.readAtMost(name, EpubWorkingMemory::textCap(archive.limits()));
    if (!bytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(archive.limits()));
    }
    std::optional<QString> text = decodeDeclared(*bytes);
    if (!text) {
        throw std::runtime_error("not text in its declared encoding");
    }
    return *std::move(text);
}

std::optional<QString> EpubPackage::findOpfPath(EpubArchive& archive)
{
    const QString container = QStringLiteral("META-INF/container.xml");
    if (archive.contains(container)) {
        const QString text = readText(archive, container);
        if (auto path = packageFirstGroup(text, packageRegex(R"re(full-path="([^"]+)")re", false))) {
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
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

std::optional<QString> EpubPackage::extractMetaFromOpf(const QString& opf, const QString& tag)
{
    // The tag goes into the expression as written, as the import always did.
    const QRegularExpression re
        = text::ecmaRegex(QLatin1Char('<') + tag + QLatin1String("[^>]*>([^<]*)</") + tag + QLatin1Char('>'), true);
    if (auto value = packageFirstGroup(opf, re)) {
        return text::trim(decodeEntities(*value));
    }
    return std::nullopt;
}

QString EpubPackage::extractTitleFromFileName(const QString& path)
{
    const QString base = baseNameWithoutExtension(path);
    return base.isEmpty() ? QStringLiteral("未命名书籍") : base;
}

std::vector<EpubManifestItem> EpubPackage::manifestItems(const QString& opf, bool requireMediaType)
{
    std::vector<EpubManifestItem> items;
    const std::optional<QString> manifest
        = packageFirstGroup(opf, packageRegex(R"re(<manifest[^>]*>([\s\S]*?)</manifest>)re", true));
    if (!manifest) {
        return items;
    }
    const QRegularExpression& itemTag = packageRegex(R"re(<item[^>]+>)re", true);
    const QRegularExpression& idRe = packageRegex(R"re(id="([^"]+)")re", false);
    const QRegularExpression& hrefRe = packageRegex(R"re(href="([^"]+)")re", false);
    const QRegularExpression& typeRe = packageRegex(R"re(media-type="([^"]+)")re", false);
    const QRegularExpression& propertiesRe = packageRegex(R"re(properties="([^"]+)")re", false);
    for (auto it = itemTag.globalMatch(*manifest); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const std::optional<QString> id = packageFirstGroup(tag, idRe);
        const std::optional<QString> href = packageFirstGroup(tag, hrefRe);
        const std::optional<QString> type = packageFirstGroup(tag, typeRe);
        if (!id || !href || (requireMediaType && !type)) {
            continue;
        }
        items.push_back(
            { *id, *href, type.value_or(QString()), packageFirstGroup(tag, propertiesRe).value_or(QString()) });
    }
    return items;
}

EpubManifest EpubPackage::extractManifest(const QString& opf)
{
    EpubManifest manifest;
    for (EpubManifestItem& item : manifestItems(opf, false)) {
        const QString id = item.id;
        manifest.set(id, std::move(item));
    }
    return manifest;
}

std::vector<EpubSpineItem> EpubPackage::extractSpineItems(const QString& opf)
{
    std::vector<EpubSpineItem> items;
    const std::optional<QString> spine
        = packageFirstGroup(opf, packageRegex(R"re(<spine[^>]*>([\s\S]*?)</spine>)re", true));
    if (!spine) {
        return items;
    }
    const QRegularExpression& idrefRe = packageRegex(R"re(idref="([^"]+)")re", false);
    const QRegularExpression& notLinear = packageRegex(R"re(\slinear\s*=\s*["']\s*no\s*["'])re", true);
    for (auto it = packageRegex(R"re(<itemref[^>]+>)re", true).globalMatch(*spine); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (auto id = packageFirstGroup(tag, idrefRe)) {
            items.push_back({ *id, !notLinear.match(tag).hasMatch() });
        }
    }
    return items;
}

std::optional<EpubManifestItem> EpubPackage::chooseCoverItem(const QString& opf)
{
    const std::optional<QString> coverId
        = packageFirstGroup(opf, packageRegex(R"re(<meta[^>]+name="cover"[^>]+content="([^"]+)")re", true));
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
        chosen = first([&](const EpubManifestItem& item) { return item.id == *coverId; });
    }
    if (!chosen) {
        chosen = first(
            [](const EpubManifestItem& item) { return item.properties.contains(QLatin1String("cover-image")); });
    }
    if (!chosen) {
        chosen = first([](const EpubManifestItem& item) { return item.id.toLower().contains(QLatin1String("cover")); });
    }
    if (!chosen) {
        chosen = first([](const EpubManifestItem& item) {
            return item.mediaType.contains(QLatin1String("image")) && !item.mediaType.contains(QLatin1String("svg"));
        });
    }
    return chosen;
}

EpubToc EpubPackage::extractToc(
    EpubArchive& archive, const QString& opfPath, const QString& opf, std::optional<QString>* unreadable)
{
    const QString folder = folderOf(opfPath);
    const auto read = [&](const QString& entry, EpubToc (*parse)(const QString&, const QString&)) -> EpubToc {
        QString text;
        try {
            text = readText(archive, entry);
        } catch (const std::runtime_error&) {
            if (!unreadable) {
                throw;
            }
            *unreadable = entry;
            return {};
        }
        return parse(text, folderOf(entry));
    };
    const QRegularExpression& ncxItem
        = packageRegex(R"re(<item[^>]+(?:ncx|application/x-dtbncx\+xml)[^>]+href="([^"]+)")re", true);
    if (auto href = packageFirstGroup(opf, ncxItem)) {
        if (auto entry = resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return read(*entry, &parseNcxToc);
        }
    }
    if (auto href = packageFirstGroup(opf, packageRegex(R"re(<item[^>]+(?:nav)[^>]+href="([^"]+)")re", true))) {
        if (auto entry = resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return read(*entry, &parseNavToc);
        }
    }
    return {};
}

EpubToc EpubPackage::parseNcxToc(const QString& ncx, const QString& folder)
{
    // Each match runs from a navPoint over its first label to the first content tag after it and
    // the next starts behind that tag, so nested navPoints are read in document order.
    const QRegularExpression& navPoint
        = packageRegex(R"re(<navPoint[^>]*>[\s\S]*?<text>([^<]*)</text>[\s\S]*?<content src="([^"]*)"[^>]*>)re", true);
    EpubToc toc;
    for (auto it = navPoint.globalMatch(ncx); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        packageAddTocEntry(toc, folder, match.captured(2), match.captured(1));
    }
    return toc;
}

EpubToc EpubPackage::parseNavToc(const QString& nav, const QString& folder)
{
    const QRegularExpression& link = packageRegex(R"re(<a[^>]+href="([^"]+)"[^>]*>([\s\S]*?)</a>)re", true);
    EpubToc toc;
    for (auto it = link.globalMatch(nav); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        packageAddTocEntry(toc, folder, match.captured(1), stripHtmlTags(match.captured(2)));
    }
    return toc;
}

std::optional<QString> EpubPackage::hrefPath(const QString& href)
{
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

std::optional<QString> EpubPackage::resolveHref(const QString& folder, const QString& href)
{
    const std::optional<QString> path = hrefPath(href);
    return path ? packageJoin(folder, *path) : std::nullopt;
}

std::optional<QString> EpubPackage::resolveFilePath(
    const EpubArchive& archive, const QString& base, const QString& href)
{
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
    const QString written = cutAt(href, QLatin1Char('#'));
    for (const QString& folder : folders) {
        QString candidate = folder.isEmpty() ? written : folder + QLatin1Char('/') + written;
        if (archive.contains(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

EpubPages::EpubPages(std::initializer_list<QString> entries)
{
    for (const QString& entry : entries) {
        add(entry, true);
    }
}

void EpubPages::add(const QString& entry, bool linear)
{
    const QString name = packageLastSegment(entry);
    const auto found = _linear.find(entry);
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
    const QString name = packageLastSegment(entry);
    if (_named.value(name) <= 1) {
        return true;
    }
    return _linear.value(entry) && _namedLinear.value(name) == 1;
}

std::optional<QString> EpubPackage::lookupTitle(const EpubToc& toc, const QString& entry, const EpubPages& pages)
{
    if (const QString* title = toc.find(entry)) {
        return *title;
    }
    if (!pages.ownsFileName(entry)) {
        return std::nullopt;
    }
    const QString name = packageLastSegment(entry);
    for (const auto& [key, title] : toc.entries()) {
        if (!pages.contains(key) && packageLastSegment(key) == name) {
            return title;
        }
    }
    return std::nullopt;
}

QString EpubPackage::titleText(const HtmlNode& title)
{
    return text::trim(title.textContent());
}

bool EpubPackage::isPageTitle(const HtmlNode& node)
{
    return node.is(u"title") && node.elementNamespace() == HtmlNode::Namespace::Html;
}

QString EpubPackage::stripHtmlTags(const QString& html)
{
    QString stripped = html;
    stripped.remove(packageRegex(R"re(<[^>]+>)re", false));
    return text::trim(stripped);
}

QString EpubPackage::decodeEntities(const QString& text)
{
    return html_references::decode(text, html_references::Place::Text);
}

std::optional<QString> EpubPackage::decodeDeclared(const QByteArray& bytes, bool* utf8, bool* replaced)
{
    if (utf8) {
        *utf8 = false;
    }
    if (replaced) {
        *replaced = false;
    }
    // What was no text in the encoding was written as U+FFFD: the text when replacing, else none.
    const auto settle = [replaced](std::optional<QString> text, bool bad) -> std::optional<QString> {
        if (!text || (bad && !replaced)) {
            return std::nullopt;
        }
        if (replaced) {
            *replaced = bad;
        }
        return text;
    };
    const PackageReading reading = packageReadingOf(bytes);
    switch (reading.kind) {
    case PackageReading::Kind::Utf8: {
        bool bad = false;
        QString text = text::decodeUtf8Replacing(bytes, &bad);
        // Read as UTF-8; and when replacing, only bytes with nothing replaced can be parsed as they are.
        if (utf8) {
            *utf8 = !(bad && replaced);
        }
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Utf32Le:
    case PackageReading::Kind::Utf32Be: {
        bool bad = false;
        QString text = packageUtf32(bytes, reading.kind == PackageReading::Kind::Utf32Be, bad);
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Web: {
        bool bad = false;
        std::optional<QString> text = text::decodeWeb(reading.web, QByteArrayView(bytes).sliced(reading.skip), &bad);
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Unreadable:
        break;
    }
    return std::nullopt;
}

std::optional<EpubPageText> EpubPackage::decodePage(QByteArray bytes)
{
    EpubPageText page;
    if (packageReadingOf(bytes).kind == PackageReading::Kind::Utf8) {
        // Most pages are UTF-8 already: checked where they lie and parsed as they are, never turned
        // into a text of their own (which took as long as parsing them).
        if (text::isUtf8(bytes)) {
            page.utf8 = std::move(bytes);
            return page;
        }
        page.utf8 = text::decodeUtf8Replacing(bytes, &page.replaced).toUtf8();
        return page;
    }
    std::optional<QString> text = decodeDeclared(bytes, nullptr, &page.replaced);
    if (!text) {
        return std::nullopt;
    }
    page.utf8 = text->toUtf8();
    return page;
}

QString EpubPackage::cutAt(const QString& text, QChar at)
{
    const qsizetype index = text.indexOf(at);
    return index < 0 ? text : text.left(index);
}

QString EpubPackage::baseNameWithoutExtension(const QString& path)
{
    const QString name = packageLastSegment(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace kestrine
