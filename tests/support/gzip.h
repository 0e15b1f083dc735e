#pragma once

#include <QByteArray>

namespace kestrine::test {

// A gzip body (what a server sends with "Content-Encoding: gzip") that inflates to `inflated` zero
// bytes, compressed a piece at a time: it inflates a thousand times over.
QByteArray gzippedZeros(qint64 inflated);

} // namespace kestrine::test
