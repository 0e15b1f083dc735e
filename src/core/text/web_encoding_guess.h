#pragma once

// The encoding of a page that names none, guessed as a browser guesses it from the page's bytes.

#include "core/text/web_encodings.h"

#include <QByteArrayView>

namespace kestrine::text {

// How much of a page the guess weighs: enough text of any page to tell its encoding, and the guess
// takes no longer for a long page.
constexpr qsizetype kGuessedBytes = 64 * 1024;

// The encoding a browser reads a page in whose answer, byte order mark and markup name none:
// UTF-16 when every other byte is a zero (the page's markup in ASCII characters, written two bytes
// each); UTF-8 when the bytes are (a stray byte here and there aside); else, of windows-1252, GBK,
// Big5, Shift_JIS, EUC-JP, EUC-KR, windows-1250, windows-1251 and KOI8-R, the one whose reading
// gives the most characters common in a text of its languages, weighed by the bytes they take:
// ideographs, kana and syllables by lists of the most frequent of each language; letters with an
// accent by each language's alphabet, standing among ASCII letters (a text in a double-byte
// encoding read byte by byte gives runs of them); Cyrillic letters in words of their own, a capital
// only at a word's start (the other Cyrillic encoding gives capitals inside words); punctuation
// where it stands in a text. Ties go to the earlier in that order (windows-1252, an English
// browser's default, first). Only kGuessedBytes are weighed, from a little before the first byte
// past ASCII.
WebEncoding guessWebEncoding(QByteArrayView page);

} // namespace kestrine::text
