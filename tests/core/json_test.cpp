/*
 * Checks how JSON text becomes a Json value and how typed fields are read from it. Parsing refuses
 * bad text, numbers a double can't hold and nesting past json::kMaxNesting with one error type,
 * FormatError, while the read functions give a default for a missing key and throw for a value of
 * the wrong kind. Small builders make the nested and many-keyed texts; the plain Json::parse
 * serves as the reference for repeated keys, and the last test times parsing as the text grows.
 */
#include "core/errors/app_failure.h"
#include "core/json/json.h"
#include "fuzz_growth.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace kestrine;

TEST(JsonReaders, LenientAboutMissingStrictAboutKinds)
{
    const Json j = Json::parse(R"({"name":"Amy","n":3,"r":4.9,"flag":true,"nil":null,"list":["a","b"],"obj":{"x":1}})");
    EXPECT_EQ(json::readString(j, "name"), QStringLiteral("Amy"));
    EXPECT_EQ(json::readString(j, "missing"), QString());
    // A null counts as missing, so the caller's fallback is returned instead of a FormatError.
    EXPECT_EQ(json::readString(j, "nil", QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(json::readOptionalString(j, "missing"), std::nullopt);
    EXPECT_EQ(json::readInt(j, "n"), 3);
    EXPECT_EQ(json::readInt(j, "r"), 4); // reals are accepted where integers are expected
    EXPECT_EQ(json::readInt(j, "missing"), 0);
    EXPECT_DOUBLE_EQ(json::readDouble(j, "n"), 3.0);
    EXPECT_TRUE(json::readBool(j, "flag"));
    EXPECT_FALSE(json::readBool(j, "missing"));
    EXPECT_EQ(json::readStringList(j, "list"), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(json::readStringList(j, "missing"), QStringList());
    ASSERT_NE(json::readObject(j, "obj"), nullptr);
    EXPECT_EQ(json::readObject(j, "nil"), nullptr);

    // A key that is present with another kind throws, even where a conversion looks easy: 3 is not
    // turned into "3", nor into true.
    EXPECT_THROW(json::readString(j, "n"), FormatError);
    EXPECT_THROW(json::readInt(j, "name"), FormatError);
    EXPECT_THROW(json::readBool(j, "n"), FormatError);
    EXPECT_THROW(json::readArray(j, "obj"), FormatError);
    EXPECT_THROW(json::parse("{broken"), FormatError);
}

TEST(JsonReaders, KeepsKeyOrderAndNumberKinds)
{
    const Json j = json::parse(R"({"z":1,"a":3.0,"m":2})");
    EXPECT_EQ(json::dump(j), QByteArray(R"({"z":1,"a":3.0,"m":2})"));
    // Whole numbers and reals stay apart after reading: 1 gives "1", but 3.0 keeps its fraction
    // and does not become "3".
    EXPECT_EQ(json::valueAsText(j["z"]), QStringLiteral("1"));
    EXPECT_EQ(json::valueAsText(j["a"]), QStringLiteral("3.0"));
    EXPECT_EQ(json::valueAsText(Json("x")), QStringLiteral("x"));
    // A null has no text at all, which callers can tell from an empty string.
    EXPECT_EQ(json::valueAsText(Json()), std::nullopt);
}

namespace {

QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// {"a":{"a":...{}...,"b":0},"b":0}, `depth` objects deep: the key after each deep value makes the
// reader move that value.
QByteArray nestedObjects(int depth)
{
    QByteArray text;
    // Both loops start at 1 because the innermost {} is a level itself. Depth 3 gives
    // {"a":{"a":{},"b":0},"b":0}.
    for (int i = 1; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "{}";
    for (int i = 1; i < depth; ++i) {
        text += ",\"b\":0}";
    }
    return text;
}

} // namespace

TEST(JsonReaders, EveryFailureOfParsingIsAFormatError)
{
    // Besides broken syntax, these hold numbers past the largest double (about 1.8e308), a high
    // surrogate without its partner, text after a complete value, nesting one level past the
    // bound, and nesting so deep that a reader recursing without a limit could exhaust the stack.
    const QByteArray cases[] = {
        "{broken",
        "",
        "1e309",
        "[-1e400]",
        R"({"id":1e309})",
        R"("\ud800")",
        "[1,2]x",
        nestedArrays(json::kMaxNesting + 1),
        nestedObjects(json::kMaxNesting + 1),
        nestedArrays(100'000),
        nestedObjects(100'000),
        QByteArray(100'000, '['),
    };
    for (const QByteArray& text : cases) {
        // The message shows just the first 40 bytes, since some of these texts run to 100 000
        // bytes or more.
        EXPECT_THROW(json::parse(text), FormatError) << text.left(40).toStdString();
    }
}

TEST(JsonReaders, NestingUpToTheBoundParses)
{
    const Json arrays = json::parse(nestedArrays(json::kMaxNesting));
    const Json* inner = &arrays;
    // The outermost array is already level 1, so the walk to the empty innermost one ends at the
    // full depth: "[[[]]]" takes two steps and gives 3.
    int depth = 1;
    while (!inner->empty()) {
        inner = &inner->front();
        ++depth;
    }
    EXPECT_EQ(depth, json::kMaxNesting);
    EXPECT_NO_THROW(json::parse(nestedObjects(json::kMaxNesting)));
    // The enclosing array uses up one level, as arrays and objects count towards the same bound.
    // With kMaxNesting - 1 objects inside, the text is exactly at the bound; one more object is
    // refused.
    EXPECT_NO_THROW(json::parse("[" + nestedObjects(json::kMaxNesting - 1) + ",1]"));
    EXPECT_THROW(json::parse("[" + nestedObjects(json::kMaxNesting) + ",1]"), FormatError);
}

TEST(JsonReaders, IntegersKeepToThe64BitRange)
{
    // Reals lose their fraction towards zero, so -3.7 gives -3, not -4. At the edges, -2^63 is
    // exact as a double and fits, whereas 2^63 is one past the maximum; the nearest double below
    // it is 2^63 - 1024, or 9223372036854774784. 2^64 - 1 would fit an unsigned integer but not
    // qint64.
    const struct {
        const char* text;
        std::optional<qint64> value; // none: a FormatError
    } cases[] = {
        { R"({"id":12.9})", 12 },
        { R"({"id":-3.7})", -3 },
        { R"({"id":9223372036854775807})", std::numeric_limits<qint64>::max() },
        { R"({"id":-9223372036854775808})", std::numeric_limits<qint64>::min() },
        { R"({"id":-9223372036854775808.0})", std::numeric_limits<qint64>::min() },
        { R"({"id":9223372036854774784.0})", Q_INT64_C(9223372036854774784) },
        { R"({"id":9223372036854775808.0})", std::nullopt },
        { R"({"id":9223372036854775808})", std::nullopt },
        { R"({"id":18446744073709551615})", std::nullopt },
        { R"({"id":1e30})", std::nullopt },
        { R"({"id":-1e30})", std::nullopt },
        { R"({"id":1.7976931348623157e308})", std::nullopt },
    };
    for (const auto& c : cases) {
        // Parsing stands outside the EXPECT_THROW checks because these texts are all valid JSON;
        // the range is enforced when the field is read.
        const Json object = json::parse(c.text);
        if (c.value) {
            EXPECT_EQ(json::readInt(object, "id"), *c.value) << c.text;
            EXPECT_EQ(json::readOptionalInt(object, "id"), c.value) << c.text;
        } else {
            EXPECT_THROW(json::readInt(object, "id"), FormatError) << c.text;
            // A value out of range throws here too, and is not passed off as an absent one.
            EXPECT_THROW(json::readOptionalInt(object, "id"), FormatError) << c.text;
        }
    }
}

namespace {

// An object of `count` keys "k0", "k1", ... valued `value`, then the same keys again valued
// `again` when given: what a repeated key does in an object past the reader's few scanned keys.
QByteArray keyedObject(int count, const char* value, const char* again = nullptr)
{
    QByteArray text = "{";
    for (int round = 0; round < (again ? 2 : 1); ++round) {
        for (int i = 0; i < count; ++i) {
            // Anything after the opening brace means a member came before, so the second round
            // also starts with a comma: count 2 with values 1 and 2 gives
            // {"k0":1,"k1":1,"k0":2,"k1":2}.
            text += (text.size() > 1 ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + (round ? again : value);
        }
    }
    return text + "}";
}

} // namespace

// A key given twice keeps the place of its first appearance and takes its last value, as nlohmann's
// own reader of ordered_json has it (the oracle here), in small objects and in large ones alike.
TEST(JsonReaders, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue)
{
    // Some repeats change the value's kind: the second text must end as {"a":[4],"b":2}. The last
    // one strips the braces from a large object to put its members between two "z" keys, the later
    // of which holds repeated keys itself.
    const QByteArray cases[] = {
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1},"b":2,"a":[4]})",
        R"({"a":[1],"a":{"y":{"y":1,"y":2}}})",
        R"({"b":1,"a":2,"b":{"c":1,"c":[2]}})",
        R"([{"a":1,"a":2},{"a":3}])",
        keyedObject(15, "1", "2"),
        keyedObject(16, "1", "[2]"),
        keyedObject(40, "{\"k1\":1,\"k1\":2}", "3"),
        "{\"z\":0," + keyedObject(100, "1").chopped(1).mid(1) + ",\"z\":" + keyedObject(20, "4", "5") + "}",
    };
    for (const QByteArray& text : cases) {
        const Json read = json::parse(text);
        const Json oracle = Json::parse(text.constData(), text.constData() + text.size());
        EXPECT_EQ(read, oracle) << text.left(80).toStdString();
        // Equality alone would let 1 pass for 1.0, so the written text is compared as well.
        EXPECT_EQ(json::dump(read), json::dump(oracle)) << text.left(80).toStdString();
    }
}

// Reading an answer takes time linear in its size whatever its shape: an object's insert once
// compared each key with every key before it (100 000 keys: 17 s). Each shape at a size and at four
// times it, in this thread's processor time, taking turns.
TEST(JsonReaders, EveryShapeIsReadInTimeLinearInItsSize)
{
    // Four times the text should take about 4 times as long if linear and 16 times if quadratic; 6
    // leaves room for noise and still tells them apart.
    constexpr double kGrowth = 6;
    constexpr double kGrowthBaseMs = fuzz::kTimeBaseMs;
    struct Shape {
        const char* name;
        QByteArray open;
        QByteArray (*piece)(int i);
        QByteArray close;
        int count;
    };
    // One level short of the bound, so that the object placed inside is at the deepest level
    // allowed.
    const QByteArray deep(json::kMaxNesting - 1, '[');
    const QByteArray deepEnd(json::kMaxNesting - 1, ']');
    const Shape shapes[] = {
        { "keys of one object", "{", [](int i) { return "\"k" + QByteArray::number(i) + "\":0"; }, "}", 4000 },
        { "keys sharing a long start", "{",
            [](int i) { return "\"" + QByteArray(200, 'p') + QByteArray::number(i) + "\":0"; }, "}", 1000 },
        { "keys of an object at the deepest level", deep + "{",
            [](int i) { return "\"k" + QByteArray::number(i) + "\":0"; }, "}" + deepEnd, 4000 },
        { "one key again and again", "{", [](int) { return QByteArray("\"key\":{\"a\":1}"); }, "}", 3000 },
        { "items of a long array", "[", [](int) { return QByteArray("0"); }, "]", 20000 },
        { "nestings to the bound", "[",
            [](int) { return QByteArray(json::kMaxNesting - 1, '[') + QByteArray(json::kMaxNesting - 1, ']'); }, "]",
            30 },
        { "objects of many keys in a list", "[", [](int i) { return keyedObject(40 + i % 7, "\"v\""); }, "]", 150 },
    };
    const auto text = [](const Shape& shape, int count) {
        QByteArray text = shape.open;
        for (int i = 0; i < count; ++i) {
            text += (i > 0 ? "," : "") + shape.piece(i);
        }
        return text + shape.close;
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Both texts are built before the clock runs, so building them is not timed.
        const QByteArray small = text(shape, shape.count);
        const QByteArray large = text(shape, 4 * shape.count);
        // A text that was refused early would make the timing meaningless, so the large one must
        // parse first.
        ASSERT_NO_THROW(json::parse(large));
        const fuzz::TimeGrowth growth
            = fuzz::timeInTurns([&] { json::parse(small); }, [&] { json::parse(large); }, kGrowth, kGrowthBaseMs);
        EXPECT_TRUE(growth.within(kGrowth, kGrowthBaseMs))
            << growth.largeMs << " ms at four times the size against " << growth.smallMs << " ms";
    }
}
