#pragma once

#include "features/books/data/epub_package.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <optional>

namespace kestrine {

class EpubArchive;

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

// The table of contents of an EPUB: its NCX, else its navigation document, read with fixed
// regular expressions, and the titles it gives the book's pages.
class EpubTableOfContents final {
public:
    EpubTableOfContents() = delete;

    // The table of contents from the NCX, else the navigation document. An NCX or nav file whose text
    // cannot be read (not inflated, or in no encoding that can be read) throws; with `unreadable`,
    // it gives an empty table and its entry's name goes there.
    static EpubToc extractToc(
        EpubArchive& archive, const QString& opfPath, const QString& opf, std::optional<QString>* unreadable = nullptr);

    // The entries of an NCX or a navigation document stored in `folder`: each entry's path resolved
    // against that folder (resolveHref) with its label.
    static EpubToc parseNcxToc(const QString& ncx, const QString& folder = {});

    static EpubToc parseNavToc(const QString& nav, const QString& folder = {});

    // The title of the page stored at `entry`: the table's entry for that path. A table written with
    // wrong folders names paths that no page of the book has: the first such entry with the page's
    // own file name stands in, when that name is the page's (EpubPages::ownsFileName). Never a title
    // of another page.
    static std::optional<QString> lookupTitle(const EpubToc& toc, const QString& entry, const EpubPages& pages);
};

} // namespace kestrine
