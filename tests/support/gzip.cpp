/*
 * Compresses test bodies with zlib in the framing a test asks for. A stream is fed by one or more
 * writes, the final one marked as last, and its output is then taken once.
 */
#include "support/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kestrine::test {

namespace {

class GzipStream final {
public:
    explicit GzipStream(Packing packing)
    {
        // 16 above the window bits asks zlib for a gzip header and trailer, a negative number for
        // no frame at all.
        const int window = packing == Packing::gzip ? 15 + 16 : packing == Packing::zlib ? 15 : -15;
        if (deflateInit2(&_stream, Z_BEST_COMPRESSION, Z_DEFLATED, window, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("gzip: no stream");
        }
    }
    ~GzipStream() { deflateEnd(&_stream); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    void write(const char* data, size_t size, bool last)
    {
        _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        // zlib counts input in a uInt, so a single write must fit in one.
        _stream.avail_in = uInt(size);
        char buffer[64 * 1024];
        // A completely filled buffer may mean more output is pending, so deflate runs again until
        // it leaves room.
        do {
            _stream.next_out = reinterpret_cast<Bytef*>(buffer);
            _stream.avail_out = sizeof buffer;
            // Z_FINISH flushes what zlib still holds and adds the trailer, if the framing has one;
            // nothing may be written after it.
            deflate(&_stream, last ? Z_FINISH : Z_NO_FLUSH);
            _out.append(buffer, qsizetype(sizeof buffer - _stream.avail_out));
        } while (_stream.avail_out == 0);
    }

    QByteArray take() { return std::move(_out); }

private:
    z_stream _stream {};
    QByteArray _out;
};

} // namespace

QByteArray packed(const QByteArray& data, Packing packing)
{
    GzipStream stream(packing);
    stream.write(data.constData(), size_t(data.size()), true);
    return stream.take();
}

QByteArray packedZeros(qint64 inflated, Packing packing)
{
    GzipStream stream(packing);
    // One block of 1 MiB is reused, so memory stays small however large the body. For 2.5 MiB the
    // pieces are 1, 1 and 0.5 MiB, and the third brings `left` to 0 and so finishes the stream.
    const std::vector<char> zeros(size_t(1) << 20, 0);
    for (qint64 left = inflated; left > 0;) {
        const qint64 piece = std::min<qint64>(left, qint64(zeros.size()));
        left -= piece;
        stream.write(zeros.data(), size_t(piece), left == 0);
    }
    return stream.take();
}

} // namespace kestrine::test
