#pragma once

#include <QString>

#include <utility>

class QTextBlock;
class QTextCursor;

namespace kestrine {

// The text of a selection in a rendered document, for the clipboard: paragraphs and table cells end
// in "\n", line breaks are "\n", and each object (formula, image) is the text it stands for
// ("$x^2$", the image's alternative text) instead of the object replacement character. What only
// shows a long text in bounded steps leaves no trace: its shown breaks, and the line break before a
// block that continues a long paragraph.
QString markdownSelectionText(const QTextCursor& selection);

// The first and the last block of the paragraph `block` shows a part of: a long paragraph goes on
// in blocks of its own (kMarkdownContinuedBlockProperty), which are one paragraph to the learner.
std::pair<QTextBlock, QTextBlock> markdownParagraphBlocks(const QTextBlock& block);

} // namespace kestrine
