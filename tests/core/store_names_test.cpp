// The declared stores form the names their files and keys have always had (a store read back under
// another name would look empty), a part of a path never steps out of its place, and the storage
// root makes a declared folder with its parts.
#include "core/storage/app_paths.h"
#include "core/storage/stores.h"

#include "support/test_environment.h"
#include "support/utf8.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Forms store keys and paths through the declarations in Stores and compares them with strings
// written out by hand, so a changed declaration fails here. Keys come from a key type or of() and
// are read with text(); paths come from in(), which takes the folder first and the parts after it,
// or from fromRoot() when no folder is given. The first two tests compare text alone, while the
// last has AppPaths make a folder in temporary storage and waits for the result.
TEST(StoreNames, EachStoreIsNamedAsItsFilesAndKeysWereBefore)
{
    // The root need not exist, since its paths are only compared as text. Folders chain: "/root"
    // gives "/root/epub", row 3 gives "/root/epub/3", and the record in it
    // "/root/epub/3/.importing".
    const QString root = s("/root");
    const QString epub = Stores::epub.in(root);
    const struct {
        const char* what;
        QString formed;
        const char* expected;
    } rows[] {
        { "metadata of the device", MetadataKey(Stores::anonymousId).text(), "local_anonymous_id" },
        { "metadata of an account", Stores::readerRatio.of(7).text(), "reader.ratio.7" },
        { "metadata of an account with a part", Stores::captureDraft.of(7, s("nb")).text(), "capture.7.nb" },
        { "older pending changes", Stores::legacyPendingChanges.of(11).text(), "sync.queue.11" },
        { "a setting", PreferenceKey(Stores::sessionUserId).text(), "session.userId" },
        { "a setting of an account with a part", Stores::fileDialogFolder.of(-1, s("avatar")).text(),
            "fileDialogFolders/-1/avatar" },
        { "a secret of the device", SecureKey(Stores::sessionToken).text(), "session.token" },
        { "a secret of an account", Stores::llmApiKey.of(5).text(), "llm.apiKey.5" },
        { "a folder of the root", epub, "/root/epub" },
        { "a folder named by a row", Stores::epubBook.in(epub, 3), "/root/epub/3" },
        { "a file in it", Stores::epubImportRecord.in(Stores::epubBook.in(epub, 3)), "/root/epub/3/.importing" },
        { "a file named by a row in it", Stores::epubChapter.in(s("/root/epub/3"), s("chapter_001.md")),
            "/root/epub/3/chapter_001.md" },
        { "a folder's folder", Stores::epubPicture.in(Stores::epubPictures.in(s("/root/epub/3/")), s("a.png")),
            "/root/epub/3/images/a.png" },
        { "an account's file", Stores::accountShootIndex.in(s("/root/images/shoot"), 11),
            "/root/images/shoot/index.11.json" },
        { "the local learner's file", Stores::shootIndex.in(s("/root/images/shoot")), "/root/images/shoot/index.json" },
        { "a damaged copy kept aside", Stores::accountShootIndexDamaged.in(s("/s"), 11, 99),
            "/s/index.11-damaged-99.json" },
        { "a note's damaged meta", Stores::shootMetaDamaged.in(s("/s"), s("n1"), 99), "/s/n1-damaged-99.json" },
        { "a book's cover", Stores::bookCover.in(s("/c"), 17, s(".png")), "/c/17_cover.png" },
        { "a copy", Stores::bookCopy.in(s("/b"), 17, s("novel.epub")), "/b/17_novel.epub" },
        { "a note's file", Stores::noteFile.in(s("/n"), s("abc")), "/n/abc.md" },
        { "a note's attachments", Stores::noteAttachments.in(s("/n"), s("abc")), "/n/attachments/abc" },
        { "the support folder's file", Stores::preferencesFile.in(s("/support")), "/support/preferences.ini" },
        { "a part after the package", Stores::updatePackagePart.in(s("/u"), s("k.dmg")), "/u/k.dmg.part" },
        { "from the root", Stores::database.fromRoot(), "db/vellumix.sqlite" },
        { "an account's from the root", Stores::accountAssets.fromRoot(7), "assets/7" },
        { "the name the table lists", Stores::epubImportRecord.name(), "epub/<material id>/.importing" },
        { "an account's name", Stores::assetFile.name(), "assets/<owner>/<asset key>" },
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong name, and the
    // trace says which row it was.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.formed.toStdString(), row.expected);
    }
}

// A bad part is refused, not cleaned, so a caller has to check for an empty path. The rule looks
// at the part and not at the finished name: ".." is refused for a note even though adding ".md"
// would make it a plain file name.
TEST(StoreNames, APartOfAPathThatIsNotOnePlainNameNamesNothing)
{
    // The zero is joined on as a QChar because a C string would end at it, leaving an empty part,
    // which the list already has.
    const QString nul = QString(QChar(0)) + s("x");
    for (const QString& part : { QString(), s("."), s(".."), s("a/b"), s("../x"), s("a\\b"), nul }) {
        SCOPED_TRACE(part.toStdString());
        EXPECT_EQ(Stores::noteFile.in(s("/n"), part), QString());
        EXPECT_EQ(Stores::epubChapter.in(s("/e/3"), part), QString());
        EXPECT_EQ(Stores::assetFile.in(s("/a"), 7, part), QString());
    }
    // Nor does an unknown folder, and a store inside a folder named by parts has no path from the
    // root without them.
    EXPECT_EQ(Stores::noteFile.in(QString(), s("abc")), QString());
    // The record's folder needs a material id, so the answer is empty and not the pattern that
    // name() lists.
    EXPECT_EQ(Stores::epubImportRecord.fromRoot(), QString());
    // Keys take any text: their parts are no paths.
    EXPECT_EQ(Stores::captureDraft.of(7, s("a/b")).text(), s("capture.7.a/b"));
}

// The expected path starts from the root that AppPaths reports, wherever that lies. The isDir
// check is needed as well, because a correct path alone would not show that the folder was made.
TEST(StoreNames, TheStorageRootMakesADeclaredFolderWithItsPartsAndNoOther)
{
    test::TemporaryStorage storage;
    const std::shared_ptr<AppPaths> paths = storage.paths();
    const QString assets = test::await(paths->ensure(Stores::accountAssets, qint64(7)));
    EXPECT_EQ(assets, QDir(test::await(paths->root())).filePath(s("assets/7")));
    EXPECT_TRUE(QFileInfo(assets).isDir());
    // The support folder's are not the storage root's, nor is one without its folder's parts.
    EXPECT_THROW(test::await(paths->ensure(Stores::updates)), std::invalid_argument);
    // Pictures lie under a book's id, which is not given here. Where in() and fromRoot() answer
    // with an empty path, ensure fails with an exception; the call and the wait both stand inside
    // the macro, so it is caught from either.
    EXPECT_THROW(test::await(paths->ensure(Stores::epubPictures)), std::invalid_argument);
}

} // namespace
