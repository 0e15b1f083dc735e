#pragma once

// Where a page says which encoding it is in, as browsers read it: a byte order mark, the charset of
// the answer's Content-Type, a meta element near its start.

#include "core/text/web_encodings.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kestrine::text {

// How far into a page its meta elements are looked for: the HTML standard's prescan reads the first
// 1024 bytes, and a page's meta charset stands there (a browser reading on ignores a later one).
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
// A UTF-16 label is UTF-8 there (the meta was read in ASCII bytes) and x-user-defined windows-1252.
// None when no meta names an encoding.
std::optional<WebCharset> metaCharset(QByteArrayView page);

// The encoding the charset parameter of a Content-Type value names ("text/html; charset=GBK",
// quoted or not); none when it has none or it names no encoding.
std::optional<WebCharset> contentTypeCharset(QByteArrayView contentType);

// A byte order mark at the start: UTF-8's, or UTF-16's in either order.
struct WebByteOrderMark {
    WebEncoding encoding;
    qsizetype length;
};
std::optional<WebByteOrderMark> byteOrderMark(QByteArrayView bytes);

} // namespace kestrine::text
