/*
 * Turns JSON replies about quizzes and word books into plain values, and translates question kinds
 * to and from the service's words and their labels. One table feeds the lookups in both
 * directions. Each fromJson builds its value field by field and lets a reader's exception escape,
 * so a caller gets a finished value or none. Some fields are read for the check alone and then
 * dropped. Calls share nothing but constant tables.
 */
#include "features/study/domain/quiz_models.h"

#include "core/errors/app_failure.h"

namespace kestrine {

namespace {

// serviceText must be upper case, because questionTypeFromRaw raises the incoming text before
// comparing; label holds UTF-8 bytes.
struct QuizTypeEntry {
    QuestionType type;
    const char* serviceText;
    const char* label;
};

// A new kind needs a row here and an entry in allQuestionTypes, which is listed separately. The
// first row doubles as the fallback of quizTypeEntry.
const QuizTypeEntry kQuizTypeTable[] = {
    { QuestionType::detail, "DETAIL", "细节理解" },
    { QuestionType::mainIdea, "MAIN_IDEA", "主旨大意" },
    { QuestionType::vocabulary, "VOCABULARY", "词义猜测" },
    { QuestionType::inference, "INFERENCE", "推理判断" },
    { QuestionType::attitude, "ATTITUDE", "作者态度" },
};

const QuizTypeEntry& quizTypeEntry(QuestionType type)
{
    for (const auto& entry : kQuizTypeTable) {
        if (entry.type == type) {
            return entry;
        }
    }
    return kQuizTypeTable[0];
}

// A number the value cannot do without.
qint64 quizRequiredInt(const Json& json, std::string_view key)
{
    // Only absence is refused here: 0 and negative numbers pass.
    const auto value = json::readOptionalInt(json, key);
    if (!value) {
        throw FormatError(
            QStringLiteral("\"%1\" is required").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    return *value;
}

// The text elements of a list, in order; other elements are dropped.
QStringList quizTextElements(const Json& json, std::string_view key)
{
    QStringList texts;
    if (const Json* list = json::readArray(json, key)) {
        // Dropping an element moves the later ones up: ["A", 3, "B"] becomes A, B, with B at index
        // 1.
        for (const Json& item : *list) {
            if (item.is_string()) {
                texts.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
            }
        }
    }
    return texts;
}

QuestionType quizTypeOf(const Json& json)
{
    // A missing or unknown kind reads as detail, while a type that is not text fails inside
    // readOptionalString.
    return questionTypeFromRaw(json::readOptionalString(json, "type")).value_or(QuestionType::detail);
}

// Keys no screen uses are still checked for their kind, so a reply of the wrong shape fails whole.
void quizCheckTexts(const Json& json, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        // The value is discarded; the call matters for the FormatError it can throw.
        json::readOptionalString(json, key);
    }
}

} // namespace

const std::vector<QuestionType>& allQuestionTypes()
{
    static const std::vector<QuestionType> all = { QuestionType::detail, QuestionType::mainIdea,
        QuestionType::vocabulary, QuestionType::inference, QuestionType::attitude };
    return all;
}

QString questionTypeServiceText(QuestionType type)
{
    return QString::fromLatin1(quizTypeEntry(type).serviceText);
}

QString questionTypeLabel(QuestionType type)
{
    return QString::fromUtf8(quizTypeEntry(type).label);
}

std::optional<QuestionType> questionTypeFromRaw(const std::optional<QString>& raw)
{
    if (!raw) {
        return std::nullopt;
    }
    // "main_idea" matches MAIN_IDEA, but nothing is trimmed, so a leading space gives no kind.
    const QString upper = raw->toUpper();
    for (const auto& entry : kQuizTypeTable) {
        if (upper == QLatin1String(entry.serviceText)) {
            return entry.type;
        }
    }
    return std::nullopt;
}

QuizQuestion QuizQuestion::fromJson(const Json& json)
{
    QuizQuestion question;
    question.id = quizRequiredInt(json, "id");
    question.articleId = json::readInt(json, "articleId", -1);
    question.type = quizTypeOf(json);
    question.stem = json::readString(json, "stem");
    question.options = quizTextElements(json, "options");
    return question;
}

AnswerResult AnswerResult::fromJson(const Json& json)
{
    // Required although the result does not keep it, so a verdict without a question id is
    // refused.
    quizRequiredInt(json, "questionId");
    quizCheckTexts(json, { "type", "userAnswer" });
    AnswerResult result;
    const Json* correct = json::find(json, "correct");
    // Unlike the other fields, a flag of the wrong kind does not fail: missing, null, 1 or "true"
    // all count as not correct.
    result.correct = correct && correct->is_boolean() && correct->get<bool>();
    result.correctAnswerIndex = json::readOptionalInt(json, "correctAnswerIndex");
    result.correctAnswerText = json::readOptionalString(json, "correctAnswerText");
    result.explanation = json::readOptionalString(json, "explanation");
    result.sourceSentence = json::readOptionalString(json, "sourceSentence");
    return result;
}

WrongQuestionItem WrongQuestionItem::fromJson(const Json& json)
{
    WrongQuestionItem item;
    // The entry is identified by wrongId, so that number is required; questionId and articleId may
    // be absent.
    item.wrongId = quizRequiredInt(json, "wrongId");
    item.questionId = json::readOptionalInt(json, "questionId");
    item.articleId = json::readOptionalInt(json, "articleId");
    item.type = quizTypeOf(json);
    item.stem = json::readString(json, "stem");
    item.options = quizTextElements(json, "options");
    item.wrongCount = json::readOptionalInt(json, "wrongCount");
    json::readOptionalInt(json, "correctAnswerIndex");
    // "lastWrongAt" must be a text when present; a text that is no time simply counts as none.
    quizCheckTexts(json, { "correctAnswerText", "explanation", "sourceSentence", "lastUserAnswer", "lastWrongAt" });
    return item;
}

OfficialBook OfficialBook::fromJson(const Json& json)
{
    // A book has no required number; isMember is checked for its kind and dropped.
    json::readOptionalInt(json, "isMember");
    OfficialBook book;
    book.bookId = json::readString(json, "bookId");
    book.bookName = json::readString(json, "bookName");
    book.bookDesc = json::readOptionalString(json, "bookDesc");
    book.totalWordNum = json::readOptionalInt(json, "totalWordNum");
    book.unitCount = json::readOptionalInt(json, "unitCount");
    return book;
}

OfficialUnit OfficialUnit::fromJson(const Json& json)
{
    quizCheckTexts(json, { "bookId" });
    OfficialUnit unit;
    unit.unitId = quizRequiredInt(json, "unitId");
    unit.unitName = json::readString(json, "unitName");
    unit.wordCount = json::readOptionalInt(json, "wordCount");
    return unit;
}

OfficialWordRel OfficialWordRel::fromJson(const Json& json)
{
    // Both numbers must be present even though the word alone is kept.
    quizRequiredInt(json, "relId");
    quizRequiredInt(json, "unitId");
    quizCheckTexts(json, { "bookId", "frequencyTag" });
    return OfficialWordRel { json::readString(json, "word") };
}

} // namespace kestrine
