#pragma once

#include "features/notes/domain/note_image_style.h"

#include <QString>

#include <optional>
#include <utility>

namespace kestrine {

// The cursor of the note text: valid when both ends are 0 or more; `base` is where the selection
// was begun. Positions are UTF-16 code units of the note text.
struct NoteCursor {
    int base = -1;
    int extent = -1;

    static NoteCursor collapsed(int position) { return { position, position }; }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool operator==(const NoteCursor&) const = default;
};

// A note text after an operation, with its collapsed cursor (none: no valid cursor).
struct NoteEditResult {
    QString text;
    NoteCursor cursor;
    bool operator==(const NoteEditResult&) const = default;
};

// Wraps the selection in prefix and suffix, or inserts prefix + placeholder + suffix at a collapsed
// cursor (then between placeholder and suffix); an invalid cursor acts at the end of the text.
NoteEditResult noteApplyFormat(
    const QString& text, NoteCursor cursor, const QString& prefix, const QString& suffix, const QString& placeholder);

// Where the line of the cursor's base begins (the end of the text for an invalid cursor).
int noteLineStart(const QString& text, NoteCursor cursor);
// Removes the prefix from the start of the cursor's line when the line begins with it, else inserts it.
NoteEditResult noteToggleLinePrefix(const QString& text, NoteCursor cursor, const QString& prefix);

// The insertion point of the cursor operations: the cursor's end kept within the text, or the end.
int noteInsertPosition(const QString& text, NoteCursor cursor);
// Inserts at the insertion point; the cursor goes after the insertion.
NoteEditResult noteInsertAtCursor(const QString& text, NoteCursor cursor, const QString& insertion);
// The text inserted for an image at `position`: "![图片](source)" on a line of its own.
QString noteImageLineInsertion(const QString& text, int position, const QString& source);

// Inserts after the first occurrence of the trimmed anchor; none when it is empty or absent.
std::optional<QString> noteInsertAfterFirst(const QString& text, const QString& anchor, const QString& insertion);
// The range of the last occurrence of `needle` (none when it is empty or absent).
std::optional<std::pair<int, int>> noteLastOccurrence(const QString& text, const QString& needle);

// Removes card block `index` (none when there is no such block).
std::optional<NoteEditResult> noteDeleteCardBlock(const QString& text, int index);
// Removes the paragraph of a learning-marker link starting at `start` whose block ends at `end`
// (none when `start` is at or past the end of the text).
std::optional<NoteEditResult> noteDeleteMarkerBlock(const QString& text, int start, int end);
// Replaces from the block's start to `end` (none: the block's end) by the replacement.
NoteEditResult noteReplaceImageLine(const QString& text, const NoteImageBlock& block, const QString& replacement,
    std::optional<int> end = std::nullopt);
// Removes an image line with the line break after it.
NoteEditResult noteDeleteImageBlock(const QString& text, const NoteImageBlock& block);

// Two changes of one note put together: `local` (the learner's typing) and `remote` (the file as
// written from outside) both began as `base`. A three-way merge by lines (`text::mergeLines`):
// changes on different lines are all kept, also on neighbouring lines; where both changed the same
// lines or inserted at the same place, both versions are kept, the learner's first. No line either
// side added or changed is lost, and no two lines are joined.
QString noteMergeTexts(const QString& base, const QString& local, const QString& remote);

} // namespace kestrine
