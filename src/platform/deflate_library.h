#pragma once

// The system's deflate library (libdeflate), loaded the first time a book's entry is read rather
// than with the application library. It inflates an entry whole in one call and checks its CRC
// with the processor's carry-less multiplication: two and a half times as fast as the zip library's
// stream (zlib's inflate and CRC were an eighth of a text-heavy book's import). Only the functions
// the application calls are looked up; each keeps its C name.

#include <libdeflate.h>

namespace kestrine::platform {

struct DeflateLibrary {
    decltype(&::libdeflate_alloc_decompressor) libdeflate_alloc_decompressor;
    decltype(&::libdeflate_free_decompressor) libdeflate_free_decompressor;
    decltype(&::libdeflate_deflate_decompress) libdeflate_deflate_decompress;
    decltype(&::libdeflate_crc32) libdeflate_crc32;
};

// The library's functions, loaded once; none when it cannot be loaded (entries are then read
// through the zip library alone).
const DeflateLibrary* deflateLibrary();

} // namespace kestrine::platform
