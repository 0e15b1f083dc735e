// The reader's pure rules: graded tokens and sentence pairs of an analysis result, the span rules,
// the card quote, and the highlights of assisted reading.
#include "core/errors/app_failure.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/domain/quote_location.h"
#include "features/study/study_providers.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A note over the characters from `start` up to but not including `end`; fields not set here keep
// their defaults.
LearningAnnotation annotationAt(qint64 start, qint64 end, QRgb color)
{
    LearningAnnotation annotation;
    annotation.startOffset = start;
    annotation.endOffset = end;
    annotation.colorValue = color;
    return annotation;
}

// Each run as "<text>|<text colour or ->|<e when emphasised>|on <colour behind it, when any>".
QStringList runsOf(const QString& text, const std::vector<ReaderSpan>& spans)
{
    // Two examples: "hard|ffd9534f|e" is a coloured, emphasised run, and "banana|-|on ff112233"
    // has no text colour but a highlight behind it. Colours print as lower-case hex with the alpha
    // first.
    QStringList runs;
    for (const ReaderSpan& span : spans) {
        runs << text.mid(span.start, span.length) + QLatin1Char('|')
                + (span.color ? QString::number(*span.color, 16) : QStringLiteral("-"))
                + (span.emphasised ? QStringLiteral("|e") : QString())
                + (span.highlight ? QStringLiteral("|on ") + QString::number(*span.highlight, 16) : QString());
    }
    return runs;
}

// The range defaults to 0-0, which is enough for tests that only read the result.
ChapterInfo chapterWith(
    const QString& id, const QString& result, const char* state = "complete", qint64 start = 0, qint64 end = 0)
{
    ChapterInfo chapter;
    chapter.id = id;
    chapter.title = id;
    chapter.state = s(state);
    chapter.startOffset = start;
    chapter.endOffset = end;
    chapter.resultJson = result;
    return chapter;
}

TEST(GradedText, ParsesTokensOfAResult)
{
    // Elements that are no object or have no usable text are dropped, and the others keep their
    // order. Levels are cut towards zero, so 4.7 gives 4 and -2.9 gives -2; a missing or null
    // level is 0. Categories match in any letter case, and an unknown one such as "idiom" counts
    // as a word. The number 42 is taken as the text "42".
    const Json result = Json::parse(R"({"words": [
        {"text": "take off", "level": 5, "category": "Phrase"},
        {"text": "", "level": 2},
        "not an object",
        {"text": "idiom", "level": 4.7, "category": "idiom"},
        {"text": "which he said", "category": "CLAUSE"},
        {"text": "because", "level": -2.9, "category": "subordinate"},
        {"level": 3},
        {"text": 42, "level": null}
    ]})");
    const std::vector<GradedToken> tokens = parseAnnotationsResult(result);
    const std::vector<GradedToken> expected {
        { s("take off"), 5, GradedCategory::phrase },
        { s("idiom"), 4, GradedCategory::word },
        { s("which he said"), 0, GradedCategory::clause },
        { s("because"), -2, GradedCategory::subordinate },
        { s("42"), 0, GradedCategory::word },
    };
    EXPECT_EQ(tokens, expected);
    EXPECT_EQ(gradedCategoryText(GradedCategory::phrase), s("GradedCategory.phrase"));
}

TEST(GradedText, ResultsWithoutWordsAndLevelsGivenAsText)
{
    EXPECT_TRUE(parseAnnotationsResult(Json::object()).empty());
    // "words" that is no list counts as absent and raises no error.
    EXPECT_TRUE(parseAnnotationsResult(Json::parse(R"({"words": {"text": "a"}})")).empty());
    const Json textLevel = Json::parse(R"({"words": [{"text": "fine", "level": 2}, {"text": "bad", "level": "4"}]})");
    // A level given as text is an error for the whole result, not just for its token: "fine"
    // before it is lost as well.
    EXPECT_THROW(parseAnnotationsResult(textLevel), FormatError);

    // The reader drops the tokens of that chapter only.
    const ChapterInfo broken = chapterWith(s("c1"), QString::fromStdString(textLevel.dump()));
    const ChapterInfo good = chapterWith(s("c2"), s(R"({"words": [{"text": "ok", "level": 6}]})"));
    // Valid JSON, but no object, so it holds no words to read.
    const ChapterInfo notAnObject = chapterWith(s("c3"), s("[1, 2]"));
    const std::vector<GradedToken> expected { { s("ok"), 6, GradedCategory::word } };
    // The chapters that can't be used come first on purpose: the good one after them must still be
    // read.
    EXPECT_EQ(chapterGradedTokens({ broken, notAnObject, good }), expected);
}

TEST(GradedText, ParsesSentencePairs)
{
    // A pair needs both texts, neither of them empty, so two of the six elements remain, in their
    // order. "isComplex" plays no part here; it matters to the highlights further down.
    const Json result = Json::parse(R"({"sentences": [
        {"text": "One.", "translation": "一。"},
        {"text": "No translation."},
        {"text": "Empty translation.", "translation": ""},
        {"translation": "没有原文"},
        7,
        {"text": "Two.", "translation": "二。", "isComplex": true}
    ]})");
    const std::vector<SentenceTranslation> expected { { s("One."), s("一。") }, { s("Two."), s("二。") } };
    EXPECT_EQ(parseSentences(result), expected);
    EXPECT_TRUE(parseSentences(Json::parse(R"({"sentences": "none"})")).empty());
}

TEST(GradedText, AnnotationTable)
{
    // The colours are compared in full, with the leading FF as opaque alpha, so a changed shade or
    // label fails here.
    const struct {
        AnnotationType type;
        const char* label;
        QRgb color;
    } cases[] {
        { AnnotationType::understanding, "理解", 0xFFCFE3D5 },
        { AnnotationType::question, "疑问", 0xFFF5D2A7 },
        { AnnotationType::important, "重点", 0xFFF4E2A3 },
        { AnnotationType::grammar, "语法", 0xFFC9DDF0 },
        { AnnotationType::inspiration, "启发", 0xFFDED3EC },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(annotationLabel(c.type), s(c.label));
        EXPECT_EQ(annotationColor(c.type), c.color);
    }
}

TEST(GradedText, SpanRules)
{
    const QRgb red = 0xFFD9534F; // word, the first category
    const QRgb phrase = 0xFFB8860B;
    // A run is an unbroken stretch of ASCII letters, digits and underscores, or an unbroken
    // stretch of other characters. "naïve_1" therefore falls into three runs, because the ï is not
    // ASCII.
    const struct {
        const char* name;
        const char* text;
        // A token colours the run that begins where its text first occurs: "take off" at 0 colours
        // "take" but not "off". Of two tokens at the same place the earlier in the list stays,
        // which is why "tree" takes the clause colour.
        std::vector<GradedToken> tokens;
        // Order counts, as a later annotation paints over an earlier one. A run then takes the
        // colour of its first painted position: with 4-6 and 2-3 on "abcdef" that is position 2,
        // so the second colour fills the run. Clamped to "ab cd", -4 to 1 becomes 0-1 and 4 to 99
        // becomes 4-5, while 9 to 2 is empty and paints nothing.
        std::vector<LearningAnnotation> annotations;
        // The learner's level. A token is coloured only above it: at level 3 a token of 3 stays
        // plain and one of 4 is coloured.
        qint64 level;
        QStringList runs;
    } cases[] {
        { "a token at the learner's level stays plain, one above is coloured", "easy hard",
            { { s("easy"), 3, GradedCategory::word }, { s("hard"), 4, GradedCategory::word } }, {}, 3,
            { s("easy|-"), s(" |-"), s("hard|") + QString::number(red, 16) + s("|e") } },
        { "a phrase colours only the run at its start, not emphasised", "take off now",
            { { s("take off"), 5, GradedCategory::phrase } }, {}, 3,
            { s("take|") + QString::number(phrase, 16), s(" |-"), s("off|-"), s(" |-"), s("now|-") } },
        { "a token is placed at its first occurrence only", "word, word", { { s("word"), 6, GradedCategory::word } },
            {}, 1, { s("word|") + QString::number(red, 16) + s("|e"), s(", |-"), s("word|-") } },
        { "the first token registered at a place keeps it", "tree",
            { { s("tree"), 6, GradedCategory::clause }, { s("tree"), 6, GradedCategory::word } }, {}, 1,
            { s("tree|ff557a66") } },
        { "an annotation inside a run colours the whole run and beats the grade", "banana split",
            { { s("banana"), 6, GradedCategory::word } }, { annotationAt(1, 3, 0xFF112233) }, 1,
            { s("banana|-|on ff112233"), s(" |-"), s("split|-") } },
        { "the later annotation wins where they overlap", "abcdef", {},
            { annotationAt(0, 6, 0xFF000001), annotationAt(0, 6, 0xFF000002) }, 3, { s("abcdef|-|on ff000002") } },
        { "the first coloured position of a run decides", "abcdef", {},
            { annotationAt(4, 6, 0xFF000001), annotationAt(2, 3, 0xFF000002) }, 3, { s("abcdef|-|on ff000002") } },
        { "offsets outside the text are clamped", "ab cd", {},
            { annotationAt(-4, 1, 0xFF000003), annotationAt(4, 99, 0xFF000004), annotationAt(9, 2, 0xFF000005) }, 3,
            { s("ab|-|on ff000003"), s(" |-"), s("cd|-|on ff000004") } },
        { "word characters are ASCII only", "naïve_1 中文。x", {}, {}, 3,
            { s("na|-"), s("ï|-"), s("ve_1|-"), s(" 中文。|-"), s("x|-") } },
        { "an empty text gives no runs", "", { { s("x"), 9, GradedCategory::word } }, {}, 1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = s(c.text);
        const std::vector<ReaderSpan> spans = buildReaderSpans(text, c.tokens, c.annotations, c.level);
        EXPECT_EQ(runsOf(text, spans), c.runs);
        // Put together, the runs must give back the text exactly, so none may be missing, overlap
        // or stand out of order.
        QString joined;
        for (const ReaderSpan& span : spans) {
            joined += text.mid(span.start, span.length);
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(GradedText, AssistedHighlightColourStandsApartFromALearnersGrammarNote)
{
    LearningAnnotation ai = annotationAt(0, 3, kAssistedHighlightColor);
    LearningAnnotation mine = annotationAt(4, 7, annotationColor(AnnotationType::grammar));
    const std::vector<ReaderSpan> spans = buildReaderSpans(s("one two"), {}, { ai, mine }, 3);
    ASSERT_EQ(spans.size(), 3u);
    // Written out as a number instead of the constant, so a change of the constant is noticed. The
    // three runs are "one", the space and "two", hence the indexes 0 and 2.
    EXPECT_EQ(spans[0].highlight, std::optional<QRgb>(0xFFDDD9F1));
    EXPECT_EQ(spans[2].highlight, std::optional<QRgb>(0xFFC9DDF0));
}

TEST(QuoteLocation, Cases)
{
    // "one" stands at 0 and 8, "two" at 4, "three" at 12, and the text is 17 characters long.
    const QString text = s("one two one three");
    using Kind = QuoteLocation::Kind;
    const struct {
        const char* name;
        // The offset is tried first: "one" at 8 is found although it occurs twice. If the quote is
        // not there, the whole text is searched and a single occurrence is accepted. At 16 "three"
        // would run past the end, so the search finds it at 12; "one" at 3 does not match and has
        // two candidates, so it is lost.
        std::optional<qint64> offset;
        // Without an offset, or with a missing or empty quote, there is nothing to locate, and the
        // result is ignored rather than lost.
        std::optional<QString> quote;
        QuoteLocation expected;
    } cases[] {
        { "exact at its offset", 8, s("one"), { Kind::found, 8 } },
        { "moved but unique", 0, s("three"), { Kind::found, 12 } },
        { "a negative offset searches", -3, s("two"), { Kind::found, 4 } },
        { "ambiguous", 3, s("one"), { Kind::lost, 0 } },
        { "nowhere", 0, s("four"), { Kind::lost, 0 } },
        { "out of range", 16, s("three"), { Kind::found, 12 } },
        { "beyond the end and absent", 100, s("zz"), { Kind::lost, 0 } },
        { "overlapping occurrences count twice", 0, s("aa"), { Kind::lost, 0 } },
        { "no offset", std::nullopt, s("two"), { Kind::ignored, 0 } },
        { "no quote", 4, std::nullopt, { Kind::ignored, 0 } },
        { "empty quote", 4, s(""), { Kind::ignored, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In "xaaax" the quote "aa" fits at 1 and at 2, so it is ambiguous. The subject is chosen
        // by the case's name, and both strings must stay the same: in `text` "aa" does not occur
        // at all and would be lost for another reason.
        const QString subject
            = QString::fromUtf8(c.name) == s("overlapping occurrences count twice") ? s("xaaax") : text;
        EXPECT_EQ(locateQuote(subject, c.offset, c.quote), c.expected);
    }
}

ChapterInfo analysed(const QString& id, qint64 start, qint64 end, const char* result, const char* state = "complete")
{
    return chapterWith(id, s(result), state, start, end);
}

TEST(AssistedHighlights, IdsColourAndFirstOccurrences)
{
    //                  0         1         2         3         4
    //                  0123456789012345678901234567890123456789012345
    const QString text = s("cat dog cat. Big one here. fox owl emu. Long.");
    // A fixed moment, so that createdAt can be compared exactly.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Each chapter is searched only within its own range, so "fox" listed in c1 (0-26) finds
    // nothing there, while c2 (26-39) finds it at 27. A sentence counts only when isComplex is the
    // boolean true; the text "true" and a missing flag do not. The "sentences" object of c2 is
    // passed over without losing its words.
    const std::vector<ChapterInfo> chapters {
        analysed(s("c1"), 0, 26,
            R"({"words": [{"text": "cat"}, {"text": "dog"}, {"text": "fox"}, {"text": ""}, "x"],
                "sentences": [{"text": "Big one here.", "isComplex": true}, {"text": "cat dog cat.", "isComplex": "true"},
                              {"text": "cat dog cat."}]})"),
        analysed(s("c2"), 26, 39,
            R"({"words": [{"text": "fox"}, {"text": "owl"}, {"text": "emu"}], "sentences": {"text": "x"}})"),
        analysed(s("c3"), 39, 99, R"({"words": [{"text": "Long"}]})"),
        analysed(s("c4"), 39, 45, R"({"words": [{"text": "Long"}]})", "stale"),
    };
    const std::vector<LearningAnnotation> highlights = aiHighlights(s("doc"), text, chapters, now);
    QStringList seen;
    for (const LearningAnnotation& highlight : highlights) {
        // The id holds the chapter and a number that runs on through all chapters: c1 uses 0 to 2,
        // so c2 starts at 3. Entries that give no highlight use up no number.
        seen << highlight.id + QLatin1Char('=') + highlight.selectedText + QLatin1Char('@')
                + QString::number(highlight.startOffset) + QLatin1Char('-') + QString::number(highlight.endOffset);
        EXPECT_EQ(highlight.documentId, s("doc"));
        // No learner owns these highlights, and -1 marks that.
        EXPECT_EQ(highlight.ownerId, -1);
        EXPECT_EQ(highlight.type, AnnotationType::grammar);
        EXPECT_EQ(highlight.colorValue, 0xFFDDD9F1);
        EXPECT_TRUE(highlight.note.isEmpty());
        EXPECT_EQ(highlight.createdAt, now);
        // Ties the offsets to the text: "dog" at 4-7 is three characters, with the end not
        // included.
        EXPECT_EQ(text.mid(highlight.startOffset, highlight.endOffset - highlight.startOffset), highlight.selectedText);
    }
    // Words before sentences in a chapter; "fox" of the first chapter lies in the second's text;
    // the third chapter reaches past the text and the fourth is stale.
    EXPECT_EQ(seen,
        (QStringList { s("ai:c1:0=cat@0-3"), s("ai:c1:1=dog@4-7"), s("ai:c1:2=Big one here.@13-26"),
            s("ai:c2:3=fox@27-30"), s("ai:c2:4=owl@31-34"), s("ai:c2:5=emu@35-38") }));
    EXPECT_TRUE(aiHighlights(s("doc"), text, { analysed(s("c"), 0, 10, "{}", "draft") }, now).empty());
}

} // namespace
} // namespace kestrine::test
