#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace kestrine {

// How an answer's body was packed, from its Content-Encoding.
enum class BodyEncoding {
    // Not packed, or labelled with something that names no compression: taken as it came.
    identity,
    gzip,
    deflate,
    // Packed in a way we do not unpack (br, zstd, compress, or several codings one over another).
    unsupported,
};

BodyEncoding bodyEncodingOf(const QByteArray& contentEncoding);

// What a compressed body may take on the wire against the bound of what it inflates to: data that
// deflate cannot shrink grows by 5 bytes every 64 KiB block, a gzip or zlib frame adds a few bytes.
// A body within its bound always fits; one far past it is refused before it is all read.
constexpr qint64 compressedBoundOf(qint64 bound)
{
    return bound + bound / 1024 + 1024;
}

// Unpacks a gzip or deflate body (a zlib stream, or a bare deflate stream as some servers send)
// piece by piece as it comes in: each piece it inflates, at most kPieceBytes, goes to the taker
// before the next is made, so a taker that refuses one stops the body there. Memory stays at the
// piece and zlib's window, whatever the body inflates to. A gzip body may hold several members, one
// after another, as gzip writes them; what follows the last stream is not read.
class BodyInflater final {
public:
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    enum class Status {
        // Everything given so far is unpacked (or passed over, after the last stream).
        more,
        // The taker refused a piece: nothing more is unpacked.
        refused,
        // The bytes do not inflate: nothing more is unpacked.
        corrupt,
    };
    // Takes one piece; false stops the body there.
    using Taker = std::function<bool(QByteArrayView piece)>;

    // `encoding` is gzip or deflate.
    explicit BodyInflater(BodyEncoding encoding);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Unpacks the next bytes of the body. Once it has said refused or corrupt it unpacks nothing.
    Status feed(QByteArrayView input, const Taker& take);
    // Whether the body may end here: its last stream reached its end, or nothing of it came. A body
    // that ends anywhere else was cut short.
    bool complete() const;
    // What zlib said of bytes that do not inflate.
    const QString& error() const { return _error; }

private:
    struct Stream;
    Status inflateSome(QByteArrayView& input, const Taker& take);
    bool begin(QByteArrayView head);

    BodyEncoding _encoding;
    std::unique_ptr<Stream> _stream;
    // The first bytes of a stream, held until there are enough to tell how it starts.
    QByteArray _head;
    Status _status = Status::more;
    // The last stream has ended and nothing of another one has come (a gzip member may follow).
    bool _between = false;
    // What follows the last stream is not a stream: the rest of the body is passed over.
    bool _trailing = false;
    QString _error;
};

} // namespace kestrine
