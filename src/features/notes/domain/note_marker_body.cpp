/*
 * Turns a marker body's markdown-like text into a flat list of styled runs. Runs of line breaks
 * are shortened first, then one forward pass tries quote marks, learning spans, bold and bullets
 * at each position and falls back to a single plain character. Each piece goes through one append
 * helper, which joins neighbours, so the character-wise fallback still yields whole plain runs.
 */
#include "features/notes/domain/note_marker_body.h"

namespace kestrine {

namespace {

const QString kNoteMarkerBullet = QStringLiteral("  •  ");

void noteMarkerBodyAppend(std::vector<NoteMarkerBodyRun>& runs, NoteMarkerBodyRun run)
{
    if (run.text.isEmpty()) {
        return;
    }
    // Spans are never joined: two adjacent links of the same type stay two runs, each with its own
    // label.
    if (!runs.empty() && runs.back().style == run.style && runs.back().markerType == run.markerType
        && run.style != NoteMarkerBodyRun::Style::Span) {
        runs.back().text += run.text;
        return;
    }
    runs.push_back(std::move(run));
}

} // namespace

std::vector<NoteMarkerBodyRun> noteMarkerBodyRuns(const QString& body)
{
    // Three or more line breaks become two (by hand: a regular expression would refuse a body with
    // a lone surrogate in it).
    QString text;
    text.reserve(body.size());
    int breaks = 0;
    for (const QChar c : body) {
        breaks = c == QLatin1Char('\n') ? breaks + 1 : 0;
        if (breaks <= 2) {
            text.append(c);
        }
    }
    std::vector<NoteMarkerBodyRun> runs;
    const auto plain = [&runs](const QString& piece) {
        noteMarkerBodyAppend(runs, { NoteMarkerBodyRun::Style::Plain, piece });
    };
    // The reader keeps a reference to `text`, so `text` must not change from here on.
    NoteAnchorReader anchors(text);
    // Where the line of the last "**" looked at ends (-1: not looked for yet).
    qsizetype lineEnd = -1;
    int i = 0;
    const int size = int(text.size());
    while (i < size) {
        const QChar c = text[i];
        const bool lineStart = i == 0 || text[i - 1] == QLatin1Char('\n');
        if (c == QLatin1Char('>')) {
            if (i + 1 < size && text[i + 1] == QLatin1Char(' ')) {
                i += 2;
                continue;
            }
            if (i + 1 == size || text[i + 1] == QLatin1Char('\n')) {
                ++i;
                continue;
            }
        }
        if (c == QLatin1Char('[')) {
            // Learning markers and annotations fall through, so their link source comes out as
            // plain characters.
            if (const std::optional<NoteAnchor> anchor = anchors.at(i);
                anchor && anchor->kind == NoteAnchor::Kind::LearningSpan) {
                noteMarkerBodyAppend(
                    runs, { NoteMarkerBodyRun::Style::Span, anchor->label, noteMarkerTypeFromKey(anchor->key) });
                i = anchor->end;
                continue;
            }
        }
        if (c == QLatin1Char('*') && i + 1 < size && text[i + 1] == QLatin1Char('*')) {
            // Starting at i + 3 demands at least one character inside: in "**a**" the close is
            // found at 3, while "****" has none.
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 3);
            // A line end still ahead is reused, and `size` means no break remains, so the text
            // isn't searched again for every "**".
            if (lineEnd != size && lineEnd < i + 2) {
                lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
                lineEnd = lineEnd < 0 ? size : lineEnd;
            }
            // Bold must close on its own line; its content is taken literally, without looking for
            // spans.
            if (close > i + 2 && close < lineEnd) {
                noteMarkerBodyAppend(runs, { NoteMarkerBodyRun::Style::Bold, text.mid(i + 2, close - i - 2) });
                i = int(close + 2);
                continue;
            }
        }
        if (lineStart && (c == QLatin1Char('*') || c == QLatin1Char('-')) && i + 1 < size
            && text[i + 1] == QLatin1Char(' ')) {
            plain(kNoteMarkerBullet);
            i += 2;
            continue;
        }
        plain(QString(c));
        ++i;
    }
    return runs;
}

} // namespace kestrine
