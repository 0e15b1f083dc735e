#pragma once

#include "features/study/domain/study_models.h"

#include <QList>
#include <QString>

#include <exception>
#include <vector>

namespace kestrine {

// What the study page lets the learner do with a chapter in one analysis state.
struct ChapterStateRules {
    // The text shown for the state; a state the table does not know shows as stored.
    QString label;
    bool tickable = true;
    bool menuEnabled = true;
    // Split and merge: only a chapter that was never sent.
    bool reshapeable = false;
    // Whether the periodic pass asks the service about it.
    bool polled = false;
};

ChapterStateRules chapterStateRules(const QString& state);

// "<label> · <length> 字符", and the chapter's error message on a line of its own.
QString chapterSubtitle(const ChapterInfo& chapter);

// The question asked before the ticked chapters are sent: how many, how long together, at which
// learner level, and how many model calls that costs at least.
QString analysisConfirmationText(const std::vector<ChapterInfo>& chapters, qint64 level);

// How many chapters the splitter makes of `text` at its default length (0 for an empty text).
qsizetype importChapterCount(const QString& text);
// The line under the import page's text field that names that count.
QString importChapterCountText(const QString& text);

// The cards page's filters.
struct CardFilter {
    bool candidates = false;
    // Lower-cased; empty matches every card.
    QString search;
    // "all", "word" or "sentence".
    QString kind = QStringLiteral("all");
    // Empty for every notebook.
    QString notebookId;
};

bool cardMatches(const CardInfo& card, const CardFilter& filter);

// "来源：AI 解析 · 下次复习：2024-05-01 09:30", the due time in local time.
QString cardOriginLine(const CardInfo& card);

// The message of an ArgumentError (a rule the learner broke), else `fallback`.
QString argumentMessageOr(std::exception_ptr error, const QString& fallback);

} // namespace kestrine
