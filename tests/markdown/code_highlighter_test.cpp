// The code highlighter's tables: what each language colours, and code that must not derail it.
#include "core/text/text_work.h"
#include "shared/markdown/code/code_highlighter.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// "text=scope" for every run, in order.
QStringList runsOf(const QString& code, const char* language)
{
    QStringList out;
    // Text without a colour gives no entry, so comparing the whole list also proves what must stay
    // plain.
    for (const CodeRun& run : highlightCode(code, QString::fromLatin1(language))) {
        out << code.mid(run.start, run.length) + QLatin1Char('=') + QString(run.scope);
    }
    return out;
}

} // namespace

TEST(CodeHighlighter, ColoursEachLanguageByItsTable)
{
    // The runs are complete and in order: in the C++ case "x" or "+" would have to be listed if it
    // were coloured.
    struct Case {
        const char* language;
        const char* code;
        QStringList runs;
    };
    // Besides plain keywords, the snippets hold spots where a scanner easily goes wrong. An
    // escaped quote does not end its string, and a lone quote does not end a triple-quoted one. In
    // bash "$# # comment" the first "#" belongs to the variable and the second starts the comment.
    // In JSON a string before a colon is a key, any other a value. Short names such as "py", "js"
    // and "C++" have to find their tables too.
    const Case cases[] = {
        { "cpp", "#include <vector>\nint f() { return 0x1F; } // done",
            { "#include <vector>=meta", "int=type", "f=title.function", "return=keyword", "0x1F=number",
                "// done=comment" } },
        { "C++", "auto s = \"a\\\"b\"; /* x */ nullptr",
            { "auto=keyword", "\"a\\\"b\"=string", "/* x */=comment", "nullptr=literal" } },
        { "c", "const char c = 'x';", { "const=keyword", "char=type", "'x'=string" } },
        { "py", "@cache\ndef f(x):\n    return r'\\d' + \"\"\"a\n\"b\"\"\" # note",
            { "@cache=meta", "def=keyword", "f=title.function", "return=keyword", "r'\\d'=string",
                "\"\"\"a\n\"b\"\"\"=string", "# note=comment" } },
        { "js", "const t = `a ${b}`; let n = 1e-3;",
            { "const=keyword", "`a ${b}`=string", "let=keyword", "1e-3=number" } },
        { "typescript", "interface User { name: string }", { "interface=keyword", "User=title.class", "string=type" } },
        { "java", "public class Main { String s = null; }",
            { "public=keyword", "class=keyword", "Main=title.class", "String=built_in", "null=literal" } },
        { "bash", "echo \"$HOME\" ${PATH} $# # comment",
            { "echo=built_in", "\"$HOME\"=string", "${PATH}=variable", "$#=variable", "# comment=comment" } },
        { "json", "{\"key\": [1.5, true, null, \"v\"]}",
            { "\"key\"=attr", "1.5=number", "true=literal", "null=literal", "\"v\"=string" } },
        { "sql", "SELECT name FROM users WHERE id = 'x' -- why",
            { "SELECT=keyword", "FROM=keyword", "WHERE=keyword", "'x'=string", "-- why=comment" } },
        { "html", "<!-- c --><a href=\"x\" hidden>&amp;</a>",
            { "<!-- c -->=comment", "a=name", "href=attr", "\"x\"=string", "hidden=attr", "&amp;=symbol", "a=name" } },
        { "css", ".note > p:hover { color: #fff; margin: 0 2px !important; }",
            { ".note=selector-class", "p=selector-tag", ":hover=selector-pseudo", "color=attribute", "#fff=number",
                "margin=attribute", "0=number", "2px=number", "!important=keyword" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runsOf(QString::fromUtf8(c.code), c.language), c.runs) << c.language;
    }
}

TEST(CodeHighlighter, UnknownLanguagesAndBrokenCodeStayWithinTheText)
{
    // A language without a table, or none at all, gives no runs instead of an error.
    EXPECT_TRUE(highlightCode(QStringLiteral("int x;"), QStringLiteral("brainfuck")).isEmpty());
    EXPECT_TRUE(highlightCode(QStringLiteral("int x;"), QString()).isEmpty());
    // Unterminated strings and comments end at the line or the block; runs never overlap or overrun.
    for (const char* code : { "\"open string\nint x;", "/* open comment", "x = '\\", "<a href=\"", "a { color: \"" }) {
        // Each snippet goes through each language, most of them not its own, which makes 5 times 6
        // pairs.
        for (const char* language : { "cpp", "python", "html", "css", "bash", "sql" }) {
            const QString text = QString::fromLatin1(code);
            // The end of the run before. A run may start right there but not earlier, which proves
            // order and no overlap in one check; with that order, testing the last end against the
            // text's size covers the runs before it.
            int end = 0;
            for (const CodeRun& run : highlightCode(text, QString::fromLatin1(language))) {
                EXPECT_GE(run.start, end) << code << " " << language;
                // An empty run would colour nothing and would slip past the overlap check.
                EXPECT_GT(run.length, 0);
                end = run.start + run.length;
            }
            EXPECT_LE(end, text.size()) << code << " " << language;
        }
    }
}

TEST(CodeHighlighter, LooksAtEachCharacterAFewTimesWhateverTheCode)
{
    // Code from a note or the community that would have the scanner look far ahead again and again:
    // each "&" of markup once looked for its ";" up to the block's end (a megabyte of "&" fenced as
    // html took 38 s on the interface's thread).
    struct Shape {
        // The part is repeated 4000 times and the end added once. An empty end means the closing
        // sign never comes; otherwise it stands at the far end, where each part could be tempted
        // to look for it.
        const char* language;
        const char* part;
        const char* end;
    };
    const Shape shapes[] = {
        { "html", "&", ";" },
        { "html", "&a", ";" },
        { "html", "<a b=\"&", "\">" },
        { "html", "<!", "" },
        { "html", "<a ", "" },
        { "cpp", "\"a\\", "" },
        { "cpp", "x ", "(" },
        { "cpp", "#define a \\\n", "" },
        { "python", "'''a", "" },
        { "js", "`${", "" },
        { "bash", "${a", "}" },
        { "bash", "$a\"", "" },
        { "css", ".a ", "{" },
        { "css", "a: 1 ", "" },
        { "json", "\"k\" ", ":" },
        { "sql", "-- a\n", "" },
    };
    // An "&" looks ten characters ahead for its ";" at the most.
    constexpr qsizetype kStepsPerCharacter = 16;
    // Counts steps, not seconds, so the result does not depend on the machine's speed.
    for (const Shape& shape : shapes) {
        const QString code = QString::fromUtf8(shape.part).repeated(4000) + QString::fromUtf8(shape.end);
        TextWork work;
        highlightCode(code, QString::fromLatin1(shape.language), &work);
        // The bound grows with the length, so repeated scans to the end break it. For "&a" the
        // code has 8001 characters and may take 128016 steps; looking from each "&" to the final
        // ";" would take about 16 million.
        EXPECT_LE(qsizetype(work.steps()), kStepsPerCharacter * code.size())
            << shape.language << " " << shape.part << ": " << work.steps() << " steps for " << code.size()
            << " characters";
    }
}
