// Every benchmark and developer tool (tools/) runs under the process settings the program makes
// before its first thread (runner/main.cpp), so what it measures or renders is what the program
// does: the local time zone read from its file once (platform/system_time_zone.h), and scripts
// interpreted only (platform/script_interpreter.h). Made before main, as the program makes it first
// thing in its own. It is no benchmark of its own and prints nothing.
#include "platform/script_interpreter.h"
#include "platform/system_time_zone.h"

namespace {

const bool g_programSettings = [] {
    kestrine::platform::readSystemTimeZoneOnce();
    kestrine::platform::interpretScriptsOnly();
    return true;
}();

} // namespace
