/*
 * Fills one process-wide table of libdeflate function pointers on the first request and hands out
 * its address, or null when the library or a single symbol is missing.
 */
#include "platform/deflate_library.h"

#include "platform/shared_library.h"

#include <optional>

namespace kestrine::platform {

namespace {

// The major version of the library's file name (libdeflate.so.0).
constexpr int kDeflateLibraryVersion = 0;

bool resolveDeflateFunctions(SharedLibrary& library, DeflateLibrary& deflate)
{
    return library.resolve("libdeflate_alloc_decompressor", deflate.libdeflate_alloc_decompressor)
        && library.resolve("libdeflate_free_decompressor", deflate.libdeflate_free_decompressor)
        && library.resolve("libdeflate_deflate_decompress", deflate.libdeflate_deflate_decompress)
        && library.resolve("libdeflate_crc32", deflate.libdeflate_crc32);
}

} // namespace

const DeflateLibrary* deflateLibrary()
{
    // A failed load is kept too: the empty optional is not filled again, so later calls return
    // null without another attempt.
    static const std::optional<DeflateLibrary> deflate
        = loadFunctions<DeflateLibrary>(QStringLiteral("deflate"), kDeflateLibraryVersion, resolveDeflateFunctions);
    return deflate ? &*deflate : nullptr;
}

} // namespace kestrine::platform
