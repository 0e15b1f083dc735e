#pragma once

// The C library's local time zone, read from the zone file once per process.
//
// Qt converts every local QDateTime through the C library. With TZ unset, glibc looks at
// /etc/localtime again on every conversion (a status call on the file, under a process-wide
// lock: several microseconds, a third of a 10 000-row select), because nothing tells it the zone
// is the one it read last time. TZ naming that same file (":/etc/localtime", which Qt too reads as
// "the system's zone") lets glibc keep what it read, and a conversion costs a fraction of a
// microsecond. The price: when the machine's zone changes while the program runs, local times
// follow at its next start. A TZ that is set already is left as it is.
//
// Header-only: the program calls it first thing, before any thread that could read the
// environment starts (setenv is not safe against a concurrent getenv); benchmarks call it as the
// program does.

#include <cstdlib>

namespace kestrine::platform {

// The system's zone file as TZ names it.
inline constexpr char kSystemZoneFile[] = ":/etc/localtime";

// `zoneFile` stands for the system's zone file, named as TZ names a file; tests give one of a zone
// they choose, as a machine whose own zone is UTC cannot tell the file read from glibc's fallback.
inline void readSystemTimeZoneOnce(const char* zoneFile = kSystemZoneFile)
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", zoneFile, 0);
    }
}

} // namespace kestrine::platform
