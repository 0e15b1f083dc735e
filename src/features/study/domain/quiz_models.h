#pragma once

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// The kinds of quiz question, in the order the quiz page offers them.
enum class QuestionType { detail, mainIdea, vocabulary, inference, attitude };

// Every kind, in order.
const std::vector<QuestionType>& allQuestionTypes();
// The word the service uses for a kind ("DETAIL", "MAIN_IDEA", ...).
QString questionTypeServiceText(QuestionType type);
// The Chinese label the screens show.
QString questionTypeLabel(QuestionType type);
// The kind whose service word equals `raw` in upper case; none for no text or any other text.
std::optional<QuestionType> questionTypeFromRaw(const std::optional<QString>& raw);

// The readers below build a value from one JSON object of the service's reply. They are lenient
// about what is missing and strict about kinds: a present value of the wrong kind, or a missing
// required number, fails with a FormatError (and with it the whole reply). Numbers may come as
// integers or reals; reals are cut toward zero.

// One generated question.
struct QuizQuestion {
    qint64 id = 0;
    qint64 articleId = -1;
    QuestionType type = QuestionType::detail;
    QString stem;
    QStringList options;

    static QuizQuestion fromJson(const Json& json);
    bool operator==(const QuizQuestion&) const = default;
};

// The service's verdict on one answer.
struct AnswerResult {
    bool correct = false;
    std::optional<qint64> correctAnswerIndex;
    std::optional<QString> correctAnswerText;
    std::optional<QString> explanation;
    std::optional<QString> sourceSentence;

    static AnswerResult fromJson(const Json& json);
    bool operator==(const AnswerResult&) const = default;
};

// One entry of the learner's wrong-question book.
struct WrongQuestionItem {
    qint64 wrongId = 0;
    std::optional<qint64> questionId;
    std::optional<qint64> articleId;
    QuestionType type = QuestionType::detail;
    QString stem;
    QStringList options;
    std::optional<qint64> wrongCount;

    static WrongQuestionItem fromJson(const Json& json);
    bool operator==(const WrongQuestionItem&) const = default;
};

// One official word book.
struct OfficialBook {
    QString bookId;
    QString bookName;
    std::optional<QString> bookDesc;
    std::optional<qint64> totalWordNum;
    std::optional<qint64> unitCount;

    static OfficialBook fromJson(const Json& json);
    bool operator==(const OfficialBook&) const = default;
};

// One unit of an official word book.
struct OfficialUnit {
    qint64 unitId = 0;
    QString unitName;
    std::optional<qint64> wordCount;

    static OfficialUnit fromJson(const Json& json);
    bool operator==(const OfficialUnit&) const = default;
};

// One word of a unit.
struct OfficialWordRel {
    QString word;

    static OfficialWordRel fromJson(const Json& json);
    bool operator==(const OfficialWordRel&) const = default;
};

} // namespace kestrine
