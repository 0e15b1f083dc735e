#include "features/books/data/epub_package.h"

#include "core/errors/app_failure.h"
#include "core/text/ecma_regex.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_working_memory.h"
#include "shared/markdown/markdown_entities.h"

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

void packageAddTocEntry(EpubToc& toc, const QString& href, const QString& label)
{
    const QString key = EpubPackage::normalizePath(href);
    const QString value = text::trim(EpubPackage::decodeEntities(label));
    if (!key.isEmpty() && !value.isEmpty()) {
        toc.add(key, value);
    }
}

} // namespace

QString EpubPackage::readText(EpubArchive& archive, const QString& name)
{
    std::optional<QByteArray> bytes = archive.readAtMost(name, EpubWorkingMemory::textCap(archive.limits()));
    if (!bytes) {
        throw ArgumentError(EpubArchive::workingMemoryMessage(archive.limits()));
    }
    return decodeText(*bytes);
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

QStringList EpubPackage::extractSpine(const QString& opf)
{
    QStringList ids;
    const std::optional<QString> spine
        = packageFirstGroup(opf, packageRegex(R"re(<spine[^>]*>([\s\S]*?)</spine>)re", true));
    if (!spine) {
        return ids;
    }
    const QRegularExpression& idrefRe = packageRegex(R"re(idref="([^"]+)")re", false);
    for (auto it = packageRegex(R"re(<itemref[^>]+>)re", true).globalMatch(*spine); it.hasNext();) {
        if (auto id = packageFirstGroup(it.next().captured(0), idrefRe)) {
            ids.append(*id);
        }
    }
    return ids;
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

EpubToc EpubPackage::extractToc(EpubArchive& archive, const QString& opfPath, const QString& opf)
{
    const QString folder = folderOf(opfPath);
    const QRegularExpression& ncxItem
        = packageRegex(R"re(<item[^>]+(?:ncx|application/x-dtbncx\+xml)[^>]+href="([^"]+)")re", true);
    if (auto href = packageFirstGroup(opf, ncxItem)) {
        if (auto entry = resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return parseNcxToc(readText(archive, *entry));
        }
    }
    if (auto href = packageFirstGroup(opf, packageRegex(R"re(<item[^>]+(?:nav)[^>]+href="([^"]+)")re", true))) {
        if (auto entry = resolveFilePath(archive, QString(), packagePrefixed(folder, *href))) {
            return parseNavToc(readText(archive, *entry));
        }
    }
    return {};
}

EpubToc EpubPackage::parseNcxToc(const QString& ncx)
{
    // Each match runs from a navPoint over its first label to the first content tag after it and
    // the next starts behind that tag, so nested navPoints are read in document order.
    const QRegularExpression& navPoint
        = packageRegex(R"re(<navPoint[^>]*>[\s\S]*?<text>([^<]*)</text>[\s\S]*?<content src="([^"]*)"[^>]*>)re", true);
    EpubToc toc;
    for (auto it = navPoint.globalMatch(ncx); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        packageAddTocEntry(toc, match.captured(2), match.captured(1));
    }
    return toc;
}

EpubToc EpubPackage::parseNavToc(const QString& nav)
{
    const QRegularExpression& link = packageRegex(R"re(<a[^>]+href="([^"]+)"[^>]*>([\s\S]*?)</a>)re", true);
    EpubToc toc;
    for (auto it = link.globalMatch(nav); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        packageAddTocEntry(toc, match.captured(1), stripHtmlTags(match.captured(2)));
    }
    return toc;
}

QString EpubPackage::normalizePath(const QString& path)
{
    const QString cut = cutAt(path, QLatin1Char('#'));
    QString decoded = text::percentDecode(cut).value_or(cut);
    decoded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return decoded;
}

QString EpubPackage::pathBasename(const QString& path)
{
    return packageLastSegment(normalizePath(path));
}

QString EpubPackage::normalizeZipSegment(const QString& path)
{
    QStringList kept;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            if (!kept.isEmpty()) {
                kept.removeLast();
            }
            continue;
        }
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

std::optional<QString> EpubPackage::resolveFilePath(
    const EpubArchive& archive, const QString& base, const QString& href)
{
    const QString path = cutAt(href, QLatin1Char('#'));
    QStringList candidates { path };
    if (!base.isEmpty()) {
        candidates.append(base + QLatin1Char('/') + path);
    }
    candidates.append(QStringLiteral("OEBPS/") + path);
    candidates.append(QStringLiteral("OEBPS/text/") + path);
    candidates.append(QStringLiteral("Text/") + path);
    for (const QString& candidate : candidates) {
        if (archive.contains(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> EpubPackage::lookupTitle(const EpubToc& toc, const QString& href)
{
    if (toc.isEmpty()) {
        return std::nullopt;
    }
    const QString target = normalizePath(href);
    const QString base = pathBasename(href);
    for (const auto& [key, title] : toc.entries()) {
        // Keys were normalised when the table was read.
        const QString keyLast = packageLastSegment(key);
        if (key == target || keyLast == base || key.contains(base) || target.contains(keyLast)) {
            return title;
        }
    }
    return std::nullopt;
}

QString EpubPackage::extractTitleFromHtml(const QString& html)
{
    const std::optional<QString> title
        = packageFirstGroup(html, packageRegex(R"re(<title[^>]*>([\s\S]*?)</title>)re", true));
    return title ? text::trim(decodeEntities(stripHtmlTags(*title))) : QString();
}

QString EpubPackage::stripHtmlTags(const QString& html)
{
    QString stripped = html;
    stripped.remove(packageRegex(R"re(<[^>]+>)re", false));
    return text::trim(stripped);
}

QString EpubPackage::decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    QString decoded;
    qsizetype from = 0;
    for (auto it = packageRegex(R"re(&(?:#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|[A-Za-z][A-Za-z0-9]{0,31});)re", false)
                       .globalMatch(text);
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += QStringView(text).mid(from, match.capturedStart() - from);
        decoded += decodeMarkdownEntity(match.captured());
        from = match.capturedEnd();
    }
    decoded += QStringView(text).mid(from);
    return decoded;
}

QString EpubPackage::decodeText(const QByteArray& bytes)
{
    std::optional<QString> text = text::decodeUtf8Strict(bytes);
    if (!text) {
        throw std::runtime_error("not UTF-8");
    }
    return *std::move(text);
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
