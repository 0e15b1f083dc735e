#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// Analysis states of a study chapter, as stored.
namespace chapter_state {
inline constexpr const char* draft = "draft";
inline constexpr const char* uploading = "uploading";
inline constexpr const char* queued = "queued";
inline constexpr const char* running = "running";
inline constexpr const char* complete = "complete";
inline constexpr const char* failed = "failed";
inline constexpr const char* stale = "stale";
} // namespace chapter_state

// The colour the service's read-only highlights of an analysed chapter are drawn in (the assisted
// panel makes them, the reader draws them), apart from every colour of the learner's own.
inline constexpr QRgb kAssistedHighlightColor = 0xFFDDD9F1;

// One chapter of a learning document, as screens see it.
struct ChapterInfo {
    QString id;
    QString title;
    QString state;
    qint64 startOffset = 0;
    qint64 endOffset = 0;
    std::optional<QString> errorMessage;
    std::optional<QString> resultJson;
    std::optional<qint64> remoteArticleId;

    // The stored analysis result as an object; an empty object when there is none. A stored text
    // that is not a JSON object reads as no result too, so a screen that shows chapters never fails
    // on one damaged row: it shows the chapter's error text instead (see hasResult()).
    Json result() const;
    // True when the chapter holds a result that reads as a JSON object.
    bool hasResult() const;

    bool operator==(const ChapterInfo&) const = default;
};

// The elements of a JSON list that are objects, in order; anything but a list gives none.
std::vector<Json> analysisRows(const Json& value);

// The text form of a value of an analysis result or a task: a text as it is, numbers, flags,
// lists "[a, b]" and objects "{k: v}"; none for a missing or null value.
std::optional<QString> analysisValueText(const Json* value);
// The same for the value under `key`, "" when it is missing or null.
QString analysisText(const Json& object, std::string_view key);

// Card kinds, origins and statuses, as stored.
namespace card_value {
inline constexpr const char* word = "word";
inline constexpr const char* sentence = "sentence";
inline constexpr const char* ai = "ai";
inline constexpr const char* user = "user";
inline constexpr const char* candidate = "candidate";
inline constexpr const char* active = "active";
inline constexpr const char* dismissed = "dismissed";
inline constexpr const char* deleted = "deleted";
} // namespace card_value

// One live study card.
struct CardInfo {
    QString id;
    QString documentId;
    QString notebookId;
    QString kind;
    QString quote;
    QString answer;
    QString contextText;
    QString origin;
    QString status;
    qint64 startOffset = 0;
    QDateTime dueAt;

    bool operator==(const CardInfo&) const = default;
};

// The text of a file or a web page brought in for a new learning document.
struct ImportedText {
    QString title;
    QString content;
    // The file name or the web address.
    QString source;
    // The file's bytes and name; files only.
    std::optional<QByteArray> bytes;
    std::optional<QString> fileName;

    bool operator==(const ImportedText&) const = default;
};

} // namespace kestrine
