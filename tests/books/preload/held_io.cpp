// A file that never answers, for the tests that end or kill a program in the middle of an import:
// loaded into a program with LD_PRELOAD, it takes the place of the C library's read and write, and
// the first time either is asked of a file whose path holds KESTRINE_HELD_PATH, it makes the file
// named by KESTRINE_HELD_MARKER (the test's sign that the hold has begun) and holds that call for as
// long as the process lives, as a disk or a network folder that stopped answering would. Every
// other call goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isHeld(int fd)
{
    static const char* const held = std::getenv("KESTRINE_HELD_PATH");
    if (!held || !*held || fd < 0) {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return false;
    }
    path[length] = '\0';
    return std::strstr(path, held) != nullptr;
}

[[noreturn]] void hold()
{
    if (const char* marker = std::getenv("KESTRINE_HELD_MARKER")) {
        const int made = open(marker, O_WRONLY | O_CREAT, 0600);
        if (made >= 0) {
            close(made);
        }
    }
    for (;;) {
        pause();
    }
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (isHeld(fd)) {
        hold();
    }
    return next(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (isHeld(fd)) {
        hold();
    }
    return next(fd, buffer, count);
}
