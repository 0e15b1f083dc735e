#pragma once

// What the bytes of an answer are, as the MIME Sniffing Standard tells it: what the answer calls
// them, the signature of a file that is no text, the bytes no text holds, the markup a page starts
// with; and what of a decoded page no text holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrine::web_sniff {

// What an answer's Content-Type calls its body: nothing (no type, or one that is no MIME type), a
// page (text/html), XML (text/xml, application/xml, any "+xml"), plain text, or any other type. Only
// pages and XML are read as markup without looking at their bytes; a browser reads the others by
// what their bytes are.
enum class AnswerType { None, Html, Xml, Plain, Other };
AnswerType answerType(const std::optional<QByteArray>& contentType);

// How much of a resource the standard reads to tell text from binary data.
constexpr qsizetype kResourceHeaderBytes = 1445;

// Whether the bytes start with the signature of a file that is no text, whatever the answer calls
// it: a picture (PNG, JPEG, GIF, WebP, BMP, ICO, the ISO formats: AVIF, HEIC), a sound or a film
// (MP3, Ogg, MIDI, WAVE, AIFF, AVI, MP4, WebM and Matroska), a font (TrueType, OpenType, their
// collections, WOFF, WOFF2), an archive (gzip, ZIP, RAR, 7z) or a document of another kind (PDF,
// PostScript). Each signature holds a byte or a run that no page starts with.
bool hasFileSignature(QByteArrayView bytes);

// Whether the resource's header (its first kResourceHeaderBytes bytes) holds a byte no text holds:
// the standard's binary data bytes, the controls other than white space and the escape. For a text
// in UTF-16 (`utf16`, its byte order: true for big-endian) its code units are looked at instead, and
// a surrogate without its other half counts as no text too.
bool hasBinaryData(QByteArrayView bytes, std::optional<bool> utf16BigEndian = std::nullopt);

// The markup a resource of no known type starts with, by the standard's patterns (after white space,
// in any case): an HTML page ("<!DOCTYPE HTML", "<html", "<p", "<!--", ... followed by a space or
// ">") or XML ("<?xml"); none for anything else, which a browser shows as text when it holds no
// binary data. Read in UTF-16 of `utf16BigEndian`'s order when given.
enum class Markup { None, Html, Xml };
Markup markupPattern(QByteArrayView bytes, std::optional<bool> utf16BigEndian = std::nullopt);

// Whether a decoded page is mostly what no page holds as its words: more than a quarter of its
// characters (white space aside) replacement characters and controls (bytes read in an encoding
// they are not), or more than one in sixteen characters no written text holds (controls but C1's,
// private use characters, code points no character is assigned to, noncharacters: bytes of some file
// read as text, which decode to every kind of character alike), sixteen of either kind aside (a few
// stray ones in a short page).
bool isMostlyNoText(const QString& text);

// The text without the controls a browser shows as nothing (U+0000 to U+0008, U+000B, U+000E to
// U+001F, U+007F): a stray one in a page's title or text is no part of its words.
void removeInvisibleControls(QString& text);

} // namespace kestrine::web_sniff
