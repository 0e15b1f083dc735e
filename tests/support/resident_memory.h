#pragma once

#include <QtGlobal>

namespace kestrine::test {

// How far this process's resident memory rose at its highest during some work: the kernel's record
// of the peak is set back to what is resident at the start (Linux's /proc/self/clear_refs) and read
// again at the end, so neither earlier work nor timing plays a part.
class PeakResidentGrowth final {
public:
    // Starts watching; usable() says whether the kernel let the peak be set back.
    PeakResidentGrowth();
    bool usable() const { return _start >= 0; }
    // The peak since the start above what was resident then, in bytes.
    qint64 bytes() const;

private:
    qint64 _start = -1;
};

} // namespace kestrine::test
