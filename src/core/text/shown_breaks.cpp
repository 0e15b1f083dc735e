#include "core/text/shown_breaks.h"

#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>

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
    const QStringView piece = text.sliced(start, end - start);
    // Below the combining marks every UTF-16 unit is a grapheme of its own (a run holds no line
    // break, so no "\r\n"): the usual pasted run (a hash, a separator, a minified line) needs no
    // grapheme finder, which reads the whole run again.
    const bool unitsAreGraphemes
        = std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.unicode() < 0x0300; });
    if (unitsAreGraphemes) {
        run.breaks.reserve(size_t(piece.size() / kShownBreakEvery));
        for (qsizetype at = kShownBreakEvery; at < piece.size(); at += kShownBreakEvery) {
            run.breaks.push_back(start + at);
        }
        runs.push_back(std::move(run));
        return;
    }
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
    const QStringView stretch = text.sliced(start, end - start);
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

QFont fontForShownBreaks(const QFont& font, QStringView text)
{
    QFont own = font;
    own.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    const QRawFont face = QRawFont::fromFont(own);
    if (!face.isValid() || face.supportsCharacter(char32_t(kShownBreak))) {
        return font;
    }
    // A long run repeats few characters: each is looked up once.
    std::vector<char32_t> held;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == kShownBreak || std::find(held.cbegin(), held.cend(), c) != held.cend()) {
            continue;
        }
        if (!face.supportsCharacter(c)) {
            return font;
        }
        if (held.size() < 64) {
            held.push_back(c);
        }
    }
    return own;
}

QTextCharFormat formatForShownBreaks(QTextCharFormat format, const QFont& base, QStringView text)
{
    const QFont font = format.font().resolve(base);
    const QFont own = fontForShownBreaks(font, text);
    if (own.styleStrategy() != font.styleStrategy()) {
        format.setFontStyleStrategy(own.styleStrategy());
    }
    return format;
}

bool startsShownBlock(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(u'\uFDD0')
        || c == QChar(u'\uFDD1');
}

bool continuesShownBlock(qsizetype length, QChar previous, QChar c)
{
    if (length < kLongestShownBlock || startsShownBlock(c)) {
        return false;
    }
    const auto breakableSpace = [](QChar x) { return x.isSpace() && x.decompositionTag() != QChar::NoBreak; };
    if (breakableSpace(previous) && !breakableSpace(c)) {
        return true;
    }
    // Close enough for where a long block is cut: never inside a surrogate pair, before a combining
    // mark or a variation selector, or beside a joiner.
    return length >= kLongestShownBlock + kLongestUnbrokenRun && !c.isLowSurrogate() && !c.isMark()
        && c != QChar(u'\u200D') && previous != QChar(u'\u200D') && !(c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F);
}

std::vector<qsizetype> shownBlockCuts(QStringView text)
{
    std::vector<qsizetype> cuts;
    if (text.size() <= kLongestShownBlock) {
        return cuts;
    }
    qsizetype length = 0;
    QChar previous;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (continuesShownBlock(length, previous, c)) {
            cuts.push_back(i);
            length = 0;
        }
        length = startsShownBlock(c) ? 0 : length + 1;
        previous = c;
    }
    return cuts;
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
