#pragma once

#include <QString>

#include <optional>

namespace kestrine {

class EpubArchive;

// The paths inside an EPUB: what an href of the book names, and which entry of the archive it is.
class EpubPaths final {
public:
    EpubPaths() = delete;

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

    // The text before the first `at`, or all of it.
    static QString cutAt(const QString& text, QChar at);

    // The part after the last "/" without its extension (a leading dot is no extension).
    static QString baseNameWithoutExtension(const QString& path);
};

} // namespace kestrine
