// The piecewise inflater of compressed answers: fed any bytes, split anywhere, against any bound, it
// hands on exactly what zlib inflates from the whole body at once, cut at the bound, in pieces no
// larger than its own, and nothing once a piece was refused. Half the inputs are bytes the target
// packs itself (one or two gzip members, a zlib or a bare deflate stream), so the inflater's whole
// way through a real stream is taken as often as its ways out of a broken one.
#include "core/network/body_inflater.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

using namespace kestrine;

namespace {

// The input's first bytes choose how the rest is read.
struct Choices {
    bool packHere = false;
    BodyEncoding encoding = BodyEncoding::gzip;
    // For a deflate body packed here: a bare stream instead of a zlib one.
    bool bare = false;
    bool twoMembers = false;
    int level = 6;
    qint64 bound = 0;
    uint32_t splitSeed = 1;
};

QByteArray deflated(QByteArrayView data, int window, int level)
{
    z_stream z {};
    if (deflateInit2(&z, level, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        abort();
    }
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        abort();
    }
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

bool startsAsZlib(QByteArrayView head)
{
    const auto first = uchar(head[0]);
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && ((first << 8) | uchar(head[1])) % 31 == 0;
}

// What zlib makes of the whole body at once, by the rules the inflater states: one stream, more gzip
// members while the bytes after one start another, nothing after the last. `broken`: the bytes do
// not inflate; `ended`: the last stream ended.
struct Whole {
    QByteArray out;
    bool broken = false;
    bool ended = false;
};

Whole inflatedWhole(QByteArrayView body, BodyEncoding encoding)
{
    Whole whole;
    if (body.isEmpty()) {
        whole.ended = true;
        return whole;
    }
    while (body.size() >= 2) {
        int window = 16 + MAX_WBITS;
        if (encoding == BodyEncoding::deflate) {
            window = startsAsZlib(body) ? MAX_WBITS : -MAX_WBITS;
        }
        z_stream z {};
        if (inflateInit2(&z, window) != Z_OK) {
            abort();
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = uInt(body.size());
        int result = Z_OK;
        char buffer[4096];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            result = inflate(&z, Z_NO_FLUSH);
            whole.out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        const qsizetype used = body.size() - qsizetype(z.avail_in);
        inflateEnd(&z);
        if (result != Z_STREAM_END) {
            whole.broken = result != Z_OK && result != Z_BUF_ERROR;
            return whole;
        }
        whole.ended = true;
        body = body.sliced(used);
        if (encoding != BodyEncoding::gzip || body.size() < 2 || uchar(body[0]) != 0x1f || uchar(body[1]) != 0x8b) {
            return whole;
        }
        whole.ended = false;
    }
    // One byte alone: not yet enough to start a stream.
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    Choices choices;
    choices.packHere = data[0] & 1;
    choices.encoding = data[0] & 2 ? BodyEncoding::deflate : BodyEncoding::gzip;
    choices.bare = data[0] & 4;
    choices.twoMembers = data[0] & 8;
    choices.level = data[0] >> 4 > 9 ? 9 : data[0] >> 4;
    // Bounds around the sizes that matter: nothing, a few bytes, a piece, several pieces.
    choices.bound = qint64(data[1]) * qint64(data[1]) * 8;
    choices.splitSeed = uint32_t(data[2]) | (uint32_t(data[3]) << 8) | 1;
    QByteArrayView rest(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));

    QByteArray body;
    if (choices.packHere) {
        if (choices.encoding == BodyEncoding::gzip) {
            const qsizetype half = choices.twoMembers ? rest.size() / 2 : rest.size();
            body = deflated(rest.first(half), 16 + MAX_WBITS, choices.level);
            if (choices.twoMembers) {
                body += deflated(rest.sliced(half), 16 + MAX_WBITS, choices.level);
            }
        } else {
            body = deflated(rest, choices.bare ? -MAX_WBITS : MAX_WBITS, choices.level);
        }
    } else {
        body = rest.toByteArray();
    }

    const Whole whole = inflatedWhole(body, choices.encoding);

    BodyInflater inflater(choices.encoding);
    QByteArray taken;
    bool refusedOnce = false;
    const BodyInflater::Taker take = [&](QByteArrayView piece) {
        if (refusedOnce || piece.isEmpty() || piece.size() > BodyInflater::kPieceBytes) {
            abort();
        }
        if (piece.size() > choices.bound - taken.size()) {
            refusedOnce = true;
            return false;
        }
        taken.append(piece);
        return true;
    };
    // Split as a line splits a body, from one byte to many pieces' worth.
    uint32_t state = choices.splitSeed;
    BodyInflater::Status status = BodyInflater::Status::more;
    for (qsizetype at = 0; at < body.size() && status == BodyInflater::Status::more;) {
        state = state * 1103515245u + 12345u;
        const qsizetype step = qsizetype(1 + (state >> 8) % (state & 0x10000 ? 70000 : 9));
        const qsizetype length = std::min(step, body.size() - at);
        status = inflater.feed(QByteArrayView(body).sliced(at, length), take);
        at += length;
    }

    // Never past the bound, and exactly what zlib makes within it.
    if (taken.size() > choices.bound || !whole.out.startsWith(taken)) {
        abort();
    }
    if (status == BodyInflater::Status::refused) {
        if (!refusedOnce || whole.out.size() <= choices.bound) {
            abort();
        }
    } else if (status == BodyInflater::Status::corrupt) {
        if (!whole.broken) {
            abort();
        }
    } else {
        // Everything fed: the whole of zlib's output, within the bound, and whole when it ended.
        if (refusedOnce || whole.broken || whole.out.size() > choices.bound || taken != whole.out
            || inflater.complete() != whole.ended) {
            abort();
        }
    }
    // What is packed here always inflates whole when it fits.
    if (choices.packHere && whole.out.size() <= choices.bound
        && (taken != rest.toByteArray() || !inflater.complete() || status != BodyInflater::Status::more)) {
        abort();
    }
    return 0;
}
