/*
 * Cuts a note's text into alternating markdown runs and cards by walking the card blocks in order,
 * and maps a card's kind word to its title.
 */
#include "features/community/domain/community_markdown.h"

#include "features/notes/domain/note_markdown_dialect.h"

namespace kestrine {

std::vector<CommunityMarkdownPiece> splitCommunityMarkdown(const QString& text)
{
    std::vector<CommunityMarkdownPiece> pieces;
    const std::vector<NoteCardBlock> blocks = parseNoteCardBlocks(text);
    // Text without cards is one run, even when it is empty, so the result always holds at least
    // one piece.
    if (blocks.empty()) {
        pieces.push_back({ CommunityMarkdownPiece::Kind::Markdown, text, {} });
        return pieces;
    }
    int cursor = 0;
    // cursor is the end of the last card taken; a card that starts right there adds no empty run.
    for (const NoteCardBlock& block : blocks) {
        if (cursor < block.start) {
            pieces.push_back({ CommunityMarkdownPiece::Kind::Markdown, text.mid(cursor, block.start - cursor), {} });
        }
        pieces.push_back({ CommunityMarkdownPiece::Kind::Card, block.body, block.kind });
        cursor = block.end;
    }
    if (cursor < text.size()) {
        pieces.push_back({ CommunityMarkdownPiece::Kind::Markdown, text.mid(cursor), {} });
    }
    return pieces;
}

QString communityCardTitle(const QString& kind)
{
    return noteCardTitle(noteCardKindOf(kind));
}

} // namespace kestrine
