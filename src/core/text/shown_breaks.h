#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <vector>

namespace kestrine {

// Qt breaks a word that is wider than its line only after it has looked for the word's end, and it
// looks again from every line of the word: a word of n characters costs n² over the characters of a
// line (a pasted hash, a separator line or a minified line of 100 000 characters took 366 ms, one of
// a megabyte minutes). Such a word is shown with a zero-width space before every kShownBreakEvery-th
// grapheme, at which Qt breaks it in time linear in the word, where it would have broken the word
// anyway (a line of it ends at most a few characters short of the view's edge). Only what is shown
// holds them: every copy of shown text leaves them out (the views' copies keep the run's text by a
// format property, the edit field by its map of what it shows).
inline constexpr char16_t kShownBreak = u'\u200B';

// The longest run of text with no line break opportunity that is shown as written, in UTF-16
// units: no real word is longer, and a run of this length costs Qt little however narrow the view.
inline constexpr qsizetype kLongestUnbrokenRun = 256;

// Whether an extended grapheme cluster of the Unicode rules (UAX #29) ends before text[at], 0 < at <
// text.size(): never inside a surrogate pair. It looks back at most kLongestUnbrokenRun units, so it
// depends on the text near `at` alone: a longer run of regional indicators pairs as if it began there,
// and an emoji sequence whose marks before the joiner run longer is taken to begin there.
bool shownGraphemeBoundary(QStringView text, qsizetype at);

// The longest grapheme cluster shown whole, in UTF-16 units: a longer one (a base with thousands of
// marks, a chain of joiners or of joined pictographs) is shown in pieces of this length, as a browser
// shows the marks past its bound, so no piece of a line's text grows with it. Real clusters (an emoji
// family with skin tones, a syllable of any script) are a few tens of units at the most.
inline constexpr qsizetype kLongestShownCluster = kLongestUnbrokenRun / 2;

// Where a long run may take a shown break: at a grapheme boundary, and inside a cluster longer than
// kLongestShownCluster every that many units. `clusterLength` is how many units of the cluster stand
// before `at`.
bool shownUnitBoundary(QStringView text, qsizetype at, qsizetype clusterLength);

// How many graphemes of a long run stand between two shown breaks. Few fonts hold the zero-width
// space (Qt looks for it in the fallback fonts, and shapes each one found there apart): one before
// every grapheme laid a run out in 7 times the time of the same bytes as words, one before every
// fourth in twice the time, with a line at most three characters short.
inline constexpr int kShownBreakEvery = 4;
// Graphemes of many units each (a base with tens of marks) take a break sooner: once this many
// units stand since the last, so no stretch between two breaks is longer than kLongestUnbrokenRun.
inline constexpr qsizetype kShownBreakUnits = kLongestUnbrokenRun / 4;

// A stretch of text shown with breaks: a run longer than kLongestUnbrokenRun with no line break
// opportunity, and the offsets within the text (ascending, each inside the run) before which a
// shown break goes: every kShownBreakEvery-th boundary of the run's shown graphemes
// (shownUnitBoundary), or the first once kShownBreakUnits units stand since the last break.
struct ShownBreakRun {
    qsizetype start = 0;
    qsizetype end = 0;
    std::vector<qsizetype> breaks;
};

// The runs of `text` that are shown with breaks, in order. Linear in the text: only stretches
// between breakable white space longer than kLongestUnbrokenRun are looked at more closely.
std::vector<ShownBreakRun> shownBreakRuns(QStringView text);

// The text with its shown breaks put in.
QString withShownBreaks(QStringView text, const std::vector<ShownBreakRun>& runs);

// Few fonts hold the zero-width space, monospace ones least: Qt then finds it in a fallback font and
// shapes each shown break apart (a code line of them took 3.5 times the same bytes as words). A font
// whose own face holds every other character of `text` can show it without falling back, where
// HarfBuzz shows each break as nothing: then this gives that font with merging off (a format's
// style strategy), else the font as it is. `text` is what is shown (with or without its breaks).
QFont fontForShownBreaks(const QFont& font, QStringView text);

// `format` as it shows `text` with its breaks: with the style strategy fontForShownBreaks gives the
// font it resolves to over `base`.
QTextCharFormat formatForShownBreaks(QTextCharFormat format, const QFont& base, QStringView text);

// Qt lays a block out whole, in one step, whenever any of it changes, and a block's layout grows
// faster than its length (a megabyte of words in one paragraph took 270 ms in a bare document, in
// blocks of this length 100 ms; a text field laid it out three times in one step). A paragraph
// longer than this is shown in blocks of about this length: it goes on in a new block after a
// breakable space once its block is this long, or at any grapheme once it is longer by
// kLongestUnbrokenRun. It then shows one shorter line there. In UTF-16 units: about a hundred
// ordinary lines.
inline constexpr qsizetype kLongestShownBlock = 8 * 1024;

// The characters at which QTextCursor::insertText starts a block.
bool startsShownBlock(QChar c);

// Whether a paragraph whose block holds `length` units so far goes on in a new block before text[at]
// (`text` holds what stands before it in the paragraph, kLongestUnbrokenRun units of it at least where
// there are). Never before a character that starts a block itself, and never inside a grapheme cluster
// but one longer than kLongestUnbrokenRun.
bool continuesShownBlock(qsizetype length, QStringView text, qsizetype at);

// The offsets of `text` before which its paragraphs go on in new blocks, ascending. Linear in the
// text; where a paragraph is cut depends on it alone, counted from its start.
std::vector<qsizetype> shownBlockCuts(QStringView text);

} // namespace kestrine
