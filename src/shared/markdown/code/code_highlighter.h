#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>

namespace kestrine {

class TextWork;

// One classed run of a code block, in UTF-16 code units of the block's text. Scopes use
// highlight.js's names ("keyword", "string", "title.function", ...), which the renderer's one table
// of code formats maps to colours.
struct CodeRun {
    int start = 0;
    int length = 0;
    QLatin1StringView scope;
    bool operator==(const CodeRun&) const = default;
};

// The classed runs of a code block in the language its fence names, in order and not overlapping;
// empty for a language the highlighter does not know. A small scanner driven by one table per
// language (C, C++, Java, JavaScript, TypeScript, Python, shell, JSON, SQL, HTML/XML, CSS): fast
// enough to run on the UI thread while a document is built: its work (each character looked at, into
// `work` when given) grows linearly with the code.
QList<CodeRun> highlightCode(const QString& code, const QString& language, TextWork* work = nullptr);

} // namespace kestrine
