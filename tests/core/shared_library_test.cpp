#include "platform/openssl_crypto.h"
#include "platform/shared_library.h"
#include "platform/zip_library.h"

#include <gtest/gtest.h>

namespace {

using namespace kestrine::platform;

struct TwoFunctions {
    void (*first)() = nullptr;
    void (*second)() = nullptr;
};

// The system libraries the application loads on first use: present here, with every function
// looked up.
TEST(SharedLibrary, TheCryptoAndZipLibrariesLoadWithAllTheirFunctions)
{
    const OpenSslCrypto* crypto = openSslCrypto();
    ASSERT_NE(crypto, nullptr);
    EXPECT_NE(crypto->aes256Gcm(), nullptr);
    const ZipLibrary* zip = zipLibrary();
    ASSERT_NE(zip, nullptr);
    EXPECT_NE(zip->zip_open, nullptr);
    EXPECT_EQ(openSslCrypto(), crypto) << "loaded once";
}

// A missing library, or a library without one of the functions, gives no table at all: a caller
// never holds a half-filled one.
TEST(SharedLibrary, AMissingLibraryOrFunctionGivesNothing)
{
    const auto resolveBoth = [](const char* second) {
        return [second](SharedLibrary& library, TwoFunctions& functions) {
            return library.resolve("zip_close", functions.first) && library.resolve(second, functions.second);
        };
    };
    EXPECT_FALSE(loadFunctions<TwoFunctions>(QStringLiteral("kestrine-no-such-library"), 1, resolveBoth("zip_open")));
    EXPECT_FALSE(loadFunctions<TwoFunctions>(QStringLiteral("zip"), 4, resolveBoth("kestrine_no_such_function")));
    const std::optional<TwoFunctions> both
        = loadFunctions<TwoFunctions>(QStringLiteral("zip"), 4, resolveBoth("zip_open"));
    ASSERT_TRUE(both);
    EXPECT_NE(both->first, nullptr);
    EXPECT_NE(both->second, nullptr);
}

} // namespace
