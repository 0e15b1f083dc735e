#pragma once

// The answers of the service's AI analyses of a piece of note text, and the word entry that a
// note's vocabulary list shares with them. Parsing follows the notes library models: absent or
// null keys give the default, a value of the wrong JSON kind fails the whole parse with a
// FormatError, numbers are cut to integers.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// One word with its learner information.
struct SentenceWordInfo {
    QString word;
    std::optional<QString> phonetic;
    std::optional<QString> pos;
    std::optional<QString> meaningCn;
    std::optional<QString> definitionEn;
    std::optional<QString> category;
    std::optional<QString> frequency;

    static SentenceWordInfo fromJson(const Json& json);
    bool operator==(const SentenceWordInfo&) const = default;
};

// The deep analysis of a word, phrase or sentence.
struct DeepAnalysisResponse {
    std::optional<QString> target;
    std::optional<QString> targetType;
    std::optional<QString> translationCn;
    std::optional<QString> sentenceSkeleton;
    std::optional<QString> phonetic;
    std::optional<QString> pos;
    std::optional<QString> phraseType;
    std::optional<QString> meaningCn;
    std::optional<QString> definitionEn;
    std::optional<QString> wordFormation;
    std::optional<QStringList> collocations;
    std::optional<QStringList> usageNotes;
    std::optional<QStringList> examples;
    std::optional<QStringList> grammarPoints;
    std::optional<QStringList> learningTips;

    static DeepAnalysisResponse fromJson(const Json& json);
    bool operator==(const DeepAnalysisResponse&) const = default;
};

// A sentence with its translation and the words worth learning in it.
struct SentenceAnalysisResult {
    QString text;
    QString translation;
    std::vector<SentenceWordInfo> words;

    static SentenceAnalysisResult fromJson(const Json& json);
    bool operator==(const SentenceAnalysisResult&) const = default;
};

// Vocabulary recognised in a sentence: candidate words and reading chunks.
struct ReadingChunkAnalysisResponse {
    std::optional<std::vector<SentenceWordInfo>> candidates;
    std::optional<QStringList> chunks;

    static ReadingChunkAnalysisResponse fromJson(const Json& json);
    bool operator==(const ReadingChunkAnalysisResponse&) const = default;
};

// The outcome of an AI request: the answer, or the text form of what failed. Exactly one is set.
template <class T> struct ApiResult {
    std::optional<T> data;
    std::optional<QString> error;

    static ApiResult success(T value) { return ApiResult { std::move(value), std::nullopt }; }
    static ApiResult failure(QString text) { return ApiResult { std::nullopt, std::move(text) }; }
    bool isSuccess() const { return data.has_value(); }
};

} // namespace kestrine
