/*
 * Finds the C zip functions in the system's library at run time and hands them out as one table of
 * pointers. The first call of `zipLibrary` loads the library by name and major version and fills
 * the table through `resolveZipFunctions`; later calls return the same table, or null again if
 * that first load failed.
 */
#include "platform/zip_library.h"

#include "platform/shared_library.h"

#include <optional>

namespace kestrine::platform {

namespace {

// The major version the header describes.
constexpr int kZipLibraryVersion = 4;

// Fills `zip` one pointer at a time and stops at the first name that is not found, so a false
// result can leave the later pointers unset. A function added to `ZipLibrary` needs its line here
// too, or its pointer is never looked up.
bool resolveZipFunctions(SharedLibrary& library, ZipLibrary& zip)
{
    return library.resolve("zip_close", zip.zip_close) && library.resolve("zip_discard", zip.zip_discard)
        && library.resolve("zip_error_fini", zip.zip_error_fini)
        && library.resolve("zip_error_init", zip.zip_error_init)
        && library.resolve("zip_error_strerror", zip.zip_error_strerror)
        && library.resolve("zip_fclose", zip.zip_fclose) && library.resolve("zip_file_add", zip.zip_file_add)
        && library.resolve("zip_file_get_comment", zip.zip_file_get_comment)
        && library.resolve("zip_file_set_comment", zip.zip_file_set_comment)
        && library.resolve("zip_file_set_external_attributes", zip.zip_file_set_external_attributes)
        && library.resolve("zip_file_set_mtime", zip.zip_file_set_mtime)
        && library.resolve("zip_file_strerror", zip.zip_file_strerror)
        && library.resolve("zip_fopen_index", zip.zip_fopen_index) && library.resolve("zip_fread", zip.zip_fread)
        && library.resolve("zip_get_name", zip.zip_get_name)
        && library.resolve("zip_get_num_entries", zip.zip_get_num_entries)
        && library.resolve("zip_name_locate", zip.zip_name_locate) && library.resolve("zip_open", zip.zip_open)
        && library.resolve("zip_open_from_source", zip.zip_open_from_source)
        && library.resolve("zip_register_progress_callback_with_state", zip.zip_register_progress_callback_with_state)
        && library.resolve("zip_set_file_compression", zip.zip_set_file_compression)
        && library.resolve("zip_source_buffer_create", zip.zip_source_buffer_create)
        && library.resolve("zip_source_file", zip.zip_source_file)
        && library.resolve("zip_source_free", zip.zip_source_free)
        && library.resolve("zip_stat_index", zip.zip_stat_index) && library.resolve("zip_stat_init", zip.zip_stat_init)
        && library.resolve("zip_strerror", zip.zip_strerror);
}

} // namespace

const ZipLibrary* zipLibrary()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for it. A failed load is remembered as well, so it is not tried again in this run.
    static const std::optional<ZipLibrary> zip
        = loadFunctions<ZipLibrary>(QStringLiteral("zip"), kZipLibraryVersion, resolveZipFunctions);
    return zip ? &*zip : nullptr;
}

} // namespace kestrine::platform
