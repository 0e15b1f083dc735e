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

// How many graphemes of a long run stand between two shown breaks. Few fonts hold the zero-width
// space (Qt looks for it in the fallback fonts, and shapes each one found there apart): one before
// every grapheme laid a run out in 7 times the time of the same bytes as words, one before every
// fourth in twice the time, with a line at most three characters short.
inline constexpr int kShownBreakEvery = 4;

// A stretch of text shown with breaks: a run longer than kLongestUnbrokenRun with no line break
// opportunity, and the offsets within the text (ascending, each inside the run) before which a
// shown break goes: every kShownBreakEvery-th grapheme boundary of the run.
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

// Whether a paragraph whose block holds `length` units so far goes on in a new block before `c`,
// which follows `previous`. Never before a character that starts a block itself.
bool continuesShownBlock(qsizetype length, QChar previous, QChar c);

// The offsets of `text` before which its paragraphs go on in new blocks, ascending. Linear in the
// text; where a paragraph is cut depends on it alone, counted from its start.
std::vector<qsizetype> shownBlockCuts(QStringView text);

} // namespace kestrine
