#pragma once

#include <QByteArray>

namespace kestrine::test {

// How a server packs a body: "Content-Encoding: gzip", or "deflate" as a zlib stream (what the
// standard says) or a bare deflate stream (what some servers send instead).
enum class Packing { gzip, zlib, bareDeflate };

// `data` packed whole.
QByteArray packed(const QByteArray& data, Packing packing);

// A body that inflates to `inflated` zero bytes, compressed a piece at a time: it inflates a
// thousand times over.
QByteArray packedZeros(qint64 inflated, Packing packing = Packing::gzip);

// A gzip body (what a server sends with "Content-Encoding: gzip") that inflates to `inflated` zero
// bytes.
inline QByteArray gzippedZeros(qint64 inflated)
{
    return packedZeros(inflated, Packing::gzip);
}

} // namespace kestrine::test
