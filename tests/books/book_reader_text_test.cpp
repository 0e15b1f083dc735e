// The book reader's rules without a screen: the speech text of a chapter, where its pictures come
// from, and the reading minutes.
#include "features/books/domain/book_reader_text.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::book_reader;

namespace {

// The name only appears in failure messages. The generated tests are called by their row number
// instead, because GoogleTest allows just letters, digits and underscores there, and these names
// hold blanks and commas.
struct SpeechCase {
    const char* name;
    const char* markdown;
    const char* spoken;
};

class BookSpeechText : public ::testing::TestWithParam<SpeechCase> { };

// The comparison is exact, so each blank counts: "Use `npm i` now" must give three blanks between
// the words, the two that stood around the code and the one that replaces it.
TEST_P(BookSpeechText, StripsTheMarkdown)
{
    EXPECT_EQ(speechText(s(GetParam().markdown)), s(GetParam().spoken)) << GetParam().name;
}

// The long escape row shows how the rules meet: escaped stars, underscores and backticks vanish
// like unescaped ones, so `\*x\*` gives "x" and `a\_b` gives "ab". The span `d\` still goes as
// code, although a backslash stands before its closing backtick. In the linked image row the
// link's text is the picture, which becomes a blank, and trimming leaves nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BookSpeechText,
    ::testing::Values(
        // The blank line goes with the first bullet mark: the whitespace before a mark spans lines.
        SpeechCase { "heading, list and link",
            "## Title words\n\n- first item\n- second [link text](http://x.y/z) item",
            "Title words\nfirst item\nsecond link text item" },
        SpeechCase { "all heading levels", "# One\n###### Six\n####### Seven", "One\nSix\n####### Seven" },
        SpeechCase { "a hash without a blank stays", "#hashtag and C# too", "#hashtag and C# too" },
        SpeechCase { "star and plus bullets, indented", "* a\n  + b", "a\nb" },
        SpeechCase { "numbered items", "1. one\n22. two\n3.not", "one\ntwo\n3.not" },
        SpeechCase { "fenced code across lines", "Before\n```js\nlet x = `a`;\n```\nAfter", "Before\n \nAfter" },
        SpeechCase { "inline code", "Use `npm i` now", "Use   now" },
        SpeechCase { "inline code over a line break", "a `b\nc` d", "a   d" },
        SpeechCase { "an image becomes a space", "See ![alt text](/a.png) here", "See   here" },
        SpeechCase { "a linked image keeps the link's text", "[![x](/a.png)](http://u)", "" },
        SpeechCase { "emphasis marks go", "**bold** _it_ ~~gone~~ snake_case", "bold it gone snakecase" },
        SpeechCase { "blank runs shrink", "a\n\n\n\nb\n\n\nc", "a\n\nb\n\nc" },
        // A chapter made from a page escapes its text and writes its breaks with backslashes.
        SpeechCase { "escapes and hard breaks", "\\$ cp a \\${B}\\\n\\\\ end \\*x\\* a\\_b \\`c\\` `d\\`",
            "$ cp a ${B}\n\\ end x ab c" },
        SpeechCase { "escaped line starts are the page's text", "1984\\. That year\n\\# 1\n\\- dash",
            "1984. That year\n# 1\n- dash" },
        SpeechCase { "ECMAScript whitespace after a mark", "-\u00a0item\n#\u3000title", "item\ntitle" },
        SpeechCase { "trimmed", "\n\n  text \u00a0\n", "text" }, SpeechCase { "empty", "", "" }),
    [](const auto& info) { return std::to_string(info.index); });

// It ends without a slash, so the rows also show that "uploads/x.png" gets one put in between and
// "/root/a.png" gets no second one.
const QUrl kBookOrigin(QStringLiteral("http://127.0.0.1:8080"));

// All three addresses are compared in every row, so a source must leave the ones its kind does not
// use empty.
struct ImageCase {
    const char* address;
    ImageSource::Kind kind;
    const char* web;
    const char* local;
    const char* server;
};

class BookImageSource : public ::testing::TestWithParam<ImageCase> { };

TEST_P(BookImageSource, ChoosesWhereToRead)
{
    const ImageCase& c = GetParam();
    const ImageSource source = imageSource(s(c.address), kBookOrigin);
    EXPECT_EQ(source.kind, c.kind) << c.address;
    EXPECT_EQ(source.webUrl, s(c.web)) << c.address;
    EXPECT_EQ(source.localPath, s(c.local)) << c.address;
    EXPECT_EQ(source.serverUrl, s(c.server)) << c.address;
}

// The local path is percent-decoded while the server address keeps its escapes: "a%20b" is read
// from disk as "a b" but requested as "a%20b". "/bad%zz.png" has no valid decoding, so it gets no
// local path and goes to the server as written. An empty address gives an empty server address,
// not the bare origin.
INSTANTIATE_TEST_SUITE_P(Cases, BookImageSource,
    ::testing::Values(
        ImageCase { "https://cdn.example/a.png", ImageSource::Kind::Web, "https://cdn.example/a.png", "", "" },
        ImageCase { "HTTP://cdn.example/a.png", ImageSource::Kind::Web, "HTTP://cdn.example/a.png", "", "" },
        ImageCase { "/root/epub/3/images/a%20b%E4%B8%AD.png", ImageSource::Kind::LocalOrServer, "",
            "/root/epub/3/images/a b中.png", "http://127.0.0.1:8080/root/epub/3/images/a%20b%E4%B8%AD.png" },
        ImageCase { "file:///root/a.png", ImageSource::Kind::LocalOrServer, "", "/root/a.png",
            "http://127.0.0.1:8080/root/a.png" },
        ImageCase { "uploads/x.png", ImageSource::Kind::LocalOrServer, "", "uploads/x.png",
            "http://127.0.0.1:8080/uploads/x.png" },
        ImageCase { "/bad%zz.png", ImageSource::Kind::Server, "", "", "http://127.0.0.1:8080/bad%zz.png" },
        ImageCase { "", ImageSource::Kind::Server, "", "", "" }),
    [](const auto& info) { return std::to_string(info.index); });

TEST(BookServerImageUrl, KeepsWebAddressesAndPutsTheRestUnderTheOrigin)
{
    EXPECT_EQ(serverImageUrl(s("https://a/b.png"), kBookOrigin), s("https://a/b.png"));
    EXPECT_EQ(serverImageUrl(s("/uploads/b.png"), kBookOrigin), s("http://127.0.0.1:8080/uploads/b.png"));
    EXPECT_EQ(serverImageUrl(s("b.png"), kBookOrigin), s("http://127.0.0.1:8080/b.png"));
    EXPECT_EQ(serverImageUrl(s("file:///x/b.png"), kBookOrigin), s("http://127.0.0.1:8080/x/b.png"));
}

TEST(BookReadingMinutes, CutsTheSeconds)
{
    struct Case {
        qint64 elapsedMs;
        qint64 minutes;
    };
    // Part minutes are cut, not rounded: 179'000 ms is 2.98 minutes and gives 2. An end before the
    // start, as after a clock is set back, gives 0.
    for (const Case c : { Case { 0, 0 }, Case { 59'000, 0 }, Case { 59'999, 0 }, Case { 60'000, 1 }, Case { 61'000, 1 },
             Case { 179'000, 2 }, Case { 3'600'000, 60 }, Case { -5'000, 0 } }) {
        // The start is not zero, so a result taken from the end time alone would fail: 1'000'000
        // ms is already 16 minutes.
        EXPECT_EQ(readingMinutes(1'000'000, 1'000'000 + c.elapsedMs), c.minutes) << c.elapsedMs;
    }
}

} // namespace
