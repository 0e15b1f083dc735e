#pragma once

#include <QLatin1StringView>
#include <QSet>
#include <QString>

namespace kestrine {

// One language of the code highlighter, as a table: comment and string forms, and the words of
// each class. Markup (HTML/XML) and style sheets have scanners of their own.
struct CodeLanguage {
    enum class Family { Generic, Markup, StyleSheet };

    Family family = Family::Generic;
    QLatin1StringView lineComment;
    QLatin1StringView blockOpen;
    QLatin1StringView blockClose;
    QLatin1StringView quotes;
    bool tripleQuotes = false; // Python's """…"""
    bool stringPrefixes = false; // r"…", b'…', f"…"
    bool preprocessor = false; // C's # lines
    bool decorators = false; // @name
    bool caseInsensitive = false;
    bool shellVariables = false; // $name, ${…}, and # comments only after a blank
    bool jsonKeys = false; // a string before ':' is a key
    bool capitalTypes = false; // Name is a class name
    bool dollarIdentifiers = false;
    QSet<QString> keywords;
    QSet<QString> types;
    QSet<QString> literals;
    QSet<QString> builtIns;
};

// The language a fence names ("cpp", "c++", "py", "js", "ts", "sh", "html", ...); null when the
// highlighter does not know it.
const CodeLanguage* findCodeLanguage(const QString& name);

} // namespace kestrine
