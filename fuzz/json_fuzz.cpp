// The JSON layer and the readers built on it: any bytes either read or fail with a FormatError.
//
// An input whose first byte is 1 (which no JSON text starts with) describes a shape instead: the
// second byte's low bit chooses an object or an array, and the rest is a piece repeated inside it,
// comma between, each "#" in the piece written as the piece's number (so keys differ). The shape at
// some 64 KiB and at four times as many pieces must read in processor time at most about four times
// the smaller's.
#include "core/errors/app_failure.h"
#include "core/json/json.h"
#include "core/json/json_plain_reals.h"
#include "features/community/domain/discuss_post.h"
#include "features/study/domain/study_models.h"
#include "features/tablet/domain/tablet_models.h"

#include "fuzz_growth.h"

#include <cstdint>

using namespace kestrine;

namespace {

// Every reader on every key of an object, and the same for what it holds, to the depth parse allows.
void readAll(const Json& value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            const auto attempt = [](const auto& read) {
                try {
                    read();
                } catch (const FormatError&) {
                }
            };
            attempt([&] { (void)json::readString(value, key); });
            attempt([&] { (void)json::readInt(value, key); });
            attempt([&] { (void)json::readDouble(value, key); });
            attempt([&] { (void)json::readBool(value, key); });
            attempt([&] { (void)json::readStringList(value, key); });
            attempt([&] { (void)json::readObject(value, key); });
            attempt([&] { (void)json::readArray(value, key); });
            readAll(it.value());
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            readAll(item);
        }
    }
    (void)json::valueAsText(value);
}

QByteArray jsonFuzzShape(bool object, const QByteArray& piece, int count)
{
    QByteArray text(1, object ? '{' : '[');
    text.reserve(qsizetype(count) * (piece.size() + 8) + 2);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        QByteArray one = piece;
        text += one.replace('#', QByteArray::number(i));
    }
    return text + (object ? '}' : ']');
}

void jsonFuzzExpectLinear(const uint8_t* data, size_t size)
{
    const QByteArray piece = QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)).left(64);
    if (piece.isEmpty()) {
        return;
    }
    const bool object = (data[1] & 1) != 0;
    const int count = int(std::max<qsizetype>(1, 64 * 1024 / (piece.size() + 2)));
    const QByteArray small = jsonFuzzShape(object, piece, count);
    const QByteArray large = jsonFuzzShape(object, piece, 4 * count);
    const auto read = [](const QByteArray& text) {
        try {
            (void)json::parse(text);
        } catch (const FormatError&) {
        }
    };
    fuzz::expectLinearTime(
        "json::parse", [&] { read(small); }, [&] { read(large); },
        (object ? "object of " : "array of ") + piece + " x " + QByteArray::number(count));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 1) {
        jsonFuzzExpectLinear(data, size);
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Json value = json::parse(bytes);
        readAll(value);
        const QByteArray written = json::dump(value);
        if (json::parse(written) != value) {
            abort();
        }
        try {
            (void)json::dumpPlainReals(value);
        } catch (const FormatError&) {
        }
        if (value.is_object()) {
            try {
                (void)DiscussPost::fromJson(value);
            } catch (const FormatError&) {
            }
        }
    } catch (const FormatError&) {
    }
    try {
        (void)InkDrawing::decode(bytes);
    } catch (const FormatError&) {
    }
    ChapterInfo chapter;
    chapter.resultJson = QString::fromUtf8(bytes);
    (void)chapter.hasResult();
    (void)chapter.result();
    return 0;
}
