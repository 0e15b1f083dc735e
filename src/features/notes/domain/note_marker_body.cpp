#include "features/notes/domain/note_marker_body.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

const QString kNoteMarkerBullet = QStringLiteral("  •  ");

void noteMarkerBodyAppend(std::vector<NoteMarkerBodyRun>& runs, NoteMarkerBodyRun run)
{
    if (run.text.isEmpty()) {
        return;
    }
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
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    QString text = body;
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    std::vector<NoteMarkerBodyRun> runs;
    const auto plain = [&runs](const QString& piece) {
        noteMarkerBodyAppend(runs, { NoteMarkerBodyRun::Style::Plain, piece });
    };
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
            if (const std::optional<NoteAnchor> anchor = parseNoteAnchorAt(text, i);
                anchor && anchor->kind == NoteAnchor::Kind::LearningSpan) {
                noteMarkerBodyAppend(
                    runs, { NoteMarkerBodyRun::Style::Span, anchor->label, noteMarkerTypeFromKey(anchor->key) });
                i = anchor->end;
                continue;
            }
        }
        if (c == QLatin1Char('*') && i + 1 < size && text[i + 1] == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 3);
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
            if (close > i + 2 && (lineEnd < 0 || close < lineEnd)) {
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
