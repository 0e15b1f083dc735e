# Precompiled headers for clang builds (the tests' and the fuzz targets'). Two thirds of a file's
# compile time went into parsing Qt, the standard library, JSON and the test framework anew, and
# into instantiating their templates; clang loads a precompiled header lazily, so a file pays only
# for what it uses (a library file 2.3 s instead of 4.9, a test file 10 s instead of 21). GCC reads
# its precompiled headers whole: there they made the cold build several times slower, so it
# compiles without.
option(KESTRINE_PCH "Precompile the third-party headers in clang builds" ON)
set(KESTRINE_USE_PCH OFF)
if(KESTRINE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(KESTRINE_USE_PCH ON)
  # Instantiated once in the header instead of in every file that uses it.
  set(CMAKE_PCH_INSTANTIATE_TEMPLATES ON)
  if(CCACHE_PROGRAM)
    # ccache hashes the precompiled header's contents, not its time stamp or the macros it defines.
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  endif()
endif()

set(KESTRINE_PCH_LIBRARY_HEADERS
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork> <QtConcurrent/QtConcurrent>
  <nlohmann/json.hpp> <QCoro/QCoroTask> <QCoro/QCoroNetworkReply>
  <algorithm> <functional> <memory> <optional> <string> <variant> <vector>)

# kestrine_precompile(target HEADERS...): `target` compiles the headers once for its own files.
function(kestrine_precompile target)
  if(KESTRINE_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    # Without its time stamp, ccache can reuse what the header's users compiled.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# kestrine_reuse_precompiled(target from): `target` uses the header `from` compiled; their compile
# flags must match but for added macro definitions.
function(kestrine_reuse_precompiled target from)
  if(KESTRINE_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
