// The JSON layer and the readers built on it: any bytes either read or fail with a FormatError.
#include "core/errors/app_failure.h"
#include "core/json/json.h"
#include "core/json/json_plain_reals.h"
#include "features/community/domain/discuss_post.h"
#include "features/study/domain/study_models.h"
#include "features/tablet/domain/tablet_models.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
