#pragma once

#include <QString>

#include <vector>

namespace kestrine {

// One chapter of a text as the splitter proposes it: [start, end) in UTF-16 code units.
struct ChapterDraft {
    QString title;
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const ChapterDraft&) const = default;
};

namespace study_rules {
// The splitter's default chapter length, and the longest chapter a merge may make.
inline constexpr qsizetype kDefaultChapterLength = 4000;
inline constexpr qsizetype kMaxMergedChapterLength = 8000;
inline constexpr qsizetype kMinChapterLength = 100;
inline constexpr qsizetype kMaxTitleLength = 200;
} // namespace study_rules

// Cuts a text into chapters of at most `maxCharacters` code units, in text order and without gap or
// overlap. A chapter that does not reach the end of the text ends after the last blank line of its
// window, else after the last plain space, provided that lies past a third of the window; otherwise
// it is cut hard, never between the halves of a surrogate pair. Pure; the one splitter of the
// application (the reader's blocks use it too). Throws ArgumentError "章节长度过小" below 100.
std::vector<ChapterDraft> splitChapters(
    const QString& text, qsizetype maxCharacters = study_rules::kDefaultChapterLength);

// The rule for a learning document's title and text before it is created or revised: the trimmed
// title 1 to 200 code units, the trimmed text not empty. Throws ArgumentError otherwise.
void validateStudyDocument(const QString& title, const QString& text);

// The part of `content` from `start` up to `end`, both first held within the text (stored offsets
// may come from an older text).
QString chapterText(const QString& content, qint64 start, qint64 end);

// The title of the second part of a split chapter.
QString continuedChapterTitle(const QString& title);

} // namespace kestrine
