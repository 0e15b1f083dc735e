#include "core/text/shown_breaks.h"

#include <QTextBoundaryFinder>

namespace kestrine {

namespace {

// Where Qt's layout ends a word whatever the neighbours: breakable white space (a no-break space
// joins), an object, a line or paragraph separator.
bool shownBreaksCut(QChar c)
{
    return (c.isSpace() && c.decompositionTag() != QChar::NoBreak) || c == QChar::ObjectReplacementCharacter;
}

void shownBreaksOfRun(QStringView text, qsizetype start, qsizetype end, std::vector<ShownBreakRun>& runs)
{
    ShownBreakRun run { .start = start, .end = end, .breaks = {} };
    const QString piece = text.sliced(start, end - start).toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
    int count = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < piece.size(); at = graphemes.toNextBoundary()) {
        if (++count % kShownBreakEvery == 0) {
            run.breaks.push_back(start + at);
        }
    }
    runs.push_back(std::move(run));
}

// The runs without a break opportunity in a stretch between cuts, those longer than the bound.
void shownBreaksOfStretch(QStringView text, qsizetype start, qsizetype end, std::vector<ShownBreakRun>& runs)
{
    const QString stretch = text.sliced(start, end - start).toString();
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, stretch);
    qsizetype from = 0;
    for (qsizetype at = lines.toNextBoundary(); from < stretch.size(); at = lines.toNextBoundary()) {
        const qsizetype to = at < 0 || at > stretch.size() ? stretch.size() : at;
        if (to <= from) {
            continue;
        }
        if (to - from > kLongestUnbrokenRun) {
            shownBreaksOfRun(text, start + from, start + to, runs);
        }
        from = to;
    }
}

} // namespace

std::vector<ShownBreakRun> shownBreakRuns(QStringView text)
{
    std::vector<ShownBreakRun> runs;
    qsizetype stretch = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !shownBreaksCut(text[i])) {
            continue;
        }
        if (i - stretch > kLongestUnbrokenRun) {
            shownBreaksOfStretch(text, stretch, i, runs);
        }
        stretch = i + 1;
    }
    return runs;
}

QString withShownBreaks(QStringView text, const std::vector<ShownBreakRun>& runs)
{
    qsizetype added = 0;
    for (const ShownBreakRun& run : runs) {
        added += qsizetype(run.breaks.size());
    }
    QString shown;
    shown.reserve(text.size() + added);
    qsizetype from = 0;
    for (const ShownBreakRun& run : runs) {
        for (const qsizetype at : run.breaks) {
            shown.append(text.sliced(from, at - from)).append(QChar(kShownBreak));
            from = at;
        }
    }
    shown.append(text.sliced(from));
    return shown;
}

} // namespace kestrine
