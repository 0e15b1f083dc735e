// The inflater of compressed answers, on its own: what it hands on, whether the body may end where it
// did, and what it refuses, fed whole and a byte at a time. What the fuzz target (fuzz_inflate) finds
// becomes a row here.
#include "core/network/body_inflater.h"
#include "support/gzip.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

struct Fed {
    QByteArray taken;
    BodyInflater::Status status = BodyInflater::Status::more;
    bool complete = false;
};

// Feeds `body` in pieces of `step` bytes, taking at most `bound` bytes.
Fed feed(const QByteArray& body, BodyEncoding encoding, qsizetype step, qint64 bound)
{
    BodyInflater inflater(encoding);
    Fed fed;
    const BodyInflater::Taker take = [&fed, bound](QByteArrayView piece) {
        EXPECT_LE(piece.size(), BodyInflater::kPieceBytes);
        if (piece.size() > bound - fed.taken.size()) {
            return false;
        }
        fed.taken.append(piece);
        return true;
    };
    for (qsizetype at = 0; at < body.size() && fed.status == BodyInflater::Status::more; at += step) {
        fed.status = inflater.feed(QByteArrayView(body).sliced(at, std::min(step, body.size() - at)), take);
    }
    fed.complete = inflater.complete();
    return fed;
}

TEST(BodyInflater, HandsOnWhatTheBodyInflatesToAndTellsWhereItMayEnd)
{
    const QByteArray text = QByteArray("<p>a page of words</p>\n").repeated(9000);
    const QByteArray gzip = packed(text, Packing::gzip);
    constexpr qint64 kNoBound = qint64(1) << 40;
    using Status = BodyInflater::Status;
    struct Case {
        const char* name;
        QByteArray body;
        BodyEncoding encoding;
        qint64 bound;
        QByteArray taken;
        Status status;
        bool complete;
    };
    const std::vector<Case> cases {
        { "gzip", gzip, BodyEncoding::gzip, kNoBound, text, Status::more, true },
        { "deflate as zlib", packed(text, Packing::zlib), BodyEncoding::deflate, kNoBound, text, Status::more, true },
        { "deflate bare", packed(text, Packing::bareDeflate), BodyEncoding::deflate, kNoBound, text, Status::more,
            true },
        { "two gzip members", packed("ab", Packing::gzip) + packed("cd", Packing::gzip), BodyEncoding::gzip, kNoBound,
            "abcd", Status::more, true },
        { "what follows the stream is not read", gzip + QByteArray("\0\0junk", 6), BodyEncoding::gzip, kNoBound, text,
            Status::more, true },
        { "a second member that does not inflate", gzip + "\x1f\x8b junk", BodyEncoding::gzip, kNoBound, text,
            Status::corrupt, false },
        { "nothing at all", QByteArray(), BodyEncoding::gzip, kNoBound, QByteArray(), Status::more, true },
        { "one byte", gzip.left(1), BodyEncoding::gzip, kNoBound, QByteArray(), Status::more, false },
        { "cut inside the stream", gzip.left(gzip.size() - 4), BodyEncoding::gzip, kNoBound, text, Status::more,
            false },
        { "not gzip", "not gzip at all", BodyEncoding::gzip, kNoBound, QByteArray(), Status::corrupt, false },
        { "refused at the bound", gzip, BodyEncoding::gzip, 100000, text, Status::refused, false },
        { "exactly the bound", gzip, BodyEncoding::gzip, text.size(), text, Status::more, true },
    };
    for (const Case& c : cases) {
        for (const qsizetype step : { c.body.size() + 1, qsizetype(1), qsizetype(7) }) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes at a time");
            const Fed fed = feed(c.body, c.encoding, std::max<qsizetype>(step, 1), c.bound);
            EXPECT_EQ(fed.status, c.status);
            EXPECT_EQ(fed.complete, c.complete);
            // What was taken is what the body inflates to, whole unless it was refused or broken.
            EXPECT_TRUE(c.taken.startsWith(fed.taken)) << fed.taken.size() << " bytes";
            if (c.status == Status::more) {
                EXPECT_EQ(fed.taken.size(), c.taken.size());
            }
            if (c.status == Status::refused) {
                // Refused at the first piece past the bound.
                EXPECT_LE(fed.taken.size(), c.bound);
                EXPECT_GT(fed.taken.size(), c.bound - BodyInflater::kPieceBytes);
            }
        }
    }
}

TEST(BodyInflater, EncodingsAreReadFromTheirLabels)
{
    const std::vector<std::pair<QByteArray, BodyEncoding>> labels {
        { "", BodyEncoding::identity },
        { "identity", BodyEncoding::identity },
        { "none", BodyEncoding::identity },
        { " GZIP ", BodyEncoding::gzip },
        { "x-gzip", BodyEncoding::gzip },
        { "Deflate", BodyEncoding::deflate },
        { "br", BodyEncoding::unsupported },
        { "zstd", BodyEncoding::unsupported },
        { "gzip, gzip", BodyEncoding::unsupported },
    };
    for (const auto& [label, encoding] : labels) {
        EXPECT_EQ(bodyEncodingOf(label), encoding) << label.constData();
    }
}

} // namespace
} // namespace kestrine::test
