/*
 * Turns the null pointer of a failed library load into a StateError, so callers always get a
 * reference.
 */
#include "core/storage/zip_functions.h"

#include "core/errors/app_failure.h"

namespace kestrine {

const platform::ZipLibrary& zipFunctions()
{
    const platform::ZipLibrary* zip = platform::zipLibrary();
    if (!zip) {
        throw StateError(QStringLiteral("无法加载压缩组件"));
    }
    return *zip;
}

} // namespace kestrine
