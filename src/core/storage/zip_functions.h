#pragma once

#include "platform/zip_library.h"

namespace kestrine {

// The zip library's functions, loaded the first time an archive is read or written. Throws
// StateError when the library cannot be loaded.
const platform::ZipLibrary& zipFunctions();

} // namespace kestrine
