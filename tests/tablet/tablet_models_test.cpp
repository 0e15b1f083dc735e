// The ink vector format, resolveAnchor and captured pages.
#include "core/errors/app_failure.h"
#include "features/tablet/domain/capture_draft.h"
#include "features/tablet/domain/tablet_models.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrine::test {
namespace {

// The message of the decoding failure, "" when it decodes, "type" for a kind mismatch.
QString decodeFailure(const std::string& file)
{
    // Only FormatError is caught, so any other exception leaves the helper and fails the calling
    // test. A kind mismatch is recognised by " should be " in its message and shortened to "type",
    // which spares the table below the exact wording. Other messages come back unchanged.
    try {
        InkDrawing::decode(QByteArray::fromStdString(file));
        return {};
    } catch (const FormatError& error) {
        const QString message = error.message();
        return message.contains(QLatin1String(" should be ")) ? QStringLiteral("type") : message;
    }
}

// `strokes` is pasted in as raw JSON, so a case can pass a list, "{}" or something malformed. The
// version and canvas size around it are the accepted ones, which leaves the strokes as the cause
// of a failure.
std::string header(const std::string& strokes)
{
    return R"({"formatVersion":1,"canvasWidth":1000,"canvasHeight":650,"strokes":)" + strokes + "}";
}

// `count` valid points as a JSON list body.
std::string points(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The comma goes in front of each point but the first, so a count of 2 gives
        // "[0.5,0.5,1],[0.5,0.5,1]". With no outer brackets, a caller can join further points onto
        // the list.
        out += (i ? "," : "") + std::string("[0.5,0.5,1]");
    }
    return out;
}

TEST(InkCodec, EncodesKeysInOrderAndRealsAsReals)
{
    EXPECT_EQ(InkDrawing {}.encode(),
        QByteArray(R"({"formatVersion":1,"canvasWidth":1000,"canvasHeight":650,"strokes":[]})"));
    // 4280826725 is more than a signed 32-bit integer holds and -1 must keep its sign, so colours
    // need a wider signed type. The width 3 and the coordinates 0 and 1 show that whole reals keep
    // a decimal point, and 1e-7 that a small one is written with an exponent.
    const InkDrawing drawing { { InkStroke { 4280826725, 3, { { 0, 1, 0.5 }, { 1e-7, 0.25, 1 } } },
        InkStroke { -1, 2.5, { { 0.1, 0.2, 0.3 } } } } };
    // Comparing whole bytes pins the key order and the number format, which a comparison of parsed
    // JSON would let slip.
    EXPECT_EQ(drawing.encode(),
        QByteArray(R"({"formatVersion":1,"canvasWidth":1000,"canvasHeight":650,"strokes":[)"
                   R"({"color":4280826725,"width":3.0,"points":[[0.0,1.0,0.5],[1e-7,0.25,1.0]]},)"
                   R"({"color":-1,"width":2.5,"points":[[0.1,0.2,0.3]]}]})"));
    EXPECT_EQ(InkDrawing::decode(drawing.encode()), drawing);
    EXPECT_EQ(InkDrawing::decode(InkDrawing {}.encode()), InkDrawing {});

    // JSON has no form for NaN, so encoding has to throw rather than produce bytes that could not
    // be read back.
    const InkDrawing broken { { InkStroke { 1, std::numeric_limits<double>::quiet_NaN(), { { 0, 0, 0 } } } } };
    EXPECT_THROW(broken.encode(), FormatError);
}

TEST(InkCodec, DecodeRefusalsInTheirOrder)
{
    // Half of the allowed points. Two strokes of 25,000 make exactly 50,000, which shows that the
    // limit counts the points of the whole drawing and not those of one stroke.
    const std::string fifty = points(25'000);
    // Several cases hold two faults at once, and the expected message tells which check comes
    // first. The version and canvas size are checked before the kind of `strokes`, a stroke's
    // width before its points, and the point count before the shape of the point that exceeds it:
    // the 50,001st, "[9]", gives the size message and not the coordinate one.
    const struct {
        const char* name;
        // 1e400 is beyond the largest double, about 1.8e308, yet it must fail as a value out of
        // range and not as broken JSON. The same number is a kind mismatch as a colour, which has
        // to be an integer, and does no harm under an unknown key. At the other end 1e-400 is too
        // small for a double and fails like the width 0.
        std::string file;
        // "" means that the file decodes, "type" a value of the wrong kind and "json" text that
        // the parser refuses. Anything else is the exact message.
        const char* failure;
    } cases[] {
        { "version 1.0 passes", R"({"formatVersion":1.0,"canvasWidth":1000.0,"canvasHeight":650,"strokes":[]})", "" },
        { "version 2", R"({"formatVersion":2,"canvasWidth":1000,"canvasHeight":650,"strokes":[]})",
            "不支持的笔迹版本" },
        { "version before strokes kind", R"({"canvasWidth":1000,"canvasHeight":650,"strokes":7})", "不支持的笔迹版本" },
        { "version as text", R"({"formatVersion":"1","canvasWidth":1000,"canvasHeight":650,"strokes":[]})",
            "不支持的笔迹版本" },
        { "height", R"({"formatVersion":1,"canvasWidth":1000,"canvasHeight":600,"strokes":[]})", "不支持的笔迹版本" },
        { "root a list", "[]", "type" },
        { "strokes not a list", header("{}"), "type" },
        { "width 30 passes", header(R"([{"color":1,"width":30,"points":[[0,0,0]]}])"), "" },
        { "width over 30", header(R"([{"color":1,"width":30.0001,"points":[[0,0,0]]}])"), "无效笔宽" },
        { "width 0", header(R"([{"color":1,"width":0,"points":[[0,0,0]]}])"), "无效笔宽" },
        { "width negative", header(R"([{"color":1,"width":-2,"points":[[0,0,0]]}])"), "无效笔宽" },
        { "width beyond doubles", header(R"([{"color":1,"width":1e400,"points":[]}])"), "无效笔宽" },
        { "width beyond doubles below", header(R"([{"color":1,"width":-1e400,"points":[]}])"), "无效笔宽" },
        { "version beyond doubles", R"({"formatVersion":1e400,"canvasWidth":1000,"canvasHeight":650,"strokes":[]})",
            "不支持的笔迹版本" },
        { "height beyond doubles", R"({"formatVersion":1,"canvasWidth":1000,"canvasHeight":-1E+400,"strokes":7})",
            "不支持的笔迹版本" },
        { "coordinate beyond doubles", header(R"([{"color":1,"width":3,"points":[[0,1e400,0]]}])"), "无效笔迹坐标" },
        { "coordinate of 400 digits",
            header(R"([{"color":1,"width":3,"points":[[0,0,)" + std::string(400, '9') + "]]}]"), "无效笔迹坐标" },
        { "colour beyond doubles", header(R"([{"color":1e400,"width":3,"points":[[0,0,0]]}])"), "type" },
        { "overflowing text stays text", header(R"([{"color":1,"width":"1e400","points":[]}])"), "type" },
        { "overflowing key ignored",
            R"({"1e400":[1e400],"formatVersion":1,"canvasWidth":1000,"canvasHeight":650,"strokes":[]})", "" },
        { "tiny width", header(R"([{"color":1,"width":1e-400,"points":[]}])"), "无效笔宽" },
        { "width before points", header(R"([{"width":31,"points":[]}])"), "无效笔宽" },
        { "width before bad points", header(R"([{"width":31,"points":[[5]]}])"), "无效笔宽" },
        { "width a text", header(R"([{"width":"3","points":[]}])"), "type" },
        { "stroke not an object", header("[[1]]"), "type" },
        { "points not a list", header(R"([{"width":3,"points":{}}])"), "type" },
        { "coordinates 0 and 1 pass", header(R"([{"color":1,"width":3,"points":[[0,1,0],[1,0,1]]}])"), "" },
        { "coordinate below 0", header(R"([{"color":1,"width":3,"points":[[-0.0001,0,0]]}])"), "无效笔迹坐标" },
        { "coordinate over 1", header(R"([{"color":1,"width":3,"points":[[0,1.0001,0]]}])"), "无效笔迹坐标" },
        { "two numbers", header(R"([{"color":1,"width":3,"points":[[0,0]]}])"), "无效笔迹坐标" },
        { "four numbers", header(R"([{"color":1,"width":3,"points":[[0,0,0,0]]}])"), "无效笔迹坐标" },
        { "point not a list", header(R"([{"color":1,"width":3,"points":[5]}])"), "type" },
        { "point with a text", header(R"([{"color":1,"width":3,"points":[[0,"0",0]]}])"), "type" },
        { "empty stroke dropped, colour unread", header(R"([{"width":3,"points":[],"color":"red"}])"), "" },
        { "colour a real", header(R"([{"color":1.0,"width":3,"points":[[0,0,0]]}])"), "type" },
        { "colour missing", header(R"([{"width":3,"points":[[0,0,0]]}])"), "type" },
        { "unknown keys ignored",
            R"({"x":[],"formatVersion":1,"canvasWidth":1000,"canvasHeight":650,"strokes":[{"z":{},"color":1,"width":3,"points":[[0,0,0]]}]})",
            "" },
        { "50000 points pass",
            header("[{\"color\":1,\"width\":3,\"points\":[" + fifty + "]},{\"color\":1,\"width\":3,\"points\":[" + fifty
                + "]}]"),
            "" },
        { "the 50001st fails even malformed",
            header("[{\"color\":1,\"width\":3,\"points\":[" + fifty + "]},{\"color\":1,\"width\":3,\"points\":[" + fifty
                + ",[9]]}]"),
            "笔迹过大" },
        { "not json", "{", "json" },
        { "not utf-8", std::string("{\"a\":\"\xff\"}"), "json" },
        { "byte order mark", "\xEF\xBB\xBF" + header("[]"), "json" },
    };
    for (const auto& c : cases) {
        // Adds the case name to each failure reported in this pass of the loop, since all cases
        // share the same assertions.
        SCOPED_TRACE(c.name);
        const QString failure = decodeFailure(c.file);
        if (QLatin1String(c.failure) == QLatin1String("json")) {
            // The wording of a parser error is left open. It only has to be there and must not be
            // a kind mismatch, which would mean that the text had been parsed after all.
            EXPECT_FALSE(failure.isEmpty());
            EXPECT_NE(failure, QStringLiteral("type"));
        } else {
            EXPECT_EQ(failure.toStdString(), c.failure);
        }
    }
}

TEST(InkCodec, AFileOverTheSizeBoundIsRefusedBeforeItIsRead)
{
    // Padding is legal JSON, so only the size tells the two files apart.
    const std::string file = header("[]");
    std::string atBound = file;
    // The spaces go in just before the closing brace, so the text stays one valid object. Adding
    // the bound less the present length brings the file to exactly kMaxFileBytes.
    atBound.insert(atBound.size() - 1, size_t(InkDrawing::kMaxFileBytes) - file.size(), ' ');
    ASSERT_EQ(qint64(atBound.size()), InkDrawing::kMaxFileBytes);
    // The bound itself is allowed; one more space, in the next check, is refused.
    EXPECT_EQ(decodeFailure(atBound), QString());
    EXPECT_EQ(decodeFailure(atBound + " "), s("笔迹过大"));
    // Nor is a large file that is not JSON at all read any further.
    EXPECT_EQ(decodeFailure(std::string(size_t(InkDrawing::kMaxFileBytes) + 1, '[')), s("笔迹过大"));
}

TEST(InkCodec, DropsStrokesWithoutPointsAndKeepsTheRestInOrder)
{
    const InkDrawing drawing = InkDrawing::decode(QByteArray::fromStdString(header(
        R"([{"color":5,"width":1,"points":[[0.5,0.5,0.5]]},{"width":2,"points":[]},{"color":4294967295,"width":1.5,"points":[[0,0,0],[1,1,1]]}])")));
    // The middle stroke has no points and no colour. It is dropped before its colour is asked for,
    // so the missing key does not fail the file.
    ASSERT_EQ(drawing.strokes.size(), 2u);
    EXPECT_EQ(drawing.strokes[0].color, 5);
    // All 32 bits are set here. Narrowed to a signed 32-bit integer the colour would turn into -1.
    EXPECT_EQ(drawing.strokes[1].color, 4294967295LL);
    EXPECT_DOUBLE_EQ(drawing.strokes[1].width, 1.5);
    EXPECT_EQ(drawing.strokes[1].points.size(), 2u);
}

TEST(ResolveAnchor, TrustedAndUntrustedOffsets)
{
    // In UTF-16 code units "a" is at 0, the first emoji at 1 and 2, "b" at 3 and the second emoji
    // at 4 and 5. The offsets below count these units, not visible characters.
    const QString pair = s("a😀b😀");
    // A trusted offset wins when the quote stands exactly there, even if it also occurs elsewhere.
    // Otherwise the quote must occur exactly once, and its place is the answer. In "abcabc" a
    // trusted 3 gives 3, but 5 does not match and leaves two candidates, so there is no result. In
    // "xxabc" the offset -1 is out of range and the only match, 2, is taken.
    const struct {
        const char* name;
        QString text;
        QString quote;
        qint64 offset;
        bool trust;
        // Overlapping matches count separately: "aa" is found in "aaa" at 0 and at 1, so without a
        // trusted offset it is ambiguous. The lone half 0xD83D likewise occurs at 1 and at 4. An
        // empty quote never resolves.
        std::optional<qint64> result;
    } cases[] {
        { "trusted, quote there", s("abcabc"), s("abc"), 3, true, 3 },
        { "trusted, text differs, twice", s("abcabc"), s("abc"), 5, true, std::nullopt },
        { "untrusted, twice", s("abcabc"), s("abc"), 3, false, std::nullopt },
        { "negative offset, once", s("xxabc"), s("abc"), -1, true, 2 },
        { "beyond the end, once", s("xxabc"), s("abc"), 99, true, 2 },
        { "overlapping occurrences", s("aaa"), s("aa"), 0, false, std::nullopt },
        { "overlapping, trusted offset", s("aaa"), s("aa"), 1, true, 1 },
        { "empty quote at a valid offset", s("abc"), QString(), 0, true, std::nullopt },
        { "quote longer than the text", s("ab"), s("abc"), 0, true, std::nullopt },
        { "not found", s("abc"), s("x"), 0, true, std::nullopt },
        { "no case folding", s("ABC"), s("abc"), 0, true, std::nullopt },
        { "surrogate pair counted in code units", pair, s("b😀"), 3, true, 3 },
        { "untrusted, pair once", pair, s("b😀"), 0, false, 3 },
        { "half a pair twice", pair, QString(QChar(0xD83D)), 1, false, std::nullopt },
        { "offset inside a pair", pair, s("😀b"), 2, true, 1 },
        { "offset at the top of the range", s("xxabc"), s("abc"), std::numeric_limits<qint64>::max(), true, 2 },
        { "offset just below the top", s("xxabc"), s("abc"), std::numeric_limits<qint64>::max() - 2, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the offsets near the top of the range, adding the quote length of 3 would overflow a
        // qint64. They must behave like any offset past the end and fall back to the single match
        // at 2.
        EXPECT_EQ(resolveAnchor(c.text, c.quote, c.offset, c.trust), c.result);
    }
}

TEST(CapturedPageModel, DefaultsAndRequestIds)
{
    const CapturedPage a(QByteArray("o"), QByteArray("i"));
    const CapturedPage b(QByteArray("o"), QByteArray("i"));
    EXPECT_EQ(a.state, s("draft"));
    EXPECT_TRUE(a.text.isEmpty());
    // These are optionals, so the test is whether they are set. A confidence of 0.0 would count as
    // present.
    EXPECT_FALSE(a.confidence || a.taskId || a.originalKey || a.imageKey);
    EXPECT_NE(a.requestId, b.requestId);
    // A UUID in its usual text form has 36 characters, and the one at index 14 is the version
    // digit, here 7.
    EXPECT_EQ(a.requestId.size(), 36);
    EXPECT_EQ(a.requestId.at(14), QLatin1Char('7'));
    // A request id that is passed in is kept, so a page rebuilt from stored data keeps its
    // identity instead of getting a new one.
    const CapturedPage kept(QByteArray("o"), QByteArray("i"), { .text = s("t"), .requestId = s("r") });
    EXPECT_EQ(kept.requestId, s("r"));
    EXPECT_EQ(kept.text, s("t"));
}

TEST(CaptureDraftFormat, WritesKeysInOrderAndReadsStrictly)
{
    // The first page leaves taskId unset and the second its confidence, so both optionals are seen
    // as null and as a value. The null QString of the raw text is written as "", not as null.
    const CaptureDraftValue draft { s("标题"),
        { { s("o.jpg"), s("i.png"), s("文"), QString(), 1.0, s("draft"), s("r1"), std::nullopt },
            { s("o2.jpg"), s("i2.png"), s("t\n"), s("raw"), std::nullopt, s("draft"), s("r2"), s("task") } } };
    const QByteArray bytes = encodeCaptureDraft(draft);
    EXPECT_EQ(bytes,
        QString(
            s(R"({"title":"标题","pages":[)"
              R"({"original":"o.jpg","image":"i.png","text":"文","rawText":"","confidence":1.0,"state":"draft","requestId":"r1","taskId":null},)"
              R"({"original":"o2.jpg","image":"i2.png","text":"t\n","rawText":"raw","confidence":null,"state":"draft","requestId":"r2","taskId":"task"}]})"))
            .toUtf8());
    const CaptureDraftValue back = decodeCaptureDraft(bytes);
    EXPECT_EQ(back.title, draft.title);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0].confidence, 1.0);
    EXPECT_EQ(back.pages[1].taskId, s("task"));
    EXPECT_EQ(back.pages[1].text, s("t\n"));

    // In turn: a root that is no object, a title that is a number, pages that are no list, a
    // confidence given as text, and a page without its "original" key.
    for (const char* bad :
        { "[]", R"({"title":1,"pages":[]})", R"({"title":"t","pages":{}})",
            R"({"title":"t","pages":[{"original":"o","image":"i","text":"t","rawText":"","confidence":"x","state":"draft","requestId":"r","taskId":null}]})",
            R"({"title":"t","pages":[{"image":"i","text":"t","rawText":"","confidence":null,"state":"draft","requestId":"r","taskId":null}]})" }) {
        EXPECT_THROW(decodeCaptureDraft(QByteArray(bad)), FormatError) << bad;
    }
}

} // namespace
} // namespace kestrine::test
