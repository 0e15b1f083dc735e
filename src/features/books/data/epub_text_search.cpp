/*
 * Small search helpers for the EPUB readers: a per-thread cache of compiled expressions, the first
 * match's group and the last name of a path.
 */
#include "features/books/data/epub_text_search.h"

#include "core/text/ecma_regex.h"

#include <QHash>

namespace kestrine {

// The expressions are compiled once per thread: imports run on worker threads.
const QRegularExpression& EpubTextSearch::regex(const char* pattern, bool ignoreCase)
{
    thread_local QHash<const char*, QRegularExpression> cache;
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        // The key is the pattern's address, not its text, so `ignoreCase` counts only when that
        // address is first compiled.
        found = cache.insert(pattern, text::ecmaRegex(QString::fromLatin1(pattern), ignoreCase));
    }
    return *found;
}

std::optional<QString> EpubTextSearch::firstGroup(const QString& text, const QRegularExpression& re, int group)
{
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(group);
}

QString EpubTextSearch::lastSegment(const QString& path)
{
    // Without a "/" the index is -1, so the whole string is returned; a trailing "/" gives "".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace kestrine
