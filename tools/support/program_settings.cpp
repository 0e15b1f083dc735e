// Every tool runs under the process settings the program makes before its first thread
// (runner/main.cpp), so a note it renders is typeset as the program typesets it: scripts
// interpreted only (platform/script_interpreter.h). Made before main.
#include "platform/script_interpreter.h"

namespace {

const bool g_toolSettings = [] {
    kestrine::platform::interpretScriptsOnly();
    return true;
}();

} // namespace
