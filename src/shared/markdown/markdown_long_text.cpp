#include "shared/markdown/markdown_long_text.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_live_updates.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <vector>

namespace kestrine {

namespace {

// Continues the cursor's block in a new one that shows as the rest of it.
void markdownContinueBlock(QTextCursor& cursor, const QTextCharFormat& format)
{
    QTextBlockFormat next = cursor.blockFormat();
    QTextBlockFormat ended;
    ended.setBottomMargin(0);
    cursor.mergeBlockFormat(ended);
    next.setTopMargin(0);
    next.setProperty(kMarkdownContinuedBlockProperty, true);
    if (const QTextList* list = cursor.block().textList()) {
        // The item's text goes on without a second marker, lined up with the item's text.
        next.clearProperty(QTextFormat::ObjectIndex);
        next.setIndent(list->format().indent());
    }
    cursor.insertBlock(next, format);
}

} // namespace

int insertMarkdownText(QTextCursor& cursor, QStringView text, const QTextCharFormat& format)
{
    const QTextBlock block = cursor.block();
    qsizetype length = cursor.position() - block.position();
    if (length + text.size() <= kMarkdownLongestBlock) {
        // No block of it can grow past the bound.
        cursor.insertText(text.toString(), format);
        return 0;
    }
    // The text with what stands before it in the block, as far back as a cluster's rules look.
    const int back = int(std::min<qsizetype>(length, kLongestUnbrokenRun));
    QTextCursor before(cursor);
    before.setPosition(cursor.position() - back, QTextCursor::KeepAnchor);
    const QString context = before.selectedText() + text.toString();
    int continued = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (length > 0 && continuesShownBlock(length, context, back + i)) {
            if (i > from) {
                cursor.insertText(text.sliced(from, i - from).toString(), format);
            }
            markdownContinueBlock(cursor, format);
            ++continued;
            from = i;
            length = 0;
        }
        length = startsShownBlock(c) ? 0 : length + 1;
    }
    if (from < text.size()) {
        cursor.insertText(text.sliced(from).toString(), format);
    }
    return continued;
}

int showMarkdownBreaks(QTextDocument& document, int from, int to)
{
    int grown = 0;
    QTextCursor cursor(&document);
    auto* live = document.findChild<MarkdownLiveUpdates*>(QString(), Qt::FindDirectChildrenOnly);
    QTextBlock block = document.findBlock(from);
    if (block.isValid() && block.position() < from) {
        block = block.next();
    }
    for (; block.isValid() && block.position() <= to + grown; block = block.next()) {
        if (block.length() - 1 <= kLongestUnbrokenRun) {
            continue;
        }
        const QString text = block.text();
        const std::vector<ShownBreakRun> runs = shownBreakRuns(text);
        if (runs.empty()) {
            continue;
        }
        // Each run cut at the block's fragments, which keep their formats.
        struct Piece {
            qsizetype start;
            qsizetype end;
            QTextCharFormat format;
            std::vector<qsizetype> breaks;
            const ShownBreakRun* run;
        };
        std::vector<Piece> pieces;
        // A run ends at a break opportunity, which may be a zero-width space of the text: that one
        // keeps its own format, since copies leave out every one in a shown-breaks format.
        const auto shownEnd = [&text](const ShownBreakRun& run) {
            qsizetype end = run.end;
            while (end > run.start && text[end - 1] == QChar(kShownBreak)) {
                --end;
            }
            return end;
        };
        auto run = runs.cbegin();
        auto next = run->breaks.cbegin();
        for (auto it = block.begin(); !it.atEnd() && run != runs.cend(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype start = fragment.position() - block.position();
            const qsizetype end = start + fragment.length();
            // A formula's placeholder is replaced whole by its picture when the answer comes: it keeps
            // the source as written (a formula is at most kMarkdownMaxFormulaLength long).
            const bool placeholder = fragment.charFormat().intProperty(kMarkdownMathSerialProperty) != 0;
            while (run != runs.cend() && run->start < end) {
                Piece piece { std::max(start, run->start), std::min(end, shownEnd(*run)), fragment.charFormat(), {},
                    &*run };
                for (; next != run->breaks.cend() && *next < piece.end; ++next) {
                    if (*next > piece.start) {
                        piece.breaks.push_back(*next - piece.start);
                    }
                }
                // A break at the piece's start goes in front of it.
                const bool atStart = piece.start > run->start
                    && std::binary_search(run->breaks.cbegin(), run->breaks.cend(), piece.start);
                if (atStart) {
                    piece.breaks.insert(piece.breaks.begin(), 0);
                }
                if (!placeholder && piece.start < piece.end) {
                    pieces.push_back(std::move(piece));
                }
                if (run->end > end) {
                    break;
                }
                if (++run != runs.cend()) {
                    next = run->breaks.cbegin();
                }
            }
        }
        // Each look of a run as it shows with its breaks: a run has few.
        const ShownBreakRun* lookRun = nullptr;
        std::vector<std::pair<QTextCharFormat, QTextCharFormat>> looks;
        const auto shownLook = [&](const Piece& piece) {
            if (piece.run != lookRun) {
                lookRun = piece.run;
                looks.clear();
            }
            for (const auto& [format, shown] : looks) {
                if (format == piece.format) {
                    return shown;
                }
            }
            QTextCharFormat shown = formatForShownBreaks(piece.format, document.defaultFont(),
                QStringView(text).sliced(piece.run->start, piece.run->end - piece.run->start));
            shown.setProperty(kMarkdownShownBreaksProperty, true);
            looks.emplace_back(piece.format, shown);
            return shown;
        };
        // From the end, so the offsets before each piece hold.
        for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
            const QStringView original = QStringView(text).sliced(piece->start, piece->end - piece->start);
            QString shown;
            shown.reserve(original.size() + qsizetype(piece->breaks.size()));
            qsizetype at = 0;
            for (const qsizetype brk : piece->breaks) {
                shown.append(original.sliced(at, brk - at)).append(QChar(kShownBreak));
                at = brk;
            }
            shown.append(original.sliced(at));
            const QTextCharFormat format = shownLook(*piece);
            cursor.setPosition(block.position() + int(piece->start));
            cursor.setPosition(block.position() + int(piece->end), QTextCursor::KeepAnchor);
            cursor.insertText(shown, format);
            grown += int(shown.size() - original.size());
            if (live) {
                live->textInserted(block.position() + int(piece->start), int(shown.size() - original.size()));
            }
        }
    }
    return grown;
}

} // namespace kestrine
