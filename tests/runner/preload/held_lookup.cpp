// A resolver that never answers, for the names under ".held.invalid": loaded into a program with
// LD_PRELOAD, it takes the place of the C library's getaddrinfo, says on standard error which name
// it holds, and holds that lookup for as long as the process lives, as a resolver that does not
// answer would hold it for its whole time-out. Every other name goes to the C library.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char kHeldSuffix[] = ".held.invalid";

bool isHeld(const char* node)
{
    if (!node) {
        return false;
    }
    const size_t length = std::strlen(node);
    const size_t suffix = sizeof kHeldSuffix - 1;
    return length > suffix && std::strcmp(node + length - suffix, kHeldSuffix) == 0;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (isHeld(node)) {
        std::fprintf(stderr, "held lookup: %s\n", node);
        std::fflush(stderr);
        for (;;) {
            pause();
        }
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}
