/*
 * Turns source text into coloured runs without parsing it: a language table is looked up, and one
 * scanner walks the text and records an offset, a length and a scope for what it recognises. The
 * table's family picks the walk: markup, style sheet or generic. A walk tests the character at its
 * position, asks a helper where the token ends, emits the run and continues from that end, so runs
 * come out in text order and do not overlap. Text without a scope gets no run. The helpers count
 * what they look at on one shared step counter.
 */
#include "shared/markdown/code/code_highlighter.h"

#include "core/text/text_work.h"
#include "shared/markdown/code/code_languages.h"

#include <algorithm>
#include <utility>

namespace kestrine {

namespace {

constexpr QLatin1StringView kScopeComment("comment");
constexpr QLatin1StringView kScopeString("string");
constexpr QLatin1StringView kScopeNumber("number");
constexpr QLatin1StringView kScopeKeyword("keyword");
constexpr QLatin1StringView kScopeType("type");
constexpr QLatin1StringView kScopeLiteral("literal");
constexpr QLatin1StringView kScopeBuiltIn("built_in");
constexpr QLatin1StringView kScopeFunction("title.function");
constexpr QLatin1StringView kScopeClass("title.class");
constexpr QLatin1StringView kScopeMeta("meta");
constexpr QLatin1StringView kScopeVariable("variable");
constexpr QLatin1StringView kScopeAttr("attr");
constexpr QLatin1StringView kScopeTagName("name");
constexpr QLatin1StringView kScopeSymbol("symbol");
constexpr QLatin1StringView kScopeAttribute("attribute");
constexpr QLatin1StringView kScopeSelectorTag("selector-tag");
constexpr QLatin1StringView kScopeSelectorClass("selector-class");
constexpr QLatin1StringView kScopeSelectorId("selector-id");
constexpr QLatin1StringView kScopeSelectorPseudo("selector-pseudo");

// How far a character reference's ";" may stand from its "&".
constexpr qsizetype kCodeReferenceReach = 10;

// Letters and numbers are Unicode ones, so accented names stay whole. The dollar sign counts only
// where the caller asks for it.
bool codeIsWord(QChar c, bool dollar = false)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || (dollar && c == QLatin1Char('$'));
}

// Scans one code block; positions only move forward, and what is looked at ahead of them is bounded
// or passed over at once, so a block costs time linear in its length. Every character looked at is a
// step of the work.
class CodeScanner final {
public:
    // Steps are counted on the caller's counter when there is one, otherwise on the scanner's own,
    // so the helpers need no null test.
    CodeScanner(const QString& code, const CodeLanguage& language, TextWork* work)
        : _code(code)
        , _language(language)
        , _work(work ? *work : _ownWork)
    {
    }

    // Meant for one call per scanner, since the runs gather in a member that is not emptied here.
    QList<CodeRun> scan()
    {
        switch (_language.family) {
        case CodeLanguage::Family::Markup:
            scanMarkup();
            break;
        case CodeLanguage::Family::StyleSheet:
            scanStyleSheet();
            break;
        case CodeLanguage::Family::Generic:
            scanGeneric();
            break;
        }
        return _runs;
    }

private:
    // Past the end this gives a null character, which matches none of the characters tested for,
    // so looking ahead needs no bounds check. A negative index is not caught.
    QChar at(qsizetype i) const { return i < _code.size() ? _code[i] : QChar(); }
    bool startsAt(qsizetype i, QLatin1StringView text) const
    {
        // An empty marker means the language has no such token. Without the first test it would
        // match at every position, as every text starts with the empty one.
        return !text.isEmpty() && QStringView(_code).mid(i).startsWith(text);
    }
    // Drops empty spans and empty scopes, so callers can pass on a word without a scope or a token
    // that turned out not to be one.
    void emitRun(qsizetype from, qsizetype to, QLatin1StringView scope)
    {
        if (to > from && !scope.isEmpty()) {
            _runs.append({ int(from), int(to - from), scope });
        }
    }
    // Counts the characters from `from` to `to` as looked at.
    qsizetype looked(qsizetype from, qsizetype to) const
    {
        // The extra step makes even an empty look cost something. The end is handed back so that
        // callers can count and return in one expression.
        _work.step(size_t(std::max<qsizetype>(to - from, 0)) + 1);
        return to;
    }
    // Stops on the newline, not after it, so the generic walk still meets it and notes that a new
    // line starts.
    qsizetype lineEnd(qsizetype i) const
    {
        const qsizetype end = _code.indexOf(QLatin1Char('\n'), i);
        return looked(i, end < 0 ? _code.size() : end);
    }
    // Returns the position after the closing marker, or the end of the text when it is missing: an
    // unclosed comment colours the rest of the block.
    qsizetype until(qsizetype from, QLatin1StringView close) const
    {
        const qsizetype end = _code.indexOf(close, from);
        return looked(from, end < 0 ? _code.size() : end + close.size());
    }
    qsizetype wordEnd(qsizetype i, bool dollar = false) const
    {
        const qsizetype from = i;
        while (i < _code.size() && codeIsWord(_code[i], dollar)) {
            ++i;
        }
        return looked(from, i);
    }
    // Skips spaces and tabs but not newlines, so a parenthesis or colon on the next line does not
    // change how a word or string is coloured.
    QChar nextNonSpace(qsizetype i) const
    {
        const qsizetype from = i;
        while (i < _code.size() && (_code[i] == QLatin1Char(' ') || _code[i] == QLatin1Char('\t'))) {
            ++i;
        }
        return at(looked(from, i));
    }

    // Expects an opening quote at the position given and returns the place after the closing one.
    // Where no closing quote comes, the string ends before the newline if it may not span lines,
    // otherwise at the end of the text.
    qsizetype stringEnd(qsizetype i) const
    {
        const QChar quote = _code[i];
        // Must come before the plain case, which would take the first two of three quotes for an
        // empty string.
        if (_language.tripleQuotes && at(i + 1) == quote && at(i + 2) == quote) {
            const QString three(3, quote);
            return until(i + 3, QLatin1StringView(three.toLatin1()));
        }
        const bool multiline = quote == QLatin1Char('`') || _language.shellVariables;
        // In shell text a backslash inside single quotes is an ordinary character, so 'a\' ends at
        // its second quote.
        const bool escapes = !(_language.shellVariables && quote == QLatin1Char('\''));
        for (qsizetype j = i + 1; j < _code.size(); ++j) {
            const QChar c = _code[j];
            if (escapes && c == QLatin1Char('\\')) {
                // Steps over the escaped character, so an escaped quote does not close the string
                // and an escaped newline does not end it.
                ++j;
            } else if (c == quote) {
                return looked(i, j + 1);
            } else if (c == QLatin1Char('\n') && !multiline) {
                return looked(i, j);
            }
        }
        return looked(i, _code.size());
    }

    // Takes suffixes, hex digits and exponents along with the digits. 1e-5 is one number, but
    // 0x1e-5 stops after 0x1e, because in hex the e is a digit and the minus an operator.
    qsizetype numberEnd(qsizetype i) const
    {
        qsizetype j = i;
        while (j < _code.size()) {
            const QChar c = _code[j];
            const QChar previous = j > i ? _code[j - 1] : QChar();
            const bool hex = at(i + 1) == QLatin1Char('x') || at(i + 1) == QLatin1Char('X');
            const bool exponentSign = (c == QLatin1Char('+') || c == QLatin1Char('-'))
                && (previous == QLatin1Char('e') || previous == QLatin1Char('E')) && !hex;
            if (codeIsWord(c) || c == QLatin1Char('.') || c == QLatin1Char('\'') || exponentSign) {
                // A quote is C++'s digit separator only between digits.
                if (c == QLatin1Char('\'') && !(previous.isDigit() && at(j + 1).isLetterOrNumber())) {
                    break;
                }
                ++j;
            } else {
                break;
            }
        }
        return looked(i, j);
    }

    // The word lists come before the look at what follows, so a keyword such as "if" before a
    // parenthesis is not coloured as a function. That look in turn comes before the capital letter
    // test: Foo( is a function, Foo alone a class where the language asks for it.
    QLatin1StringView wordScope(const QString& word, qsizetype after) const
    {
        const QString key = _language.caseInsensitive ? word.toLower() : word;
        if (_language.keywords.contains(key)) {
            return kScopeKeyword;
        }
        if (_language.types.contains(key)) {
            return kScopeType;
        }
        if (_language.literals.contains(key)) {
            return kScopeLiteral;
        }
        if (_language.builtIns.contains(key)) {
            return kScopeBuiltIn;
        }
        if (nextNonSpace(after) == QLatin1Char('(')) {
            return kScopeFunction;
        }
        if (_language.capitalTypes && word[0].isUpper()) {
            return kScopeClass;
        }
        return {};
    }

    // The order of the tests decides what a character belongs to. Comments and strings are taken
    // whole, so a comment marker inside a string, or a quote inside a comment, is not tested on
    // its own. Digits inside a name are likewise consumed with the name.
    void scanGeneric()
    {
        const CodeLanguage& lang = _language;
        bool lineStart = true;
        qsizetype i = 0;
        while (i < _code.size()) {
            _work.step();
            const QChar c = _code[i];
            if (c == QLatin1Char('\n')) {
                lineStart = true;
                ++i;
                continue;
            }
            if (c.isSpace()) {
                ++i;
                continue;
            }
            // True only for the first character on a line that is not a space, so an indented
            // directive still counts but a later # does not.
            const bool wasLineStart = std::exchange(lineStart, false);
            if (lang.preprocessor && wasLineStart && c == QLatin1Char('#')) {
                qsizetype end = lineEnd(i);
                // A backslash just before the newline carries the directive on to the next line.
                while (end < _code.size() && end > 0 && _code[end - 1] == QLatin1Char('\\')) {
                    end = lineEnd(end + 1);
                }
                emitRun(i, end, kScopeMeta);
                i = end;
                continue;
            }
            // With shell variables on, a comment marker counts only at the start of the text or
            // after white space, so one in the middle of a word stays part of plain text.
            const bool commentAllowed = !lang.shellVariables || i == 0 || _code[i - 1].isSpace();
            if (commentAllowed && startsAt(i, lang.lineComment)) {
                const qsizetype end = lineEnd(i);
                emitRun(i, end, kScopeComment);
                i = end;
                continue;
            }
            if (startsAt(i, lang.blockOpen)) {
                const qsizetype end = until(i + lang.blockOpen.size(), lang.blockClose);
                emitRun(i, end, kScopeComment);
                i = end;
                continue;
            }
            if (lang.quotes.contains(c)) {
                const qsizetype end = stringEnd(i);
                const bool key = lang.jsonKeys && nextNonSpace(end) == QLatin1Char(':');
                emitRun(i, end, key ? kScopeAttr : kScopeString);
                i = end;
                continue;
            }
            if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
                const qsizetype end = numberEnd(i);
                emitRun(i, end, kScopeNumber);
                i = end;
                continue;
            }
            if (lang.shellVariables && c == QLatin1Char('$')) {
                // Two characters unless a brace or a name follows: $1 and $? are whole runs, and
                // $10 is $1 followed by a number. The min below covers a $ that ends the text.
                qsizetype end = i + 2;
                if (at(i + 1) == QLatin1Char('{')) {
                    end = until(i + 2, QLatin1StringView("}"));
                } else if (codeIsWord(at(i + 1)) && !at(i + 1).isDigit()) {
                    end = wordEnd(i + 1);
                }
                emitRun(i, std::min(end, _code.size()), kScopeVariable);
                i = std::min(end, _code.size());
                continue;
            }
            if (lang.decorators && c == QLatin1Char('@') && at(i + 1).isLetter()) {
                qsizetype end = wordEnd(i + 1);
                // Follows dotted names, so @app.route is one run that ends before its parenthesis.
                while (at(end) == QLatin1Char('.') && at(end + 1).isLetter()) {
                    end = wordEnd(end + 1);
                }
                emitRun(i, end, kScopeMeta);
                i = end;
                continue;
            }
            if (c.isLetter() || c == QLatin1Char('_') || (lang.dollarIdentifiers && c == QLatin1Char('$'))) {
                const qsizetype end = wordEnd(i, lang.dollarIdentifiers);
                // r"…", b'…', f"…": the prefix belongs to the string.
                if (lang.stringPrefixes && end - i <= 2 && lang.quotes.contains(at(end))
                    && std::all_of(_code.begin() + i, _code.begin() + end,
                        [](QChar p) { return QStringLiteral("rbfuRBFU").contains(p); })) {
                    // The string is measured from its quote, but the run starts at the prefix.
                    const qsizetype stringEnds = stringEnd(end);
                    emitRun(i, stringEnds, kScopeString);
                    i = stringEnds;
                    continue;
                }
                const QString word = _code.mid(i, end - i);
                emitRun(i, end, wordScope(word, end));
                i = end;
                continue;
            }
            ++i;
        }
    }

    // Comments and CDATA sections are tested before the general <! case, which would end them at
    // the first > inside.
    void scanMarkup()
    {
        qsizetype i = 0;
        while (i < _code.size()) {
            _work.step();
            const QChar c = _code[i];
            if (startsAt(i, QLatin1StringView("<!--"))) {
                const qsizetype end = until(i + 4, QLatin1StringView("-->"));
                emitRun(i, end, kScopeComment);
                i = end;
            } else if (startsAt(i, QLatin1StringView("<![CDATA["))) {
                const qsizetype end = until(i + 9, QLatin1StringView("]]>"));
                emitRun(i, end, kScopeString);
                i = end;
            } else if (c == QLatin1Char('<') && (at(i + 1) == QLatin1Char('!') || at(i + 1) == QLatin1Char('?'))) {
                const qsizetype end = until(i + 2, QLatin1StringView(">"));
                emitRun(i, end, kScopeMeta);
                i = end;
            } else if (c == QLatin1Char('<') && (at(i + 1).isLetter() || at(i + 1) == QLatin1Char('/'))) {
                i = scanTag(i);
            } else if (c == QLatin1Char('&')) {
                // A character reference ends at a ";" within ten characters: no further is looked at.
                const qsizetype semicolon
                    = QStringView(_code).mid(i, kCodeReferenceReach + 1).indexOf(QLatin1Char(';'));
                // Called only to count the steps; the result is not needed.
                looked(i, semicolon < 0 ? std::min(i + kCodeReferenceReach, _code.size()) : i + semicolon);
                // The index is relative to the ampersand: &amp; gives 4 and a run of five
                // characters, while &; gives 1 and is no reference. Without a reference the span
                // is empty, so no run is made and only the ampersand is passed.
                const bool entity = semicolon > 1;
                emitRun(i, entity ? i + semicolon + 1 : i, kScopeSymbol);
                i = entity ? i + semicolon + 1 : i + 1;
            } else {
                ++i;
            }
        }
    }

    // Colours the name, attributes and quoted values of the tag that opens at the given position,
    // and returns where the markup walk goes on.
    qsizetype scanTag(qsizetype i)
    {
        qsizetype j = i + (at(i + 1) == QLatin1Char('/') ? 2 : 1);
        qsizetype nameEnd = j;
        while (
            nameEnd < _code.size() && (codeIsWord(_code[nameEnd]) || QStringLiteral(":.-").contains(_code[nameEnd]))) {
            ++nameEnd;
        }
        emitRun(j, looked(j, nameEnd), kScopeTagName);
        j = nameEnd;
        while (j < _code.size() && _code[j] != QLatin1Char('>') && _code[j] != QLatin1Char('<')) {
            _work.step();
            const QChar c = _code[j];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                // The quoted value is jumped over whole, so a > inside it does not end the tag.
                const qsizetype close = _code.indexOf(c, j + 1);
                const qsizetype end = looked(j, close < 0 ? _code.size() : close + 1);
                emitRun(j, end, kScopeString);
                j = end;
            } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char('@')) {
                qsizetype end = j;
                while (end < _code.size() && !_code[end].isSpace() && !QStringLiteral("=>/<\"'").contains(_code[end])) {
                    ++end;
                }
                emitRun(j, looked(j, end), kScopeAttr);
                j = end;
            } else {
                ++j;
            }
        }
        // A < means the tag was left open; it is not consumed, so the markup walk can start a new
        // tag there.
        return j < _code.size() && _code[j] == QLatin1Char('>') ? j + 1 : j;
    }

    void scanStyleSheet()
    {
        // Where the next '{', ';' or '}' comes: a word before '{' is part of a selector.
        QList<QChar> nextStructure(_code.size() + 1);
        looked(0, _code.size());
        QChar next;
        // Runs backwards so that one pass answers the question for every position. In a{b:c} the a
        // sees {, while b and c see }, which makes a a selector and b a property. Searching ahead
        // from each word instead could cost quadratic time.
        for (qsizetype i = _code.size() - 1; i >= 0; --i) {
            const QChar c = _code[i];
            if (c == QLatin1Char('{') || c == QLatin1Char(';') || c == QLatin1Char('}')) {
                next = c;
            }
            nextStructure[i] = next;
        }
        qsizetype i = 0;
        while (i < _code.size()) {
            _work.step();
            const QChar c = _code[i];
            const bool selector = nextStructure[i] == QLatin1Char('{');
            if (startsAt(i, _language.blockOpen)) {
                // Counts on an opening marker of two characters.
                const qsizetype end = until(i + 2, _language.blockClose);
                emitRun(i, end, kScopeComment);
                i = end;
            } else if (_language.quotes.contains(c)) {
                const qsizetype end = stringEnd(i);
                emitRun(i, end, kScopeString);
                i = end;
            } else if (c == QLatin1Char('@') && at(i + 1).isLetter()) {
                const qsizetype end = wordEnd(i + 1);
                emitRun(i, end, kScopeKeyword);
                // After an at-rule's name the walk goes on as usual, so the rest of the rule is
                // coloured by what follows it.
                i = end;
            } else if (selector && (c == QLatin1Char('.') || c == QLatin1Char('#')) && codeIsWord(at(i + 1))) {
                // Only in selectors: outside them .5 and #fff are left for the number case below.
                const qsizetype end = wordEndCss(i + 1);
                emitRun(i, end, c == QLatin1Char('.') ? kScopeSelectorClass : kScopeSelectorId);
                i = end;
            } else if (selector && c == QLatin1Char(':')) {
                const qsizetype from = i;
                // One colon or two, so :hover and ::before are each a single run with their
                // colons. A colon with no name after it is still passed.
                i += at(i + 1) == QLatin1Char(':') ? 2 : 1;
                const qsizetype end = wordEndCss(i);
                emitRun(from, end, kScopeSelectorPseudo);
                i = std::max(end, i);
            } else if (c.isLetter() || c == QLatin1Char('-') || c == QLatin1Char('*')) {
                // The star is not a word character, so its word is empty; the max takes it as one
                // character and keeps the loop moving.
                const qsizetype end = std::max(wordEndCss(i), i + 1);
                if (selector) {
                    emitRun(i, end, kScopeSelectorTag);
                } else if (nextNonSpace(end) == QLatin1Char(':')) {
                    emitRun(i, end, kScopeAttribute);
                } else if (nextNonSpace(end) == QLatin1Char('(')) {
                    emitRun(i, end, kScopeBuiltIn);
                }
                i = end;
            } else if (!selector
                && (c.isDigit() || (c == QLatin1Char('#') && codeIsWord(at(i + 1)))
                    || (c == QLatin1Char('.') && at(i + 1).isDigit()))) {
                // Units, percent signs and hex colours belong to the number: 10px, 50% and #fff
                // are one run each.
                qsizetype end = i + 1;
                while (end < _code.size()
                    && (codeIsWord(_code[end]) || _code[end] == QLatin1Char('.') || _code[end] == QLatin1Char('%'))) {
                    ++end;
                }
                emitRun(i, looked(i, end), kScopeNumber);
                i = end;
            } else if (c == QLatin1Char('!') && startsAt(i + 1, QLatin1StringView("important"))) {
                emitRun(i, i + 10, kScopeKeyword);
                // The exclamation mark and the nine letters after it.
                i += 10;
            } else {
                ++i;
            }
        }
    }

    qsizetype wordEndCss(qsizetype i) const
    {
        const qsizetype from = i;
        while (i < _code.size() && (codeIsWord(_code[i]) || _code[i] == QLatin1Char('-'))) {
            ++i;
        }
        return looked(from, i);
    }

    // Both are references, so the text and the language must outlive the scanner.
    const QString& _code;
    const CodeLanguage& _language;
    TextWork _ownWork;
    // Being a reference, it can be stepped from the const helpers.
    TextWork& _work;
    QList<CodeRun> _runs;
};

} // namespace

// An unknown language gives no runs, the same result as text with nothing to colour. The counter
// may be null.
QList<CodeRun> highlightCode(const QString& code, const QString& language, TextWork* work)
{
    const CodeLanguage* found = findCodeLanguage(language);
    if (!found) {
        return {};
    }
    return CodeScanner(code, *found, work).scan();
}

} // namespace kestrine
