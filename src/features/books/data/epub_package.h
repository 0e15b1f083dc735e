#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace kestrine {

class EpubArchive;
class HtmlNode;

// One item of the OPF manifest.
struct EpubManifestItem {
    QString id;
    QString href;
    QString mediaType;
    QString properties;
};

// A map that keeps the order in which keys first arrived. The manifest (by item id: an id set again
// keeps its place and takes the new values) and the table of contents (by the path in the archive
// that an entry points at: a file keeps the label of the first entry that points into it) are such.
template <class Value> class EpubOrderedMap final {
public:
    void set(const QString& key, Value value)
    {
        const auto found = _index.constFind(key);
        if (found != _index.constEnd()) {
            _entries[size_t(*found)].second = std::move(value);
            return;
        }
        add(key, std::move(value));
    }
    // Adds the key with its value unless it is there already (then the first value stays).
    void add(const QString& key, Value value)
    {
        if (_index.contains(key)) {
            return;
        }
        _index.insert(key, qsizetype(_entries.size()));
        _entries.emplace_back(key, std::move(value));
    }
    const Value* find(const QString& key) const
    {
        const auto found = _index.constFind(key);
        return found == _index.constEnd() ? nullptr : &_entries[size_t(*found)].second;
    }
    const std::vector<std::pair<QString, Value>>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }

private:
    std::vector<std::pair<QString, Value>> _entries;
    QHash<QString, qsizetype> _index;
};

using EpubManifest = EpubOrderedMap<EpubManifestItem>;
using EpubToc = EpubOrderedMap<QString>;

// One entry of the spine: the manifest item's id, and whether it is in the linear reading order
// (`linear="no"` takes it out, as a book does with translations and notes).
struct EpubSpineItem {
    QString idref;
    bool linear = true;

    bool operator==(const EpubSpineItem&) const = default;
};

// A page's text as UTF-8, for the parser.
struct EpubPageText {
    QByteArray utf8;
    // Bytes that were no text in the page's encoding were read as U+FFFD.
    bool replaced = false;
};

// The pages of a book being written, by their entries in the archive: what the title lookup needs
// to know of them.
class EpubPages final {
public:
    EpubPages() = default;
    // Pages all in the linear reading order.
    EpubPages(std::initializer_list<QString> entries);

    // A page; an entry added twice (sections of one file) is in the reading order when either is.
    void add(const QString& entry, bool linear);
    bool contains(const QString& entry) const { return _linear.contains(entry); }
    // Whether a table entry that names only the page's file name may title it: the name is the
    // page's alone, or of the pages sharing it the page is the one in the linear reading order.
    bool ownsFileName(const QString& entry) const;

private:
    QHash<QString, bool> _linear;
    // By file name: how many pages have it, and how many of them are in the reading order.
    QHash<QString, int> _named;
    QHash<QString, int> _namedLinear;
};

// The package document (OPF), its table of contents and the paths inside an EPUB, read the way the
// import has always read them: not as XML but with fixed regular expressions over the text, so that
// the sloppy files found in the wild still give their chapters.
class EpubPackage final {
public:
    EpubPackage() = delete;

    // A text of the package (container, OPF, table of contents) decoded by the encoding it declares
    // (decodeDeclared; one it cannot read throws a std::runtime_error): a text longer than the import
    // can afford to search (EpubWorkingMemory::textCap) throws an ArgumentError.
    static QString readText(EpubArchive& archive, const QString& name);
    // The OPF's path: from "META-INF/container.xml" (decoded strictly; a bad container throws), else
    // the first entry whose name ends with ".opf"; none when neither gives one.
    static std::optional<QString> findOpfPath(EpubArchive& archive);
    // The part of the path before its last "/", "" at the root.
    static QString folderOf(const QString& path);

    // The trimmed text of the first <tag ...>text</tag> (case-insensitive), its entities decoded; ""
    // counts as found.
    static std::optional<QString> extractMetaFromOpf(const QString& opf, const QString& tag);
    // The file's base name without its extension, or "未命名书籍".
    static QString extractTitleFromFileName(const QString& path);

    // The manifest's item tags, in order. With `requireMediaType`, items without a media type are
    // left out (the cover step); otherwise they get "".
    static std::vector<EpubManifestItem> manifestItems(const QString& opf, bool requireMediaType);
    static EpubManifest extractManifest(const QString& opf);
    static std::vector<EpubSpineItem> extractSpineItems(const QString& opf);
    // The item the cover comes from: by the cover meta id, the "cover-image" property, an id holding
    // "cover", then the first image that is no SVG.
    static std::optional<EpubManifestItem> chooseCoverItem(const QString& opf);

    // The table of contents from the NCX, else the navigation document. An NCX or nav file whose text
    // cannot be read (not inflated, or in no encoding that can be read) throws; with `unreadable`,
    // it gives an empty table and its entry's name goes there.
    static EpubToc extractToc(
        EpubArchive& archive, const QString& opfPath, const QString& opf, std::optional<QString>* unreadable = nullptr);
    // The entries of an NCX or a navigation document stored in `folder`: each entry's path resolved
    // against that folder (resolveHref) with its label.
    static EpubToc parseNcxToc(const QString& ncx, const QString& folder = {});
    static EpubToc parseNavToc(const QString& nav, const QString& folder = {});

    // The path an href of the book names (hrefs are URLs: "c%20d.xhtml" names "c d.xhtml"): cut at
    // "#", "\" read as "/", and each name between the "/" percent-decoded once as UTF-8 (a name in
    // which a "%" starts no escape, or whose bytes are no UTF-8, is kept as written). None when a
    // name decodes to one holding a "/": no file of the book can have it, and read as a folder it
    // would name another file.
    static std::optional<QString> hrefPath(const QString& href);
    // Where an href written in `folder` (a folder of the archive, "" at its root) points: its
    // hrefPath joined to the folder (not when it starts at the root with "/") and cleaned of "."
    // and "..", decoded ones included. None when it names no file inside the book: a ".." above the
    // root, a name holding a "/", or nothing left ("#part2").
    static std::optional<QString> resolveHref(const QString& folder, const QString& href);
    // The first of the candidate names that the archive holds: the href resolved from the root, from
    // `base`, from "OEBPS", "OEBPS/text" and "Text" (resolveHref); then, for a book that wrote a name
    // as it is ("100%20.xhtml" for the file of that name), the same candidates with the href cut at
    // "#" and otherwise taken as written.
    static std::optional<QString> resolveFilePath(const EpubArchive& archive, const QString& base, const QString& href);
    // The title of the page stored at `entry`: the table's entry for that path. A table written with
    // wrong folders names paths that no page of the book has: the first such entry with the page's
    // own file name stands in, when that name is the page's (EpubPages::ownsFileName). Never a title
    // of another page.
    static std::optional<QString> lookupTitle(const EpubToc& toc, const QString& entry, const EpubPages& pages);
    // A page's own title as a browser reads it, from the title element found in its tree (the first
    // of HTML, not SVG's: isPageTitle): its text, decoded already (an HTML parser reads a title's
    // content as text, markup and all), trimmed.
    static QString titleText(const HtmlNode& title);
    // Whether the node is a title element of HTML.
    static bool isPageTitle(const HtmlNode& node);
    // Everything between "<" and ">" removed, then trimmed.
    static QString stripHtmlTags(const QString& html);
    // The character references ("&amp;", "&#8212;", "&#x4E2D;", "&eacute") of text taken from the
    // package's markup read as a page's text reads them (html_references); an unknown name stays as
    // written.
    static QString decodeEntities(const QString& text);

    // A text of the book by the encoding it declares: a byte order mark (UTF-8, UTF-16, UTF-32), else
    // UTF-16 known by the zero byte of its first character (markup and white space are ASCII), else
    // the encoding its XML declaration's label names as a browser reads the label
    // (text::webEncodingForLabel: "ISO-8859-1" is windows-1252, "gb2312" GBK), else the one a meta
    // element names near its start (text::metaCharset), else UTF-8 (a UTF-16 label in ASCII bytes
    // too). None for a label of the replacement
    // encoding, which a browser shows as one replacement character, or an encoding this system cannot
    // decode. Without `replaced`, read strictly: none when the bytes are not text in that encoding;
    // with it, such bytes become U+FFFD as a browser's decoder writes them, and it tells whether any
    // did. `utf8` tells whether the bytes were read as UTF-8 and, when replacing, nothing was replaced
    // (then they can be parsed as they are).
    static std::optional<QString> decodeDeclared(
        const QByteArray& bytes, bool* utf8 = nullptr, bool* replaced = nullptr);
    // A page of the book as a reading system reads it: decodeDeclared, replacing what is no text in
    // its encoding, as UTF-8 (a page in UTF-8 with nothing to replace is its own bytes). None when
    // nothing of it can be read.
    static std::optional<EpubPageText> decodePage(QByteArray bytes);
    // The text before the first `at`, or all of it.
    static QString cutAt(const QString& text, QChar at);
    // The part after the last "/" without its extension (a leading dot is no extension).
    static QString baseNameWithoutExtension(const QString& path);
};

} // namespace kestrine
