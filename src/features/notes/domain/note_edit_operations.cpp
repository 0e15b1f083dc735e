/*
 * Builds edited versions of a note's text: the functions take the text by const reference, change
 * a copy and return it, where an edit moves the cursor together with a collapsed one. Cursor edits
 * first turn the cursor into a position within the text, then splice through noteEditReplace or
 * insert directly. Block edits work from start and end positions, which must come from a parse of
 * the same text, since an edit shifts what follows it. No state is kept between calls.
 */
#include "features/notes/domain/note_edit_operations.h"

#include "core/text/line_merge.h"
#include "core/text/text_util.h"
#include "features/notes/domain/note_markdown_dialect.h"

#include <algorithm>

namespace kestrine {

namespace {

// Holds no "]", which would end the alternative text early when the image line is read back.
const QString kNoteEditImageAlt = QStringLiteral("图片");

QString noteEditTrimEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text::isWhitespace(text[end - 1])) {
        --end;
    }
    return text.left(end);
}

QString noteEditTrimStart(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text::isWhitespace(text[start])) {
        ++start;
    }
    return text.mid(start);
}

NoteEditResult noteEditReplace(const QString& text, int start, int end, const QString& replacement)
{
    QString result = text;
    result.replace(start, end - start, replacement);
    return { result, NoteCursor::collapsed(start + int(replacement.size())) };
}

} // namespace

NoteEditResult noteApplyFormat(
    const QString& text, NoteCursor cursor, const QString& prefix, const QString& suffix, const QString& placeholder)
{
    const int size = int(text.size());
    // This must come before the clamps: they would turn the -1 of an invalid cursor into 0 and the
    // edit would land at the start of the text.
    if (!cursor.isValid()) {
        cursor = NoteCursor::collapsed(size);
    }
    const int start = std::clamp(cursor.start(), 0, size);
    const int end = std::clamp(cursor.end(), 0, size);
    if (start == end) {
        QString result = text;
        result.insert(start, prefix + placeholder + suffix);
        // With prefix "**" and placeholder "text" at position 3 the cursor goes to 3 + 2 + 4 = 9,
        // before the suffix, so typing goes on inside the format.
        return { result, NoteCursor::collapsed(start + int(prefix.size() + placeholder.size())) };
    }
    // Unlike the collapsed case, the cursor ends up after the suffix.
    return noteEditReplace(text, start, end, prefix + text.mid(start, end - start) + suffix);
}

int noteLineStart(const QString& text, NoteCursor cursor)
{
    // The base decides, not start(), so a selection across lines counts for the line on which it
    // was begun.
    const int position = cursor.isValid() ? std::clamp(cursor.base, 0, int(text.size())) : int(text.size());
    // Without this, position - 1 would be -1, which lastIndexOf takes as the last character, and
    // the search would run through the whole text.
    if (position == 0) {
        return 0;
    }
    // Searching from one before the cursor skips a line break right at it, since that one ends the
    // cursor's own line. In "ab\ncd" position 4 gives 2 + 1 = 3; with no break above, -1 + 1 gives
    // 0.
    return int(text.lastIndexOf(QLatin1Char('\n'), position - 1)) + 1;
}

NoteEditResult noteToggleLinePrefix(const QString& text, NoteCursor cursor, const QString& prefix)
{
    const int lineStart = noteLineStart(text, cursor);
    QString result = text;
    // sliced() needs a start within the text, which noteLineStart guarantees.
    if (QStringView(text).sliced(lineStart).startsWith(prefix)) {
        result.remove(lineStart, prefix.size());
        return { result, NoteCursor::collapsed(lineStart) };
    }
    result.insert(lineStart, prefix);
    return { result, NoteCursor::collapsed(lineStart + int(prefix.size())) };
}

int noteInsertPosition(const QString& text, NoteCursor cursor)
{
    return cursor.isValid() ? std::clamp(cursor.end(), 0, int(text.size())) : int(text.size());
}

NoteEditResult noteInsertAtCursor(const QString& text, NoteCursor cursor, const QString& insertion)
{
    const int position = noteInsertPosition(text, cursor);
    return noteEditReplace(text, position, position, insertion);
}

QString noteImageLineInsertion(const QString& text, int position, const QString& source)
{
    QString line;
    // The breaks are added only where the neighbour is not one already: at the end of "ab" the
    // result starts with a break and ends with ")", and in an empty text it has no break at all.
    if (position > 0 && text[position - 1] != QLatin1Char('\n')) {
        line += QLatin1Char('\n');
    }
    line += QStringLiteral("![") + kNoteEditImageAlt + QStringLiteral("](") + source + QLatin1Char(')');
    if (position < text.size() && text[position] != QLatin1Char('\n')) {
        line += QLatin1Char('\n');
    }
    return line;
}

std::optional<QString> noteInsertAfterFirst(const QString& text, const QString& anchor, const QString& insertion)
{
    // Only the anchor is trimmed, not the text, so the insertion goes directly behind the matched
    // words and before any whitespace that follows them.
    const QString needle = text::trim(anchor);
    if (needle.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype found = text.indexOf(needle);
    if (found < 0) {
        return std::nullopt;
    }
    QString result = text;
    result.insert(found + needle.size(), insertion);
    return result;
}

std::optional<std::pair<int, int>> noteLastOccurrence(const QString& text, const QString& needle)
{
    // An empty needle would be found at the end of the text and give an empty range instead of
    // none.
    if (needle.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype found = text.lastIndexOf(needle);
    if (found < 0) {
        return std::nullopt;
    }
    return std::pair<int, int>(int(found), int(found + needle.size()));
}

std::optional<NoteEditResult> noteDeleteCardBlock(const QString& text, int index)
{
    // The text is parsed afresh, so index counts the blocks in the order this parse gives them.
    const std::vector<NoteCardBlock> blocks = parseNoteCardBlocks(text);
    if (index < 0 || index >= int(blocks.size())) {
        return std::nullopt;
    }
    const NoteCardBlock& block = blocks[size_t(index)];
    // Whitespace on both sides of the block goes with it and one line break takes its place: "a",
    // blank line, card, blank line, "b" becomes "a\nb". When nothing stands before the card, no
    // break is added.
    const QString before = noteEditTrimEnd(text.left(block.start));
    const QString after = noteEditTrimStart(text.mid(block.end));
    const QString result = before.isEmpty() ? after : before + QLatin1Char('\n') + after;
    // block.start is a position of the old text and may lie past the end of the shorter result.
    // With "a\n\n\n" before a last card, start is 4 but the result "a\n" has size 2, so the cursor
    // goes to 2.
    return NoteEditResult { result, NoteCursor::collapsed(std::clamp(block.start, 0, int(result.size()))) };
}

std::optional<NoteEditResult> noteDeleteMarkerBlock(const QString& text, int start, int end)
{
    if (start >= text.size()) {
        return std::nullopt;
    }
    start = std::max(start, 0);
    int removalStart = 0;
    // At start 0 there is no line above, and searching from -1 would begin at the end of the text.
    const qsizetype lineBreakAbove = start > 0 ? text.lastIndexOf(QLatin1Char('\n'), start - 1) : -1;
    if (lineBreakAbove >= 0) {
        // The paragraph begins after the nearest blank line above, so text lines over the marker
        // in the same paragraph go too. In "a\n\nb\nc" with start 5 the break above is at 4, the
        // blank at 1, and removal begins at 3.
        const qsizetype blank = text.lastIndexOf(QLatin1String("\n\n"), lineBreakAbove);
        removalStart = blank < 0 ? 0 : int(blank + 2);
    }
    // The search begins at the block's end, so a blank line inside the block does not cut the
    // removal short. The "\n\n" that is found stays in the text.
    const qsizetype paragraphEnd = text.indexOf(QLatin1String("\n\n"), std::clamp(end, 0, int(text.size())));
    const int removalEnd = paragraphEnd < 0 ? int(text.size()) : int(paragraphEnd);
    QString result = text;
    // An end that lies before the paragraph of start could make the length negative; it then
    // counts as 0 and the text stays as it is.
    result.remove(removalStart, std::max(0, removalEnd - removalStart));
    return NoteEditResult { result, NoteCursor::collapsed(removalStart) };
}

NoteEditResult noteReplaceImageLine(
    const QString& text, const NoteImageBlock& block, const QString& replacement, std::optional<int> end)
{
    const int size = int(text.size());
    const int start = std::clamp(block.start, 0, size);
    // The lower bound is start, so an end before it gives an empty range and the replacement is
    // simply inserted at start.
    const int stop = std::clamp(end.value_or(block.end), start, size);
    return noteEditReplace(text, start, stop, replacement);
}

NoteEditResult noteDeleteImageBlock(const QString& text, const NoteImageBlock& block)
{
    // Takes one line break at most, so a blank line below the image stays.
    const int end = block.end < text.size() && text[block.end] == QLatin1Char('\n') ? block.end + 1 : block.end;
    return noteReplaceImageLine(text, block, QString(), end);
}

QString noteMergeTexts(const QString& base, const QString& local, const QString& remote)
{
    return text::mergeLines(base, local, remote);
}

} // namespace kestrine
