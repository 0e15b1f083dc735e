/*
 * Compiles a pattern, and for a caseless match rewrites its text rather than setting Qt's
 * case-insensitive option. The rewrite is a single left-to-right pass that copies escapes,
 * character classes and group names unchanged and expands the ASCII letters elsewhere, so "ab"
 * becomes "[aA][bB]".
 */
#include "core/text/ecma_regex.h"

namespace kestrine::text {

namespace {

bool ecmaIsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

QString ecmaAsciiCaseless(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() * 3);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            // An escape is copied whole; "\x{...}" and "\p{...}" up to their closing brace.
            out.append(c);
            // Taking the next character here keeps it from being expanded: "\d" would otherwise
            // become "\[dD]", a different pattern.
            const QChar next = pattern.at(++i);
            out.append(next);
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('{')
                && (next == QLatin1Char('x') || next == QLatin1Char('p') || next == QLatin1Char('P'))) {
                const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
                const qsizetype end = close < 0 ? pattern.size() - 1 : close;
                out.append(pattern.mid(i + 1, end - i));
                // Stops on the last copied character; the loop's own increment steps past it.
                i = end;
            }
            continue;
        }
        if (inClass) {
            // Escapes were handled above, inside classes too, so an escaped "]" does not end the
            // class.
            inClass = c != QLatin1Char(']');
            out.append(c);
        } else if (c == QLatin1Char('[')) {
            inClass = true;
            out.append(c);
            // A "]" right after "[" or "[^" is a literal member, not the end of the class.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('^')) {
                out.append(pattern.at(++i));
            }
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char(']')) {
                out.append(pattern.at(++i));
            }
        } else if (c == QLatin1Char('(') && pattern.mid(i, 3) == QLatin1String("(?<")
            && pattern.mid(i, 4) != QLatin1String("(?<=") && pattern.mid(i, 4) != QLatin1String("(?<!")) {
            // A group name is copied as written.
            const qsizetype close = pattern.indexOf(QLatin1Char('>'), i);
            // Lookbehinds are kept out by the condition above: "(?<=a)b" holds no ">", so it would
            // be copied to its end with no letter expanded.
            const qsizetype end = close < 0 ? pattern.size() - 1 : close;
            out.append(pattern.mid(i, end - i + 1));
            i = end;
        } else if (ecmaIsAsciiLetter(c)) {
            out.append(QLatin1Char('['));
            out.append(c.toLower());
            out.append(c.toUpper());
            out.append(QLatin1Char(']'));
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QRegularExpression ecmaRegex(const QString& pattern, bool ignoreCase)
{
    QRegularExpression re(ignoreCase ? ecmaAsciiCaseless(pattern) : pattern);
    // Checked only in builds with assertions on; in others a malformed pattern comes back as an
    // invalid expression, which matches nothing.
    Q_ASSERT_X(re.isValid(), "ecmaRegex", qPrintable(re.errorString()));
    return re;
}

} // namespace kestrine::text
