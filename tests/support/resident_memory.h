#pragma once

#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRINE_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRINE_TESTS_UNDER_ASAN 1
#endif
#endif

namespace kestrine::test {

// How far this process's resident memory rose at its highest during some work: the kernel's record
// of the peak is set back to what is resident at the start (Linux's /proc/self/clear_refs) and read
// again at the end, so neither earlier work nor timing plays a part.
class PeakResidentGrowth final {
public:
    // Whether the peak says what the work held. AddressSanitizer keeps freed blocks in its
    // quarantine (256 MiB by default) instead of handing them back, and moves every block it
    // reallocates: under it the peak counts memory no longer held.
#ifdef KESTRINE_TESTS_UNDER_ASAN
    static constexpr bool kTellsWhatIsHeld = false;
#else
    static constexpr bool kTellsWhatIsHeld = true;
#endif

    // Starts watching; usable() says whether the kernel let the peak be set back.
    PeakResidentGrowth();
    bool usable() const
    {
        return _start >= 0;
    }
    // The peak since the start above what was resident then, in bytes.
    qint64 bytes() const;

private:
    qint64 _start = -1;
};

} // namespace kestrine::test
