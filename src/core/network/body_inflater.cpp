#include "core/network/body_inflater.h"

#include <zlib.h>

#include <array>

namespace kestrine {

namespace {

// zlib's window bits: 16 over them reads a gzip frame, a negative number a bare deflate stream.
constexpr int kGzipWindow = 16 + MAX_WBITS;
constexpr int kZlibWindow = MAX_WBITS;
constexpr int kBareWindow = -MAX_WBITS;

// A zlib frame starts with a method of 8 (deflate), a window of at most 32 KiB, and a check that
// makes the first two bytes a multiple of 31.
bool startsAsZlib(QByteArrayView head)
{
    const auto first = uchar(head[0]);
    const auto second = uchar(head[1]);
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

bool startsAsGzip(QByteArrayView head)
{
    return uchar(head[0]) == 0x1f && uchar(head[1]) == 0x8b;
}

} // namespace

BodyEncoding bodyEncodingOf(const QByteArray& contentEncoding)
{
    const QByteArray label = contentEncoding.trimmed().toLower();
    if (label.isEmpty() || label == "identity") {
        return BodyEncoding::identity;
    }
    if (label == "gzip" || label == "x-gzip") {
        return BodyEncoding::gzip;
    }
    if (label == "deflate") {
        return BodyEncoding::deflate;
    }
    if (label.contains(',') || label == "br" || label == "zstd" || label == "compress" || label == "x-compress") {
        return BodyEncoding::unsupported;
    }
    // A label that names no compression ("none", "utf-8", "binary"): the body is what it looks like.
    return BodyEncoding::identity;
}

struct BodyInflater::Stream {
    z_stream z {};
    bool open = false;
    // The piece being made, kept with the stream rather than on the caller's stack.
    std::array<char, kPieceBytes> piece;

    ~Stream()
    {
        if (open) {
            inflateEnd(&z);
        }
    }
};

BodyInflater::BodyInflater(BodyEncoding encoding)
    : _encoding(encoding)
    , _stream(std::make_unique<Stream>())
{
}

BodyInflater::~BodyInflater() = default;

bool BodyInflater::complete() const
{
    const bool nothingCame = !_stream->open && _head.isEmpty();
    return _status == Status::more && (nothingCame || _between || _trailing);
}

// Opens the stream that `head` (its first two bytes) starts: a gzip member, or for deflate a zlib
// frame or, when the bytes cannot start one, a bare deflate stream.
bool BodyInflater::begin(QByteArrayView head)
{
    int window = kGzipWindow;
    if (_encoding == BodyEncoding::deflate) {
        window = startsAsZlib(head) ? kZlibWindow : kBareWindow;
    }
    if (_stream->open) {
        return inflateReset2(&_stream->z, window) == Z_OK;
    }
    _stream->open = inflateInit2(&_stream->z, window) == Z_OK;
    return _stream->open;
}

BodyInflater::Status BodyInflater::feed(QByteArrayView input, const Taker& take)
{
    while (_status == Status::more && !input.isEmpty() && !_trailing) {
        if (!_stream->open || _between) {
            // Two bytes tell how a stream starts; they may come in two pieces.
            const qsizetype wanted = std::min<qsizetype>(2 - _head.size(), input.size());
            _head.append(input.first(wanted));
            input = input.sliced(wanted);
            if (_head.size() < 2) {
                break;
            }
            const QByteArray head = std::exchange(_head, QByteArray());
            if (_between && !startsAsGzip(head)) {
                // Not another member: the rest is not read.
                _trailing = true;
                break;
            }
            if (!begin(head)) {
                _error = QStringLiteral("the inflater could not be set up");
                _status = Status::corrupt;
                break;
            }
            _between = false;
            QByteArrayView start(head);
            if (inflateSome(start, take) != Status::more) {
                break;
            }
            continue;
        }
        inflateSome(input, take);
    }
    return _status;
}

// Inflates `input` (or until the stream ends), handing on each piece as soon as it is made.
BodyInflater::Status BodyInflater::inflateSome(QByteArrayView& input, const Taker& take)
{
    std::array<char, kPieceBytes>& piece = _stream->piece;
    z_stream& z = _stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = uInt(piece.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const qsizetype made = qsizetype(piece.size()) - qsizetype(z.avail_out);
        if (made > 0 && !take(QByteArrayView(piece.data(), made))) {
            _status = Status::refused;
            break;
        }
        if (result == Z_STREAM_END) {
            if (_encoding == BodyEncoding::gzip) {
                _between = true;
            } else {
                _trailing = true;
            }
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            _error = QString::fromLatin1(z.msg ? z.msg : "the data does not inflate");
            _status = Status::corrupt;
            break;
        }
        // The piece was not filled: everything given is unpacked, and zlib waits for more.
        if (z.avail_out != 0) {
            break;
        }
    }
    input = input.sliced(input.size() - qsizetype(z.avail_in));
    return _status;
}

} // namespace kestrine
