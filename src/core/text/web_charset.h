#pragma once

// Where a page says which encoding it is in, as browsers read it: a byte order mark, the charset of
// the answer's Content-Type, an XML declaration, a meta element; and the one sniffer of both imports
// that weighs them (sniffPageEncoding).

#include "core/text/web_encodings.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace kestrine::text {

// How far into a page the HTML standard's prescan looks for its meta elements before the parser reads
// it: a meta further on is found as the parser meets it (laterMetaCharset).
constexpr qsizetype kMetaPrescanBytes = 1024;

// An encoding a page or its answer names, and the label as it was written (a label that names an
// encoding nothing can be read in is shown to the learner as the page wrote it).
struct WebCharset {
    WebEncoding encoding;
    QByteArray label;
};

// The encoding a page's meta element names (<meta charset="gbk">, or <meta http-equiv="Content-Type"
// content="text/html; charset=gb2312">), found as the HTML standard's prescan finds it in the first
// kMetaPrescanBytes bytes: comments and other tags skipped, attributes read as the parser reads them.
// A UTF-16 label is UTF-8 there (the meta was read in ASCII bytes) and x-user-defined windows-1252. A
// charset attribute whose label names no encoding hides no content attribute after it. None when no
// meta names an encoding.
std::optional<WebCharset> metaCharset(QByteArrayView page);

// The same over the whole page as the HTML parser meets its metas: the text of scripts, styles,
// titles and the other elements the parser reads as text is passed over (a meta written there is
// text). Linear in the page.
std::optional<WebCharset> laterMetaCharset(QByteArrayView page);

// The encoding the XML declaration at the page's start names (<?xml version="1.0" encoding="gbk"?>),
// read as the HTML standard reads it; a UTF-16 label is UTF-8 there (the declaration is ASCII bytes).
// None when it names none.
std::optional<WebCharset> xmlDeclarationCharset(QByteArrayView page);

// The encoding the charset parameter of a Content-Type value names ("text/html; charset=GBK",
// quoted or not); none when it has none or it names no encoding.
std::optional<WebCharset> contentTypeCharset(QByteArrayView contentType);

// A byte order mark at the start: UTF-8's, or UTF-16's in either order.
struct WebByteOrderMark {
    WebEncoding encoding;
    qsizetype length;
};
std::optional<WebByteOrderMark> byteOrderMark(QByteArrayView bytes);

// How a page is read, which decides which of its own declarations comes first: an HTML page by the
// HTML parser, whose prescan takes a meta and then the XML declaration; an XHTML page (a book's
// page, a web page sent as XML) by an XML reader, which takes its XML declaration (and, where that
// names nothing, the meta its producer wrote, as a browser reads the page).
enum class PageMarkup { Html, Xhtml };

// The encoding a page is read in, where it was found, and the label as written (empty when nothing
// named it).
struct PageEncoding {
    // As the HTML standard's confidence tells them apart: the byte order mark, the answer, an XHTML
    // page's UTF-16 and its declaration are certain; a meta is tentative, but is the one the parser
    // meets first; a later meta is the one the parser meets when nothing certain and no meta in the
    // prescan named one (the page is then read once in it); an HTML page's XML declaration and what
    // nothing names (`unnamed`) stand only when no meta names another.
    enum class Source { ByteOrderMark, Answer, Utf16Bytes, XmlDeclaration, Meta, LaterMeta, Unnamed };
    WebEncoding encoding;
    QByteArray label;
    // The byte order mark's bytes, which are no text.
    qsizetype skip = 0;
    Source source = Source::Unnamed;
};

// The one sniffer of both imports, a browser's: the byte order mark, else the charset of the answer
// (`answer`, the web's), else (XHTML) UTF-16 known by the zero byte of the page's first character and
// the XML declaration, else the meta of the prescan, else the first meta the parser meets further on,
// else (HTML) the XML declaration, else `unnamed` of the page (a guess, or a default). Each step
// reads the page at most once.
PageEncoding sniffPageEncoding(QByteArrayView page, PageMarkup markup, const std::optional<WebCharset>& answer,
    const std::function<WebEncoding(QByteArrayView)>& unnamed);

} // namespace kestrine::text
