#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace kestrine {

// What the readers of a book's package texts (EpubPackage, EpubTableOfContents, EpubEncodings,
// EpubTitles) search them with: fixed regular expressions, as the import has always read them.
class EpubTextSearch final {
public:
    EpubTextSearch() = delete;

    // The expression of `pattern` (ECMAScript's syntax), compiled once per thread: imports run on
    // worker threads.
    static const QRegularExpression& regex(const char* pattern, bool ignoreCase);
    // The group of the first match, none without one.
    static std::optional<QString> firstGroup(const QString& text, const QRegularExpression& re, int group = 1);
    // The part of a path after its last "/".
    static QString lastSegment(const QString& path);
};

} // namespace kestrine
