/*
 * Maps the name a code fence gives to a CodeLanguage, the comment forms, quotes, flags and word
 * sets of one language. The table is built whole on the first lookup: codeCLike fills what the
 * C-like languages share, each language then adjusts its own copy, and add stores it under its
 * names. Storing copies the language, so it must be finished before its add call, and a language
 * derived from another must be copied after its base is set up. Lookups hand out pointers into
 * that one table, which nothing changes afterwards.
 */
#include "shared/markdown/code/code_languages.h"

#include <QHash>

namespace kestrine {

namespace {

// Empty parts are dropped, so an empty string gives an empty set, and a word listed twice is kept
// once. Where a list runs over several literals, each but the last must end in a blank: without it
// "inline" and "register" would join into one word.
QSet<QString> codeWords(const char* words)
{
    const QStringList list = QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

constexpr const char* kCodeCKeywords
    = "auto break case const continue default do else enum extern for goto if inline "
      "register restrict return sizeof static struct switch typedef union volatile while";
constexpr const char* kCodeCTypes = "int char float double void short long signed unsigned bool _Bool size_t ssize_t "
                                    "int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t FILE";
// Holds what C++ adds to C. The table unites it with the C words, so a keyword of both languages
// belongs in kCodeCKeywords.
constexpr const char* kCodeCppKeywords
    = "alignas alignof and asm catch class concept consteval constexpr constinit "
      "const_cast co_await co_return co_yield decltype delete dynamic_cast explicit "
      "export friend mutable namespace new noexcept not operator or private "
      "protected public reinterpret_cast requires static_assert static_cast template "
      "this thread_local throw try typeid typename using virtual xor override final";
constexpr const char* kCodeJsKeywords = "break case catch class const continue debugger default delete do else export "
                                        "extends finally for function if import in instanceof let new return super "
                                        "switch this throw try typeof var void while with yield async await of static "
                                        "get set from as";
constexpr const char* kCodeJsBuiltIns
    = "console window document globalThis Math JSON Object Array String Number Boolean "
      "Promise Map Set WeakMap Date RegExp Error Symbol parseInt parseFloat require module";

// The string views point at literals, which live as long as the program, so every copy of the
// language may share them. An empty word list leaves its set empty, as for the types of
// JavaScript.
CodeLanguage codeCLike(const char* keywords, const char* types, const char* literals)
{
    CodeLanguage language;
    language.lineComment = QLatin1StringView("//");
    language.blockOpen = QLatin1StringView("/*");
    language.blockClose = QLatin1StringView("*/");
    language.quotes = QLatin1StringView("\"'");
    language.keywords = codeWords(keywords);
    language.types = codeWords(types);
    language.literals = codeWords(literals);
    return language;
}

QHash<QString, CodeLanguage> codeLanguageTable()
{
    QHash<QString, CodeLanguage> table;
    // Names are parted by exactly one blank: empty parts are kept here, so a double blank would
    // store the language under an empty name. They must be in lower case, because findCodeLanguage
    // lowers the name it looks up. A name given a second time replaces the earlier entry.
    const auto add = [&table](const char* names, const CodeLanguage& language) {
        for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' '))) {
            table.insert(name, language);
        }
    };

    CodeLanguage c = codeCLike(kCodeCKeywords, kCodeCTypes, "true false NULL");
    c.preprocessor = true;
    add("c h", c);

    // Copied after preprocessor is set, so C++ has it too. The table already holds its own copy of
    // C, so the words added here do not reach it.
    CodeLanguage cpp = c;
    cpp.keywords.unite(codeWords(kCodeCppKeywords));
    cpp.types.unite(codeWords("wchar_t char8_t char16_t char32_t"));
    cpp.literals.insert(QStringLiteral("nullptr"));
    cpp.builtIns = codeWords("std string vector map unordered_map set unique_ptr shared_ptr make_unique make_shared "
                             "cout cerr endl move forward size_t optional variant");
    add("cpp c++ cc cxx hpp hh hxx h++", cpp);

    CodeLanguage java
        = codeCLike("abstract assert break case catch class const continue default do else enum extends "
                    "final finally for goto if implements import instanceof interface native new package "
                    "private protected public return static strictfp super switch synchronized this throw "
                    "throws transient try volatile while var record yield sealed permits",
            "int long short byte char boolean float double void", "true false null");
    java.decorators = true;
    java.capitalTypes = true;
    java.builtIns = codeWords("System String Object Integer Long Double Boolean List Map Set ArrayList HashMap Math");
    add("java", java);

    CodeLanguage js = codeCLike(kCodeJsKeywords, "", "true false null undefined NaN Infinity");
    // Replaces the pair codeCLike set, to add the backtick of template literals.
    js.quotes = QLatin1StringView("\"'`");
    js.dollarIdentifiers = true;
    js.builtIns = codeWords(kCodeJsBuiltIns);
    add("javascript js jsx mjs cjs", js);

    // Starts from the finished JavaScript entry, so the backtick quote, dollar identifiers and
    // built-ins carry over.
    CodeLanguage ts = js;
    ts.keywords.unite(codeWords("interface type enum implements namespace declare abstract private protected public "
                                "readonly keyof infer is asserts module unique satisfies override"));
    // Assigned rather than united, since JavaScript has no types of its own to keep.
    ts.types = codeWords("string number boolean any unknown never void object bigint symbol");
    ts.decorators = true;
    ts.capitalTypes = true;
    add("typescript ts tsx mts cts", ts);

    CodeLanguage python;
    python.lineComment = QLatin1StringView("#");
    python.quotes = QLatin1StringView("\"'");
    python.tripleQuotes = true;
    python.stringPrefixes = true;
    python.decorators = true;
    python.keywords = codeWords("and as assert async await break class continue def del elif else except finally for "
                                "from global if import in is lambda nonlocal not or pass raise return try while with "
                                "yield match case");
    python.literals = codeWords("True False None");
    python.builtIns = codeWords("print len range int str float list dict set tuple open isinstance super self "
                                "enumerate zip map filter sum min max abs sorted type object Exception bytes");
    add("python py gyp ipython", python);

    CodeLanguage shell;
    shell.lineComment = QLatin1StringView("#");
    shell.quotes = QLatin1StringView("\"'`");
    shell.shellVariables = true;
    shell.keywords = codeWords("if then else elif fi for while until do done case esac in function select return exit "
                               "break continue local export readonly declare unset shift source alias time");
    shell.builtIns = codeWords("echo cd pwd ls cat grep sed awk printf read test set eval exec trap kill wait mkdir "
                               "rm cp mv chmod chown touch sudo apt apt-get git make cmake npm curl");
    add("bash sh shell zsh console shellsession", shell);

    // JSON with comments (jsonc) is read the same way.
    CodeLanguage json = codeCLike("", "", "true false null");
    json.quotes = QLatin1StringView("\"");
    json.jsonKeys = true;
    add("json jsonc json5", json);

    CodeLanguage sql = codeCLike("", "", "true false null");
    sql.lineComment = QLatin1StringView("--");
    sql.quotes = QLatin1StringView("'\"`");
    // Goes with word lists written in lower case throughout; a word added in capitals would break
    // that.
    sql.caseInsensitive = true;
    sql.keywords = codeWords("select from where insert into values update set delete create table drop alter add "
                             "column primary key foreign references index on join left right inner outer full cross "
                             "group by order having limit offset as and or not is in between like distinct union all "
                             "exists case when then else end begin commit rollback transaction view trigger default "
                             "unique check if asc desc returning with pragma replace");
    sql.types = codeWords("integer int bigint smallint text real blob varchar char numeric decimal boolean date "
                          "timestamp datetime float double");
    sql.builtIns = codeWords("count sum avg min max coalesce ifnull length lower upper substr abs round now");
    add("sql sqlite mysql postgresql pgsql", sql);

    CodeLanguage markup;
    // The family is all that is set: comment marks, quotes and word sets stay empty for markup.
    markup.family = CodeLanguage::Family::Markup;
    add("xml html xhtml htm svg rss atom plist xsl xsd vue", markup);

    CodeLanguage css;
    css.family = CodeLanguage::Family::StyleSheet;
    css.blockOpen = QLatin1StringView("/*");
    css.blockClose = QLatin1StringView("*/");
    css.quotes = QLatin1StringView("\"'");
    add("css scss less", css);
    return table;
}

} // namespace

// The table is a function-local static, so the first call builds it, and C++ makes that safe when
// several threads call at once. It is const from then on, so a returned pointer stays valid while
// the program runs and callers need not copy the language.
const CodeLanguage* findCodeLanguage(const QString& name)
{
    static const QHash<QString, CodeLanguage> table = codeLanguageTable();
    // Blanks around the name and its case do not matter: " C++ " finds the entry "c++". An empty
    // name finds nothing, as no language is stored under one.
    const auto it = table.constFind(name.trimmed().toLower());
    return it == table.cend() ? nullptr : &it.value();
}

} // namespace kestrine
