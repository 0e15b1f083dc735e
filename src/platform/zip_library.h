#pragma once

// The system's zip library, loaded the first time an archive is read or written rather than with
// the application library: it brings the OpenSSL crypto library with it (for encrypted archives),
// the largest library of a start, and nothing on the way to the first page opens an archive. Only
// the functions the application calls are looked up; each keeps its C name.

#include <zip.h>

namespace kestrine::platform {

struct ZipLibrary {
    decltype(&::zip_close) zip_close;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_error_init) zip_error_init;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_file_add) zip_file_add;
    decltype(&::zip_file_get_comment) zip_file_get_comment;
    decltype(&::zip_file_set_comment) zip_file_set_comment;
    decltype(&::zip_file_set_external_attributes) zip_file_set_external_attributes;
    decltype(&::zip_file_set_mtime) zip_file_set_mtime;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_name_locate) zip_name_locate;
    decltype(&::zip_open) zip_open;
    decltype(&::zip_open_from_source) zip_open_from_source;
    decltype(&::zip_register_progress_callback_with_state) zip_register_progress_callback_with_state;
    decltype(&::zip_set_file_compression) zip_set_file_compression;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create;
    decltype(&::zip_source_file) zip_source_file;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_strerror) zip_strerror;
};

// The library's functions, or null when the library or one of them cannot be loaded. Loaded once,
// on the first call from any thread, and kept until the program ends.
const ZipLibrary* zipLibrary();

} // namespace kestrine::platform
