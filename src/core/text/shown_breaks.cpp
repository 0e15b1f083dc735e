/*
 * Finds where long unbroken text needs zero-width spaces and where long paragraphs need new
 * blocks, without changing the text itself. For breaks, a scan cuts the text at white space, a
 * line boundary finder splits the long stretches into runs, and each long run collects its
 * offsets, which a last pass uses to build the shown string. Block cuts come from a separate scan
 * that counts the units of the current block. Both rest on the same grapheme test, and all offsets
 * count UTF-16 units of the text without its breaks. The font functions then settle whether one
 * face can show the result alone.
 */
#include "core/text/shown_breaks.h"

#include <QRawFont>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace kestrine {

namespace {

// The code point that ends before `at` and where it starts.
char32_t codePointBefore(QStringView text, qsizetype at, qsizetype* start)
{
    *start = at - 1;
    // Needs at > 0. A surrogate without its partner is returned as it stands, one unit long.
    const QChar c = text[at - 1];
    if (c.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate()) {
        *start = at - 2;
        return QChar::surrogateToUcs4(text[at - 2], c);
    }
    return c.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    return c.unicode();
}

int graphemeClass(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool extendedPictographic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
}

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
        // A run of 300 units gets breaks at 4, 8 and so on to 296, 74 in all; none goes at 300,
        // where the run ends.
        for (qsizetype at = kShownBreakEvery; at < piece.size(); at += kShownBreakEvery) {
            run.breaks.push_back(start + at);
        }
        runs.push_back(std::move(run));
        return;
    }
    int count = 0;
    qsizetype cluster = 0;
    qsizetype last = start;
    // Starts one unit in, so the run never opens with a break and there is always a unit before
    // `at` to look at.
    for (qsizetype at = start + 1; at < end; ++at) {
        ++cluster;
        if (!shownUnitBoundary(text, at, cluster)) {
            continue;
        }
        cluster = 0;
        // The unit bound works with the cluster bound: at most 63 units stand before a boundary
        // that takes no break, and the next boundary is at most 129 units on (128, or one more to
        // spare a surrogate pair), so the gap stays below kLongestUnbrokenRun.
        if (++count == kShownBreakEvery || at - last >= kShownBreakUnits) {
            run.breaks.push_back(at);
            count = 0;
            last = at;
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
        // The finder answers -1 once it has no boundary left; the rest of the stretch then counts
        // as the last run, which also ends the loop.
        const qsizetype to = at < 0 || at > stretch.size() ? stretch.size() : at;
        if (to <= from) {
            continue;
        }
        if (to - from > kLongestUnbrokenRun) {
            // The finder counts from the start of the stretch, so `start` is added to get offsets
            // in the whole text.
            shownBreaksOfRun(text, start + from, start + to, runs);
        }
        from = to;
    }
}

} // namespace

bool shownGraphemeBoundary(QStringView text, qsizetype at)
{
    const QChar after = text[at];
    const QChar before = text[at - 1];
    if (before.unicode() < 0x0300 && after.unicode() < 0x0300) {
        // Below the combining marks only a carriage return and a line feed stay together.
        return !(before == QLatin1Char('\r') && after == QLatin1Char('\n'));
    }
    if (after.isLowSurrogate() && before.isHighSurrogate()) {
        return false;
    }
    qsizetype previousStart = 0;
    const char32_t previous = codePointBefore(text, at, &previousStart);
    const char32_t next = codePointAt(text, at);
    const int left = graphemeClass(previous);
    const int right = graphemeClass(next);
    if (left == U_GCB_CR && right == U_GCB_LF) {
        return false;
    }
    // Has to come before the rule for marks below: a combining mark after a control or a line end
    // does not attach to it, but starts a cluster of its own.
    if (left == U_GCB_CONTROL || left == U_GCB_CR || left == U_GCB_LF || right == U_GCB_CONTROL || right == U_GCB_CR
        || right == U_GCB_LF) {
        return true;
    }
    // Hangul syllables.
    if (left == U_GCB_L && (right == U_GCB_L || right == U_GCB_V || right == U_GCB_LV || right == U_GCB_LVT)) {
        return false;
    }
    if ((left == U_GCB_LV || left == U_GCB_V) && (right == U_GCB_V || right == U_GCB_T)) {
        return false;
    }
    if ((left == U_GCB_LVT || left == U_GCB_T) && right == U_GCB_T) {
        return false;
    }
    // Marks and joiners stay with whatever stands before them, and a prepended sign with what
    // follows it.
    if (right == U_GCB_EXTEND || right == U_GCB_ZWJ || right == U_GCB_SPACING_MARK || left == U_GCB_PREPEND) {
        return false;
    }
    const qsizetype lookBack = std::max<qsizetype>(0, at - kLongestUnbrokenRun);
    if (left == U_GCB_ZWJ && extendedPictographic(next)) {
        // A pictograph, its marks and a joiner go on with the next pictograph.
        for (qsizetype end = previousStart; end > lookBack;) {
            qsizetype start = 0;
            const char32_t c = codePointBefore(text, end, &start);
            if (extendedPictographic(c)) {
                return false;
            }
            if (graphemeClass(c) != U_GCB_EXTEND) {
                break;
            }
            end = start;
        }
        return true;
    }
    if (left == U_GCB_REGIONAL_INDICATOR && right == U_GCB_REGIONAL_INDICATOR) {
        // Regional indicators pair from the first of their run.
        int count = 1;
        for (qsizetype end = previousStart; end > lookBack; ++count) {
            qsizetype start = 0;
            if (graphemeClass(codePointBefore(text, end, &start)) != U_GCB_REGIONAL_INDICATOR) {
                break;
            }
            end = start;
        }
        return count % 2 == 0;
    }
    return true;
}

bool shownUnitBoundary(QStringView text, qsizetype at, qsizetype clusterLength)
{
    // Past the bound the grapheme rules no longer matter, only that a surrogate pair stays whole.
    // The caller must count from 0 again after each boundary, or every later unit would be one
    // too.
    if (clusterLength >= kLongestShownCluster) {
        return !(text[at].isLowSurrogate() && text[at - 1].isHighSurrogate());
    }
    return shownGraphemeBoundary(text, at);
}

std::vector<ShownBreakRun> shownBreakRuns(QStringView text)
{
    std::vector<ShownBreakRun> runs;
    qsizetype stretch = 0;
    // Goes one step past the last character, so that the end of the text closes the last stretch
    // as a cut does.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !shownBreaksCut(text[i])) {
            continue;
        }
        // A stretch within the bound cannot hold a run beyond it, so ordinary words never reach
        // the line boundary finder.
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
    // A face that has the zero-width space needs no change, and an invalid one cannot be asked
    // about its characters.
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
        // With merging off no other font would step in for this character, so a single missing one
        // keeps the font as it was.
        if (!face.supportsCharacter(c)) {
            return font;
        }
        // The bound keeps the search through `held` short in text with many different characters;
        // those beyond 64 are simply looked up each time.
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
    // The property is set only where the strategy differs, so a format that needs no change gains
    // no font property.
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

bool continuesShownBlock(qsizetype length, QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (length < kLongestShownBlock || at == 0 || startsShownBlock(c)) {
        return false;
    }
    const QChar previous = text[at - 1];
    const auto breakableSpace = [](QChar x) { return x.isSpace() && x.decompositionTag() != QChar::NoBreak; };
    // Cuts only after the last of several spaces, so the new block starts with a word and the
    // spaces stay at the end of the old one.
    if (breakableSpace(previous) && !breakableSpace(c) && shownGraphemeBoundary(text, at)) {
        return true;
    }
    // At any grapheme a little later; inside a cluster that runs on past the longest run.
    if (length < kLongestShownBlock + kLongestUnbrokenRun) {
        return false;
    }
    // From 8448 units (8192 + 256) any grapheme boundary will do. The excess is passed as the
    // cluster length, so from 8576 units the cut comes even inside a cluster.
    return shownUnitBoundary(text, at, length - kLongestShownBlock - kLongestUnbrokenRun);
}

std::vector<qsizetype> shownBlockCuts(QStringView text)
{
    std::vector<qsizetype> cuts;
    // Before the last character of such a text at most 8191 units have been counted, too few for a
    // cut.
    if (text.size() <= kLongestShownBlock) {
        return cuts;
    }
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (continuesShownBlock(length, text, i)) {
            cuts.push_back(i);
            length = 0;
        }
        // A character that starts a block is not counted in it. After a cut the count restarts
        // with text[i] as the first unit of the new block.
        length = startsShownBlock(text[i]) ? 0 : length + 1;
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
        // Relies on the runs and their offsets being ascending: each piece begins where the last
        // one ended, and the break goes in before text[at].
        for (const qsizetype at : run.breaks) {
            shown.append(text.sliced(from, at - from)).append(QChar(kShownBreak));
            from = at;
        }
    }
    shown.append(text.sliced(from));
    return shown;
}

} // namespace kestrine
