// The per-owner asset files under the storage root.
#include "core/errors/error_text.h"
#include "features/tablet/data/asset_store.h"
#include "support/failure_text.h"
#include "support/test_environment.h"
#include "support/utf8.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Runs the file-backed asset store against a temporary storage root and checks both what it
// returns and what it leaves on disk. The helper here awaits a store call and turns its outcome
// into text: an empty string when the call ends normally, otherwise the error text of what it
// threw. Tests compare that text to tell a refused key or extension from a file that cannot be
// opened. Stores built on the same root with different owner ids show that the folders stay apart.
template <class T> QString failure(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
        return {};
    } catch (...) {
        return errorText(std::current_exception());
    }
}

// Well formed but never stored, so a refusal of this key must come from the owner and not from the
// pattern.
const QString kGoodKey = s("0190f3a2-7b1c-7def-8abc-0123456789ab.png");

TEST(AssetStore, KeyPattern)
{
    // The bad keys are mostly near misses, such as capitals, a trailing newline or a slash in
    // place of the first hyphen, so a loose or unanchored match would let one through.
    const struct {
        const char* key;
        bool valid;
    } cases[] {
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.png", true },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.jpg", true },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.pdf", true },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.json", true },
        { "0190F3A2-7B1C-7DEF-8ABC-0123456789AB.png", false },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.jpeg", false },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.PNG", false },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab", false },
        { "0190f3a2-7b1c-7def-8abc-0123456789ab.png\n", false },
        { "../secret.png", false },
        { "../90f3a2-7b1c-7def-8abc-0123456789ab.png", false },
        { "0190f3a2/7b1c-7def-8abc-0123456789ab.png", false },
        { "", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileAssetStore::isValidKey(s(c.key)), c.valid) << c.key;
    }
}

TEST(AssetStore, PutReadRemoveInTheOwnersFolder)
{
    TemporaryStorage storage;
    FileAssetStore seven(7, storage.paths());
    FileAssetStore eight(8, storage.paths());
    const QString empty = await(seven.put(QByteArray(), s("png")));
    EXPECT_TRUE(FileAssetStore::isValidKey(empty));
    EXPECT_EQ(QFileInfo(storage.path(s("Documents/kestrine/assets/7/") + empty)).size(), 0);
    const QString key = await(seven.put(QByteArray("ink"), s("json")));
    EXPECT_NE(key, empty);
    EXPECT_TRUE(key.endsWith(s(".json")));
    EXPECT_EQ(await(seven.read(key)), QByteArray("ink"));
    // The other owner's folder is a sibling and does not hold it.
    EXPECT_EQ(failure(eight.read(key)), s("无法打开文件"));
    // Owner 8 was only asked to read, yet its folder exists: a well-formed key gets as far as
    // making the folder, even when the read then fails.
    EXPECT_TRUE(QDir(storage.path(s("Documents/kestrine/assets/8"))).exists());

    await(seven.remove(key));
    EXPECT_FALSE(QFile::exists(storage.path(s("Documents/kestrine/assets/7/") + key)));
    // A missing file: removing is no error, reading is.
    EXPECT_EQ(failure(seven.remove(key)), QString());
    EXPECT_EQ(failure(seven.read(key)), s("无法打开文件"));
}

TEST(AssetStore, RefusesBadKeysAndExtensionsBeforeAnyFile)
{
    TemporaryStorage storage;
    FileAssetStore seven(7, storage.paths());
    // "png/../x" begins with an accepted extension, so checking only the start would not refuse
    // it.
    for (const char* extension : { "jpeg", "PNG", "png/../x", "" }) {
        EXPECT_EQ(failure(seven.put(QByteArray("x"), s(extension))), s("附件路径无效")) << extension;
    }
    for (const char* key :
        { "../secret.png", "0190F3A2-7B1C-7DEF-8ABC-0123456789AB.png", "0190f3a2-7b1c-7def-8abc-0123456789ab" }) {
        EXPECT_EQ(failure(seven.read(s(key))), s("附件路径无效")) << key;
        EXPECT_EQ(failure(seven.remove(s(key))), s("附件路径无效")) << key;
    }
    // Checked after all the refusals: neither building the store nor a refused call may create the
    // owner's folder.
    EXPECT_FALSE(QDir(storage.path(s("Documents/kestrine/assets/7"))).exists());
}

TEST(AssetStore, TheLocalLearnerHasNoFolder)
{
    TemporaryStorage storage;
    FileAssetStore local(-1, storage.paths());
    EXPECT_EQ(failure(local.put(QByteArray("x"), s("png"))), s("附件路径无效"));
    EXPECT_EQ(failure(local.read(kGoodKey)), s("附件路径无效"));
    EXPECT_EQ(failure(local.remove(kGoodKey)), s("附件路径无效"));
    // Looks at the parent folder, so a folder made under any owner name would fail this too.
    EXPECT_FALSE(QDir(storage.path(s("Documents/kestrine/assets"))).exists());
}

} // namespace
} // namespace kestrine::test
