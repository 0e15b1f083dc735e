/*
 * Maps positions in a rendered QTextDocument back to the text and paragraphs a learner sees. The
 * copy goes through the blocks and their fragments, clips each fragment to the selection and lets
 * its char format decide how the characters are written. Both functions read the same block
 * property, so a paragraph split over several blocks counts as one.
 */
#include "shared/markdown/markdown_text.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_formats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kestrine {

QString markdownSelectionText(const QTextCursor& selection)
{
    if (!selection.hasSelection() || !selection.document()) {
        return {};
    }
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString out;
    bool first = true;
    // A block that starts exactly at `end` is left out: with "abc" at position 0 selected along
    // with its paragraph break, `end` is 4 and the next block starts at 4, so no "\n" is added.
    for (QTextBlock block = selection.document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        // A block continued from the one before it copies as the same paragraph.
        if (!first && !block.blockFormat().boolProperty(kMarkdownContinuedBlockProperty)) {
            out += QLatin1Char('\n');
        }
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A fragment at 10 of length 5 under a selection from 12 to 20 gives 12 to 15, so
            // mid(2, 3) below.
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text().mid(from - fragment.position(), to - from);
            if (format.isImageFormat() || format.objectType() != QTextFormat::NoObject) {
                const QString source = format.stringProperty(kMarkdownSourceProperty);
                // Neighbouring objects with equal formats share one fragment, so the source is
                // written once per replacement character.
                for (qsizetype i = 0; i < text.size(); ++i) {
                    out += text[i] == QChar::ObjectReplacementCharacter ? source : QString(text[i]);
                }
                continue;
            }
            const bool shownBreaks = format.boolProperty(kMarkdownShownBreaksProperty);
            for (QChar c : text) {
                if (shownBreaks && c == QChar(kShownBreak)) {
                    continue;
                }
                out += (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) ? QLatin1Char('\n') : c;
            }
        }
    }
    return out;
}

std::pair<QTextBlock, QTextBlock> markdownParagraphBlocks(const QTextBlock& block)
{
    const auto continued = [](const QTextBlock& b) {
        return b.isValid() && b.blockFormat().boolProperty(kMarkdownContinuedBlockProperty);
    };
    QTextBlock first = block;
    // A marked block with nothing before it still counts as the first.
    while (continued(first) && first.previous().isValid()) {
        first = first.previous();
    }
    QTextBlock last = block;
    while (continued(last.next())) {
        last = last.next();
    }
    return { first, last };
}

} // namespace kestrine
