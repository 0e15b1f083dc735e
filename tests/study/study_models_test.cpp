// Reading the service's quiz, wrong-question and word-book replies, and stored analysis results.
#include "core/errors/app_failure.h"
#include "features/study/domain/quiz_models.h"
#include "features/study/domain/study_models.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

Json parsed(const char* text)
{
    // Literals become Json before the tested readers see them, so the FormatError checks are about
    // missing or mistyped fields and not about JSON syntax.
    return Json::parse(text);
}

TEST(QuizModels, QuestionTypesFromTheServiceWords)
{
    struct Case {
        std::optional<QString> raw;
        std::optional<QuestionType> type;
    };
    // Letter case is ignored but the underscore counts: "main_idea" is known and "MAIN IDEA" is
    // not. An absent word, an empty one and an unknown one all give no type; falling back to a
    // default is left to the callers.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { s("DETAIL"), QuestionType::detail },
        { s("main_idea"), QuestionType::mainIdea },
        { s("Vocabulary"), QuestionType::vocabulary },
        { s("INFERENCE"), QuestionType::inference },
        { s("attitude"), QuestionType::attitude },
        { s("MAIN IDEA"), std::nullopt },
        { s(""), std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(questionTypeFromRaw(c.raw), c.type) << c.raw.value_or(s("<none>")).toStdString();
    }
    QStringList labels;
    QStringList words;
    // Both lists are filled in the order of allQuestionTypes(), so the comparisons below fix that
    // order as well as the wording.
    for (QuestionType type : allQuestionTypes()) {
        labels << questionTypeLabel(type);
        words << questionTypeServiceText(type);
    }
    EXPECT_EQ(labels, QStringList({ s("细节理解"), s("主旨大意"), s("词义猜测"), s("推理判断"), s("作者态度") }));
    EXPECT_EQ(words, QStringList({ s("DETAIL"), s("MAIN_IDEA"), s("VOCABULARY"), s("INFERENCE"), s("ATTITUDE") }));
}

TEST(QuizModels, QuestionDefaultsAndKinds)
{
    // The id alone is enough. A whole number written as 12.0 reads as 12, a missing article id
    // becomes -1, the type falls back to detail, and stem and options stay empty.
    const QuizQuestion bare = QuizQuestion::fromJson(parsed(R"({"id": 12.0})"));
    EXPECT_EQ(bare, (QuizQuestion { 12, -1, QuestionType::detail, QString(), QStringList() }));

    // Options that are not strings are dropped without an error: "a", 3, "b", null leaves "a" and
    // "b".
    const QuizQuestion full = QuizQuestion::fromJson(
        parsed(R"({"id": 3, "articleId": 55, "type": "MAIN_IDEA", "stem": "Why?", "options": ["a", 3, "b", null]})"));
    EXPECT_EQ(full, (QuizQuestion { 3, 55, QuestionType::mainIdea, s("Why?"), QStringList({ s("a"), s("b") }) }));
    EXPECT_EQ(QuizQuestion::fromJson(parsed(R"({"id": 1, "type": "ESSAY"})")).type, QuestionType::detail);

    // An unknown type word is tolerated, but a value of the wrong JSON type is refused: "ESSAY"
    // reads as detail, while the number 2 throws. A missing id throws as well.
    for (const char* bad : { R"({})", R"({"id": "12"})", R"({"id": 1, "stem": 5})", R"({"id": 1, "options": "a"})",
             R"({"id": 1, "type": 2})", R"({"id": 1, "articleId": "55"})" }) {
        EXPECT_THROW(QuizQuestion::fromJson(parsed(bad)), FormatError) << bad;
    }
}

TEST(QuizModels, AnswerResults)
{
    // The user's answer "A" does not show up in the expected result, yet the field is still
    // checked: the number 1 in its place throws below.
    const AnswerResult right = AnswerResult::fromJson(parsed(
        R"({"questionId": 3, "correct": true, "correctAnswerIndex": 2.0, "correctAnswerText": "B", "explanation": "e", "userAnswer": "A"})"));
    EXPECT_EQ(right, (AnswerResult { true, 2, s("B"), s("e"), std::nullopt }));
    // Just the JSON boolean true counts as correct. The string "true" and a missing field read as
    // wrong, without an error.
    EXPECT_FALSE(AnswerResult::fromJson(parsed(R"({"questionId": 3, "correct": "true"})")).correct);
    EXPECT_FALSE(AnswerResult::fromJson(parsed(R"({"questionId": 3})")).correct);
    for (const char* bad : { R"({"correct": true})", R"({"questionId": 3, "userAnswer": 1})",
             R"({"questionId": 3, "type": 1})", R"({"questionId": 3, "explanation": 1})" }) {
        EXPECT_THROW(AnswerResult::fromJson(parsed(bad)), FormatError) << bad;
    }
}

TEST(QuizModels, WrongQuestionItems)
{
    // A time that cannot be read is no reason to lose the item, so "not a time" passes. A number
    // under the same key throws below, because the field must be text.
    const WrongQuestionItem item = WrongQuestionItem::fromJson(parsed(
        R"({"wrongId": 4, "questionId": 8, "type": "inference", "stem": "S", "options": ["x"], "wrongCount": 2, "lastWrongAt": "not a time"})"));
    EXPECT_EQ(
        item, (WrongQuestionItem { 4, 8, std::nullopt, QuestionType::inference, s("S"), QStringList({ s("x") }), 2 }));
    // Everything but wrongId may be missing. The count then stays empty rather than 0, which keeps
    // "not told" apart from "never wrong".
    EXPECT_EQ(WrongQuestionItem::fromJson(parsed(R"({"wrongId": 1})")),
        (WrongQuestionItem {
            1, std::nullopt, std::nullopt, QuestionType::detail, QString(), QStringList(), std::nullopt }));
    for (const char* bad : { R"({"questionId": 8})", R"({"wrongId": 1, "lastWrongAt": 5})",
             R"({"wrongId": 1, "correctAnswerIndex": "1"})", R"({"wrongId": 1, "lastUserAnswer": 2})" }) {
        EXPECT_THROW(WrongQuestionItem::fromJson(parsed(bad)), FormatError) << bad;
    }
}

TEST(QuizModels, OfficialWordBooks)
{
    // A missing bookId reads as an empty string, whereas missing counts stay empty optionals.
    EXPECT_EQ(OfficialBook::fromJson(parsed(R"({"bookName": "CET-4"})")),
        (OfficialBook { QString(), s("CET-4"), std::nullopt, std::nullopt, std::nullopt }));
    // The membership flag is accepted as the number 1 here, and the boolean true is refused below.
    // A slash in the book id is kept as it is.
    EXPECT_EQ(
        OfficialBook::fromJson(parsed(
            R"({"bookId": "cet4/core", "bookDesc": "d", "totalWordNum": 4500, "unitCount": 30.0, "isMember": 1})")),
        (OfficialBook { s("cet4/core"), QString(), s("d"), 4500, 30 }));
    EXPECT_THROW(OfficialBook::fromJson(parsed(R"({"isMember": true})")), FormatError);

    EXPECT_EQ(OfficialUnit::fromJson(parsed(R"({"unitId": 7, "unitName": "U1", "wordCount": 20, "bookId": "b"})")),
        (OfficialUnit { 7, s("U1"), 20 }));
    EXPECT_THROW(OfficialUnit::fromJson(parsed(R"({"unitName": "U1"})")), FormatError);
    EXPECT_THROW(OfficialUnit::fromJson(parsed(R"({"unitId": 7, "bookId": 3})")), FormatError);

    // Both ids are required, but a missing word reads as empty text.
    EXPECT_EQ(
        OfficialWordRel::fromJson(parsed(R"({"relId": 1, "unitId": 2, "word": "apple", "frequencyTag": "high"})")).word,
        s("apple"));
    EXPECT_EQ(OfficialWordRel::fromJson(parsed(R"({"relId": 1, "unitId": 2})")).word, QString());
    for (const char* bad : { R"({"unitId": 2, "word": "a"})", R"({"relId": 1, "word": "a"})",
             R"({"relId": 1, "unitId": 2, "word": 3})" }) {
        EXPECT_THROW(OfficialWordRel::fromJson(parsed(bad)), FormatError) << bad;
    }
}

TEST(StudyModels, StoredResultsThatAreNoObjectReadAsNoResult)
{
    struct Case {
        std::optional<QString> stored;
        bool readable;
    };
    // Beside broken text these cover valid JSON that is not an object, numbers beyond the range of
    // a double (about 1.8e308), and 100,000 opening brackets, which a reader recursing once per
    // level could answer with a stack overflow.
    const Case cases[] = {
        { std::nullopt, false },
        { s(R"({"words": [{"text": "fox"}]})"), true },
        { s("[1, 2]"), false },
        { s("\"text\""), false },
        { s("{broken"), false },
        { s(""), false },
        { s(R"({"score": 1e309})"), false },
        { s(R"({"words": [-1e400]})"), false },
        { QString(100'000, QLatin1Char('[')), false },
    };
    for (const auto& c : cases) {
        ChapterInfo chapter;
        chapter.resultJson = c.stored;
        EXPECT_EQ(chapter.hasResult(), c.readable) << c.stored.value_or(s("<none>")).toStdString();
        // An unreadable result comes back as an empty object, not as null, so it can be searched
        // by key like a real one.
        const Json result = chapter.result();
        EXPECT_TRUE(result.is_object());
        EXPECT_EQ(result.empty(), !c.readable);
    }
}

TEST(StudyModels, AnalysisRowsAndTextForms)
{
    // Of the six elements just the two objects remain, in their order. The empty object counts as
    // a row too.
    const auto rows = analysisRows(parsed(R"([1, {"text": "a"}, "x", null, {}, [2]])"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], parsed(R"({"text": "a"})"));
    // An object is not searched for a list inside it: input that is not an array gives no rows.
    EXPECT_TRUE(analysisRows(parsed(R"({"words": []})")).empty());
    EXPECT_TRUE(analysisRows(Json()).empty());

    // One element holds each JSON form. Strings inside lists and maps appear without quotes. A
    // null inside a list is written out as "null", while a null or missing field gives an empty
    // string.
    const Json element = parsed(
        R"({"text": "fox", "level": 3, "ratio": 1.5, "ok": true, "points": ["a", 2, null], "map": {"k": "v"}, "none": null})");
    EXPECT_EQ(analysisText(element, "text"), s("fox"));
    EXPECT_EQ(analysisText(element, "level"), s("3"));
    EXPECT_EQ(analysisText(element, "ratio"), s("1.5"));
    EXPECT_EQ(analysisText(element, "ok"), s("true"));
    EXPECT_EQ(analysisText(element, "points"), s("[a, 2, null]"));
    EXPECT_EQ(analysisText(element, "map"), s("{k: v}"));
    EXPECT_EQ(analysisText(element, "none"), QString());
    EXPECT_EQ(analysisText(element, "missing"), QString());
}

} // namespace
