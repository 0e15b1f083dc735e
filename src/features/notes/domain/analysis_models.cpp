/*
 * Turns parsed JSON from the analysis service into the result types for words, sentences, deep
 * analysis and reading chunks. Each fromJson first insists on an object and then reads its fields
 * through the shared JSON readers and the helpers here. The helpers cover what differs between
 * answers: fields with alternative names, lists of mixed values and lists of word objects.
 * Sentence and chunk results both build their words through SentenceWordInfo::fromJson, so a
 * change there affects both.
 */
#include "features/notes/domain/analysis_models.h"

#include "core/errors/app_failure.h"

namespace kestrine {

namespace {

using namespace json;

void analysisRequireObject(const Json& value, const char* type)
{
    if (!value.is_object()) {
        throw FormatError(QStringLiteral("%1 should be built from an object, got %2")
                              .arg(QLatin1String(type), QLatin1String(value.type_name())));
    }
}

// The first of `keys` that is present and not null decides; later keys are not looked at.
std::optional<QString> analysisFirstText(const Json& json, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const Json* value = find(json, key);
        if (value && !value->is_null()) {
            return readOptionalString(json, key);
        }
    }
    return std::nullopt;
}

// A value's own text: a text stays itself, numbers and flags are written as the service sent them.
QString analysisTextForm(const Json& value)
{
    // Nested objects and arrays are written back as JSON text. A value for which valueAsText gives
    // nothing becomes "null" instead of being dropped, so the other items keep their positions.
    if (value.is_object() || value.is_array()) {
        return QString::fromUtf8(dump(value));
    }
    return valueAsText(value).value_or(QStringLiteral("null"));
}

std::optional<QStringList> analysisTextList(const Json& json, std::string_view key)
{
    // No array gives none, while an empty array gives an empty list, so callers can tell the two
    // apart.
    const Json* list = readArray(json, key);
    if (!list) {
        return std::nullopt;
    }
    QStringList out;
    for (const Json& item : *list) {
        out.push_back(analysisTextForm(item));
    }
    return out;
}

// A list whose elements must all be word objects.
std::optional<std::vector<SentenceWordInfo>> analysisWordList(const Json& json, std::string_view key)
{
    const Json* list = readArray(json, key);
    if (!list) {
        return std::nullopt;
    }
    std::vector<SentenceWordInfo> words;
    words.reserve(list->size());
    for (const Json& item : *list) {
        // An element that is not an object makes fromJson throw, which gives up the whole list
        // rather than skipping that one word.
        words.push_back(SentenceWordInfo::fromJson(item));
    }
    return words;
}

} // namespace

SentenceWordInfo SentenceWordInfo::fromJson(const Json& json)
{
    analysisRequireObject(json, "SentenceWordInfo");
    SentenceWordInfo info;
    // "lemma" is used when "word" is absent or null; with neither, the word is empty rather than
    // none.
    info.word = analysisFirstText(json, { "word", "lemma" }).value_or(QString());
    // With "phonetic" null and "ipaUs" set, "ipaUs" is taken and "ipaGeneral" is not looked at.
    info.phonetic = analysisFirstText(json, { "phonetic", "ipaUs", "ipaGeneral" });
    info.pos = readOptionalString(json, "pos");
    info.meaningCn = readOptionalString(json, "meaningCn");
    info.definitionEn = analysisFirstText(json, { "definitionEn", "meaningEn" });
    info.category = readOptionalString(json, "category");
    info.frequency = readOptionalString(json, "frequency");
    // Checked for their kind, not kept.
    (void)readOptionalString(json, "exampleSentence");
    (void)readOptionalDouble(json, "level");
    (void)readOptionalBool(json, "lexiconCandidate");
    (void)readOptionalString(json, "source");
    return info;
}

DeepAnalysisResponse DeepAnalysisResponse::fromJson(const Json& json)
{
    analysisRequireObject(json, "DeepAnalysisResponse");
    DeepAnalysisResponse r;
    r.target = readOptionalString(json, "target");
    r.targetType = readOptionalString(json, "targetType");
    r.translationCn = readOptionalString(json, "translationCn");
    r.sentenceSkeleton = readOptionalString(json, "sentenceSkeleton");
    r.phonetic = readOptionalString(json, "phonetic");
    r.pos = readOptionalString(json, "pos");
    r.phraseType = readOptionalString(json, "phraseType");
    r.meaningCn = readOptionalString(json, "meaningCn");
    r.definitionEn = readOptionalString(json, "definitionEn");
    r.wordFormation = readOptionalString(json, "wordFormation");
    // These lists stay none when there is no array, unlike the words of a SentenceAnalysisResult,
    // which become an empty list.
    r.collocations = analysisTextList(json, "collocations");
    r.usageNotes = analysisTextList(json, "usageNotes");
    r.examples = analysisTextList(json, "examples");
    r.grammarPoints = analysisTextList(json, "grammarPoints");
    r.learningTips = analysisTextList(json, "learningTips");
    (void)readOptionalString(json, "sourceContext");
    return r;
}

SentenceAnalysisResult SentenceAnalysisResult::fromJson(const Json& json)
{
    analysisRequireObject(json, "SentenceAnalysisResult");
    SentenceAnalysisResult r;
    r.text = readString(json, "text");
    // "translationCn" goes first, and a missing translation becomes an empty text, so readers of
    // this type have no none case to handle for it or for the words.
    r.translation = analysisFirstText(json, { "translationCn", "translation" }).value_or(QString());
    r.words = analysisWordList(json, "words").value_or(std::vector<SentenceWordInfo>());
    return r;
}

ReadingChunkAnalysisResponse ReadingChunkAnalysisResponse::fromJson(const Json& json)
{
    analysisRequireObject(json, "ReadingChunkAnalysisResponse");
    ReadingChunkAnalysisResponse r;
    // The optional is kept as it is here, so no candidate list and an empty one remain different.
    r.candidates = analysisWordList(json, "candidates");
    if (const Json* chunks = readArray(json, "chunks")) {
        QStringList out;
        for (const Json& item : *chunks) {
            // A chunk may be an object with a text or a bare value. {"text":"in time"} and "in
            // time" both give "in time"; if "text" is no string, as in {"text":5}, the whole
            // object is kept as JSON text.
            const Json* text = find(item, "text");
            out.push_back(text && text->is_string() ? toQString(text->get<std::string>()) : analysisTextForm(item));
        }
        r.chunks = out;
    }
    (void)readOptionalBool(json, "lookupMode");
    return r;
}

} // namespace kestrine
