#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class EpubArchive;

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

// The package document (OPF) of an EPUB and the container that names it, read the way the import
// has always read them: not as XML but with fixed regular expressions over the text, so that the
// sloppy files found in the wild still give their chapters. The other texts of the package are read
// by EpubTableOfContents; the paths inside the book by EpubPaths, the texts' encodings by
// EpubEncodings, the titles by EpubTitles.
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
};

} // namespace kestrine
