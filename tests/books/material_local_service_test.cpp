/*
 * Runs the local store of books and links against a database and folders on disk, and judges each
 * call by three things: the value or error it returns, the rows left in the tables, and the files
 * left under books, covers and epub. The tests share one fixture that supplies the database,
 * clock, session and stubbed network, and the store is built for the learner of the session in
 * force, so a session is set before the store is asked for. Most tests upload a small generated
 * EPUB and follow it through storing, reading, updating and deleting. The later ones break an
 * import midway, by a size cap, a refused row or a leftover of an ended run, and check that the
 * book is either whole or gone. The last ones cover the notices that tell a learner what the
 * start-up repair did.
 */
#include "books/materials_fixture.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_metadata.h"
#include "core/persistence/connection.h"
#include "core/storage/stores.h"
#include "features/books/books_providers.h"
#include "features/books/data/material_records.h"
#include "features/books/data/unfinished_books_notices.h"
#include "features/books/presentation/unfinished_books_notice.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

using Item = EpubBuilder;

// A book of three chapters (the second empty of text but for its heading), a cover picture that
// the first chapter shows too, and an author.
EpubBuilder illustratedBook(const QByteArray& cover = "PNGDATA")
{
    // The cover is listed among the book's items but not in its reading order, so the book counts
    // three chapters and not four. The first chapter names it as "../Images/cover.png", which from
    // OEBPS/Text leads to OEBPS/Images/cover.png, the entry added below.
    EpubBuilder book
        = oebpsBook({ Item::item("cover", "Images/cover.png", "image/png"), Item::item("c1", "Text/c1.xhtml"),
                        Item::item("c2", "Text/c2.xhtml"), Item::item("c3", "Text/c3.xhtml") },
            { "c1", "c2", "c3" },
            { { "OEBPS/Text/c1.xhtml",
                  EpubBuilder::xhtml("One", "<h1>One</h1><img src=\"../Images/cover.png\"/><p>a</p>") },
                { "OEBPS/Text/c2.xhtml", EpubBuilder::xhtml("Two", "<h1>Two</h1><p>b</p>") },
                { "OEBPS/Text/c3.xhtml", EpubBuilder::xhtml("Three", "<h1>Three</h1><p>c</p>") } },
            QStringLiteral("<dc:title>The Book</dc:title><dc:creator>Ann Author</dc:creator>"));
    // The bytes need not be a picture: the default is seven letters, and the upload still stores
    // them as a cover. A caller passes its own bytes to make the cover pass a size cap.
    book.add(QStringLiteral("OEBPS/Images/cover.png"), cover);
    return book;
}

// Adds to the shared fixture a short way to the store, to a stored row and to the time that file
// names begin with.
class MaterialLocalServiceTest : public MaterialsTest {
protected:
    // The learner key is worked out from the session at each call, so a test that changes the
    // session calls this again, and a store kept in a variable stays with the learner it was asked
    // for.
    std::shared_ptr<MaterialLocalService> service()
    {
        return container->read(materialLocalServiceProvider(learnerKeyOf(*container)));
    }
    // Reads the table directly, past the store's check of the owner, so it also sees other
    // learners' rows. The result is dereferenced without a test, so the row must exist: take what
    // is needed from it before deleting the material.
    UserMaterial row(qint64 id)
    {
        return *await(db->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id }));
    }
    // Stored copies are named by the clock's milliseconds, an underscore and the file's name. An
    // expected name built after the upload matches only while the test leaves the clock where it
    // was; the offset is for a second copy made in the same millisecond.
    QString ms(qint64 offset = 0) const { return QString::number(clock->nowMs() + offset); }
};

} // namespace

TEST_F(MaterialLocalServiceTest, EpubUploadStoresTheCopyCoverChaptersAndFiles)
{
    const QString path = write(illustratedBook(), QStringLiteral("novel.epub"));
    std::vector<std::pair<int, int>> progress;
    // After the visibility come four optional values whose order is easy to mix up: the picked
    // cover, the category, the author and the progress callback. A further callback, used in the
    // next test, receives what could not be read.
    const LearningMaterial material = await(service()->uploadBook(path, QStringLiteral("novel"), QStringLiteral("desc"),
        QStringLiteral("EPUB"), QStringLiteral("PERSONAL"), std::nullopt, QStringLiteral("novel_cat"), std::nullopt,
        [&progress](int done, int total) { progress.emplace_back(done, total); }));

    const QString copy = root(QStringLiteral("books/") + ms() + QStringLiteral("_novel.epub"));
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(material.author, QStringLiteral("Ann Author"));
    ASSERT_TRUE(material.coverUrl.has_value());
    EXPECT_TRUE(material.coverUrl->startsWith(root(QStringLiteral("covers/"))));
    EXPECT_TRUE(QFileInfo(*material.coverUrl).isFile());
    EXPECT_EQ(material.status, QStringLiteral("SUCCESS"));
    EXPECT_EQ(material.fileSuffix, QStringLiteral("epub"));
    EXPECT_EQ(material.name, QStringLiteral("novel"));
    // Progress counts chapters, as done and total, so the last report for this book is 3 of 3. The
    // cover is not counted.
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));

    const UserMaterial stored = row(material.id);
    EXPECT_EQ(stored.userId, -1);
    EXPECT_EQ(stored.localFilePath, copy);
    EXPECT_EQ(stored.coverUrl, material.coverUrl);
    EXPECT_EQ(stored.sourceType, QStringLiteral("upload_file"));
    EXPECT_EQ(stored.category, QStringLiteral("novel_cat"));
    EXPECT_EQ(stored.syncStatus, QStringLiteral("localOnly"));
    // The material handed back by the upload says SUCCESS, but the row holds no status. That is
    // why the comparison at the end of this test resets the status before it expects the two to be
    // equal.
    EXPECT_FALSE(stored.status.has_value());
    EXPECT_EQ(MaterialRecords::fromRow(stored, std::nullopt).author, QStringLiteral("Ann Author"));

    const auto chapters = await(service()->getChapters(material.id));
    ASSERT_EQ(chapters.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Numbers start at 1 in the order and in the file name alike: index 0 gives sort order 1
        // and chapter_001.md. The list carries no text; a chapter's text is asked for on its own,
        // by its number.
        EXPECT_EQ(chapters[size_t(i)].sortOrder, i + 1);
        EXPECT_EQ(chapters[size_t(i)].filename, QStringLiteral("chapter_00%1.md").arg(i + 1));
        EXPECT_FALSE(chapters[size_t(i)].content.has_value());
    }
    EXPECT_EQ(chapters[0].title, QStringLiteral("One"));
    EXPECT_EQ(chapterFiles(material.id), (QStringList { "chapter_001.md", "chapter_002.md", "chapter_003.md" }));
    // The picture in the first chapter is stored among the book's own images, apart from the copy
    // in the covers folder, so deleting one does not take the other away.
    EXPECT_EQ(imageFiles(material.id).size(), 1);
    EXPECT_TRUE(await(service()->getChapterContent(material.id, 2)).contains(QStringLiteral("b")));
    // A chapter number the book does not have gives empty text and no error. A material the
    // learner does not have is an error instead, as a later test shows.
    EXPECT_EQ(await(service()->getChapterContent(material.id, 9)), QString());
    EXPECT_EQ(await(service()->getMaterial(material.id)), std::optional<LearningMaterial>([&] {
        LearningMaterial expected = material;
        expected.status.reset();
        return expected;
    }()));
}

// What of a book could not be read reaches the caller with the chapters stored: an unreadable table
// of contents leaves each chapter its own title.
TEST_F(MaterialLocalServiceTest, AnUnreadableTableOfContentsIsReportedAndTheChaptersStored)
{
    EpubBuilder book
        = oebpsBook({ Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("c1", "Text/c1.xhtml"),
                        Item::item("c2", "Text/c2.xhtml"), Item::item("c3", "Text/c3.xhtml") },
            { "c1", "c2", "c3" },
            { { "OEBPS/Text/c1.xhtml", EpubBuilder::xhtml("One", "<p>a</p>") },
                { "OEBPS/Text/c2.xhtml", EpubBuilder::xhtml("Two", "<p>b</p>") },
                { "OEBPS/Text/c3.xhtml", EpubBuilder::xhtml("Three", "<p>c</p>") } });
    // The byte E9 followed by "<" is not valid UTF-8, and neither the navPoint nor the ncx element
    // is closed. Had the entry been used, the first chapter would bear its text as a title. The
    // pages have no heading, so the expected "One" can only come from the title each page was
    // built with.
    book.add(QStringLiteral("OEBPS/toc.ncx"), "<ncx><navPoint><text>Caf\xE9</text><content src=\"Text/c1.xhtml\"/>");
    std::optional<EpubChapters> skipped;
    // The report is copied out of the callback, so it can be looked at once the upload has ended.
    // The optional also tells a report that never came from one that found nothing wrong.
    const LearningMaterial material = await(service()->uploadBook(write(book, QStringLiteral("toc.epub")),
        QStringLiteral("toc"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL"), std::nullopt,
        std::nullopt, std::nullopt, {}, [&skipped](const EpubChapters& book) { skipped = book; }));
    ASSERT_TRUE(skipped.has_value());
    // The table of contents is named by its full path in the archive, not by the "toc.ncx" the
    // book's item gives relative to OEBPS. It has its own field: the list of unreadable things
    // stays empty.
    EXPECT_EQ(skipped->unreadableToc, std::optional<QString>(QStringLiteral("OEBPS/toc.ncx")));
    EXPECT_TRUE(skipped->unreadable.isEmpty());
    const auto chapters = await(service()->getChapters(material.id));
    QStringList titles;
    for (const auto& chapter : chapters) {
        titles.append(chapter.title);
    }
    EXPECT_EQ(titles, (QStringList { "One", "Two", "Three" }));
}

TEST_F(MaterialLocalServiceTest, BookOverACapFailsAndLeavesNothingBehind)
{
    // Caps small enough for a test: the cover passes the entry cap in the metadata step, a chapter
    // in the chapter step (after the material row was written).
    const EpubLimits limits { .fileBytes = 8 << 20, .entryBytes = 64 << 10, .totalBytes = 1 << 20 };
    // The store is built by hand here because the one from the container takes no limits from the
    // test.
    MaterialLocalService store(*container, container->read(learnerGuardProvider), limits);
    // 100 << 10 is 102 400 bytes: over the cap of 65 536 for one entry, yet well under the 1 048
    // 576 for the whole book. So it is the entry cap that stops the import, and the expected
    // message is that of the entry.
    const QByteArray big(100 << 10, 'x');
    const EpubBuilder bigCover = illustratedBook(big);
    // Only the second chapter is too large, so the import has already gone through the first when
    // it fails, and there is more to take back than in the cover's case.
    EpubBuilder bigChapter = oebpsBook({ Item::item("c1", "c1.xhtml"), Item::item("c2", "c2.xhtml") }, { "c1", "c2" },
        { { "OEBPS/c1.xhtml", EpubBuilder::xhtml("One", "<p>a</p>") },
            { "OEBPS/c2.xhtml", EpubBuilder::xhtml("Two", QString::fromLatin1(big)) } });
    const QString picked = writeFile(QStringLiteral("front.png"), "FRONT");
    struct Case {
        const char* what;
        EpubBuilder book;
        std::optional<QString> cover;
    };
    // The chapter case also brings a picked cover, so the covers folder has to be emptied of a
    // copy made from the learner's own file, while that file stays.
    for (const Case& c : { Case { "cover", bigCover, std::nullopt }, Case { "chapter", bigChapter, picked } }) {
        SCOPED_TRACE(c.what);
        const QString path = write(c.book, QStringLiteral("big.epub"));
        try {
            await(store.uploadBook(
                path, QStringLiteral("big"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL"), c.cover));
            ADD_FAILURE() << "imported";
        } catch (const ArgumentError& e) {
            // Only an ArgumentError is accepted as the refusal; an exception of another type
            // leaves the loop and fails the test.
            EXPECT_EQ(e.message(), EpubArchive::entryTooLargeMessage(limits));
        }
        EXPECT_TRUE(await(db->select<UserMaterialsTable>()).empty());
        EXPECT_TRUE(await(db->select<LocalEpubChaptersTable>()).empty());
        EXPECT_EQ(filesIn(QStringLiteral("books")), QStringList());
        EXPECT_EQ(filesIn(QStringLiteral("covers")), QStringList());
        EXPECT_EQ(QDir(root(QStringLiteral("epub"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    // The picked file itself is the learner's and stays.
    EXPECT_TRUE(QFileInfo::exists(picked));
}

TEST_F(MaterialLocalServiceTest, GivenAuthorAndCoverWinOverTheBooks)
{
    const QString path = write(illustratedBook(), QStringLiteral("novel.epub"));
    const QString picked = writeFile(QStringLiteral("pics/front.png"), "FRONT");
    // The type is given in lower case and the book is parsed all the same: the title and the
    // second cover expected below can only come from inside the EPUB.
    const LearningMaterial material = await(service()->uploadBook(path, QString(), QString(), QStringLiteral("epub"),
        QStringLiteral("PERSONAL"), picked, std::nullopt, QStringLiteral("Me")));
    EXPECT_EQ(material.author, QStringLiteral("Me"));
    // Only the last part of the picked path goes into the stored name: pics/front.png becomes the
    // time and "_front.png", directly in the covers folder.
    EXPECT_EQ(material.coverUrl, root(QStringLiteral("covers/") + ms() + QStringLiteral("_front.png")));
    // Without a name the book's own title stands in.
    EXPECT_EQ(material.name, QStringLiteral("The Book"));
    // The book's own cover is saved too, beside the picked one.
    EXPECT_EQ(filesIn(QStringLiteral("covers")).size(), 2);
}

TEST_F(MaterialLocalServiceTest, FilesWithoutParsing)
{
    // A PDF as a book, named with a Windows separator; an EPUB imported as an article.
    const QString pdf = writeFile(QStringLiteral("dir\\report.PDF"), "%PDF-1.4\n");
    // On Linux a backslash is an ordinary character of a file name, so this is one file called
    // "dir\report.PDF". The store still cuts the name at the backslash. The suffix is kept in
    // lower case in the row, while the copy on disk keeps the capitals.
    const LearningMaterial report = await(service()->uploadBook(
        pdf, QStringLiteral("report"), QString(), QStringLiteral("PDF"), QStringLiteral("PERSONAL")));
    EXPECT_EQ(report.fileSuffix, QStringLiteral("pdf"));
    EXPECT_EQ(row(report.id).localFilePath, root(QStringLiteral("books/") + ms() + QStringLiteral("_report.PDF")));
    EXPECT_TRUE(await(service()->getChapters(report.id)).empty());

    const QString epub = write(illustratedBook(), QStringLiteral("article.epub"));
    // The type given by the caller decides whether the book is parsed, not the file's ending. As
    // an ARTICLE this EPUB gets no author, no chapters and no chapter folder, though the same file
    // uploaded as EPUB has all three.
    const LearningMaterial article = await(service()->uploadBook(
        epub, QStringLiteral("a"), QString(), QStringLiteral("ARTICLE"), QStringLiteral("PERSONAL")));
    EXPECT_TRUE(article.isBook());
    EXPECT_FALSE(article.author.has_value());
    EXPECT_TRUE(await(service()->getChapters(article.id)).empty());
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("epub/%1").arg(article.id))));

    // The same file again in the same millisecond gets the next free name, never the first copy's.
    const LearningMaterial again = await(service()->uploadBook(
        pdf, QStringLiteral("report"), QString(), QStringLiteral("PDF"), QStringLiteral("PERSONAL")));
    // The time in the name is raised until the name is free: with the clock at 1000, the copies
    // are 1000_report.PDF and 1001_report.PDF. Deleting a material removes the copy its row names,
    // so two rows sharing one name would lose both books at once.
    EXPECT_EQ(row(again.id).localFilePath, root(QStringLiteral("books/") + ms(1) + QStringLiteral("_report.PDF")));

    // A missing file fails before any row is written.
    const auto before = await(db->select<UserMaterialsTable>()).size();
    EXPECT_THROW(await(service()->uploadBook(files.filePath(QStringLiteral("gone.pdf")), QStringLiteral("x"), QString(),
                     QStringLiteral("PDF"), QStringLiteral("PERSONAL"))),
        std::exception);
    EXPECT_EQ(await(db->select<UserMaterialsTable>()).size(), before);
}

TEST_F(MaterialLocalServiceTest, CreateAndUpdateKeepAbsentOptionals)
{
    const LearningMaterial created = await(service()->createMaterial(QStringLiteral("Site"), QStringLiteral("d"),
        QStringLiteral("ARTICLE"), QStringLiteral("PERSONAL"), QStringLiteral("https://example.org/a"),
        QStringLiteral("news"), QStringLiteral("Writer")));
    EXPECT_EQ(created.originalFileUrl, QStringLiteral("https://example.org/a"));
    EXPECT_EQ(created.fileSuffix, QStringLiteral("url"));
    EXPECT_EQ(created.sourceType, QStringLiteral("remote_url"));
    EXPECT_EQ(created.status, QStringLiteral("SUCCESS"));
    // An absent optional leaves the stored value alone. Here the category is absent and the author
    // is left to its default, so "news" and "Writer" stay, while the cover given last is written.
    await(service()->updateMaterial(created.id, QStringLiteral("Site 2"), QStringLiteral("d2"), QStringLiteral("BOOK"),
        QStringLiteral("PUBLIC"), QStringLiteral("https://example.org/a"), std::nullopt, QStringLiteral("/c.png")));
    UserMaterial stored = row(created.id);
    EXPECT_EQ(stored.name, QStringLiteral("Site 2"));
    EXPECT_EQ(stored.category, QStringLiteral("news"));
    EXPECT_EQ(stored.author, QStringLiteral("Writer"));
    EXPECT_EQ(stored.coverUrl, QStringLiteral("/c.png"));
    EXPECT_EQ(stored.updatedAt, std::optional<QDateTime>(clock->now()));

    // An empty string is a value, unlike an absent one: the category and the author are emptied,
    // and the cover, absent in this call, stays "/c.png".
    const LearningMaterial cleared = await(service()->updateMaterial(created.id, QStringLiteral("Site 2"), QString(),
        QStringLiteral("BOOK"), QStringLiteral("PUBLIC"), QString(), QString(), std::nullopt, QString()));
    EXPECT_EQ(cleared.url, QString());
    // The address is held twice. An update changes the url, but the address the material was
    // created with stays in originalFileUrl, even when the url is emptied.
    EXPECT_EQ(cleared.originalFileUrl, QStringLiteral("https://example.org/a"));
    EXPECT_EQ(cleared.category, QString());
    EXPECT_EQ(cleared.coverUrl, QStringLiteral("/c.png"));
    EXPECT_EQ(cleared.author, QString());

    // The error is caught and handed on as an exception_ptr because errorText works on one. An
    // unknown id is refused with a sentence and no material is made for it.
    EXPECT_EQ(errorText([this] {
        try {
            await(service()->updateMaterial(999, QStringLiteral("x"), QString(), QString(), QString(), QString()));
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }()),
        QStringLiteral("资料不存在"));
}

// Three learners' books in one database, read through the store of one of them: it lists, reads,
// changes and deletes its learner's own, and finds none of the others', which stay as they were.
TEST_F(MaterialLocalServiceTest, OneLearnersStoreFindsOnlyTheirRows)
{
    // The session comes first, since the store below is bound to the learner signed in at that
    // moment: user 7, the owner of the first seeded book.
    useSession(signedInSession());
    // Writes a book without going through the store, which could only make books of its own
    // learner: the row, one chapter row and the chapter's file. The text of the chapter is the
    // book's name, so whatever is read back tells whose it is.
    const auto seed = [this](qint64 owner, const QString& name) {
        const qint64 id = await(db->insert(UserMaterialsCompanion::insert({ .userId = owner,
            .name = name,
            .type = QStringLiteral("EPUB"),
            .fileSuffix = QStringLiteral("epub"),
            .sourceType = QStringLiteral("upload_file") })));
        await(db->insert(LocalEpubChaptersCompanion::insert(
            { .materialId = id, .title = name }, { .sortOrder = 1, .filename = QStringLiteral("chapter_001.md") })));
        QDir().mkpath(root(QStringLiteral("epub/%1").arg(id)));
        QFile file(root(QStringLiteral("epub/%1/chapter_001.md").arg(id)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        return id;
    };
    const qint64 mine = seed(7, QStringLiteral("mine"));
    const qint64 members = seed(8, QStringLiteral("another member's"));
    const qint64 locals = seed(-1, QStringLiteral("the local learner's"));
    const std::shared_ptr<MaterialLocalService> store = service();
    QStringList listed;
    for (const LearningMaterial& material : await(store->loadLocalMaterials())) {
        listed << material.name;
    }
    EXPECT_EQ(listed, QStringList({ QStringLiteral("mine") }));
    // Runs a call to its end and returns the sentence of its StateError, or "found" when the call
    // succeeded, so that a call that wrongly reaches another learner's book fails the comparison
    // by name.
    const auto fails = [](auto task) {
        try {
            await(std::move(task));
        } catch (const StateError& error) {
            return error.message();
        }
        return QStringLiteral("found");
    };
    for (const qint64 id : { members, locals }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(await(store->getMaterial(id)).has_value());
        EXPECT_FALSE(await(store->getMaterialRow(id)).has_value());
        EXPECT_EQ(fails(store->getChapters(id)), QStringLiteral("资料不存在"));
        EXPECT_EQ(fails(store->getChapterContent(id, 1)), QStringLiteral("资料不存在"));
        EXPECT_EQ(fails(store->updateMaterial(id, QStringLiteral("renamed"), QString(), QStringLiteral("EPUB"),
                      QStringLiteral("PERSONAL"), QString())),
            QStringLiteral("资料不存在"));
        EXPECT_EQ(fails(store->deleteMaterial(id)), QStringLiteral("资料不存在"));
        // Checked after the attempts to rename and to delete. The text still equals the name in
        // the row only if the row is there, was not renamed, and its chapter file was not removed.
        EXPECT_EQ(chapterText(id, 1), row(id).name);
    }
    // Here the chapters are read by the row and not by an id. Such a row comes from
    // getMaterialRow, which gave none for the other learners' ids above, so holding one means the
    // owner has been checked.
    const std::optional<OwnMaterialRow> own = await(store->getMaterialRow(mine));
    ASSERT_TRUE(own.has_value());
    const std::vector<PublicBookChapter> chapters = await(store->readChapters(*own));
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters.front().content, QStringLiteral("mine"));
    EXPECT_EQ(await(store->updateMaterial(mine, QStringLiteral("mine, renamed"), QString(), QStringLiteral("EPUB"),
                        QStringLiteral("PERSONAL"), QString()))
                  .name,
        QStringLiteral("mine, renamed"));
    await(store->deleteMaterial(mine));
    // Plain SQL reads the table past any filter by owner. Ordering by id gives the order of
    // seeding, so the member's book comes first and the local learner's second.
    const SqlResult left
        = await(db->selectRaw(QStringLiteral("SELECT name || ' of ' || user_id FROM user_materials ORDER BY id")));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left.value(0, 0).toText(), QStringLiteral("another member's of 8"));
    EXPECT_EQ(left.value(1, 0).toText(), QStringLiteral("the local learner's of -1"));
}

TEST_F(MaterialLocalServiceTest, DeleteRemovesExactlyTheMaterialsFiles)
{
    const QString path = write(illustratedBook(), QStringLiteral("novel.epub"));
    const LearningMaterial book = await(service()->uploadBook(
        path, QStringLiteral("novel"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL")));
    // Both books come from the same file at the same clock time, so their copies differ only in
    // the number at the start of the name. Deleting by the file's name instead of the path in the
    // row would take the other book's copy as well.
    const LearningMaterial other = await(service()->uploadBook(
        path, QStringLiteral("other"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL")));
    const LearningMaterial site = await(service()->createMaterial(QStringLiteral("Site"), QString(),
        QStringLiteral("ARTICLE"), QStringLiteral("PERSONAL"), QStringLiteral("https://example.org")));

    // The paths are read before the deletion, because afterwards there is no row left to read them
    // from.
    const QString bookCopy = *row(book.id).localFilePath;
    const QString otherCopy = *row(other.id).localFilePath;
    await(service()->deleteMaterial(book.id));
    EXPECT_FALSE(QFileInfo::exists(bookCopy));
    EXPECT_TRUE(QFileInfo::exists(otherCopy));
    EXPECT_FALSE(QFileInfo::exists(*book.coverUrl));
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("epub/%1").arg(book.id))));
    // The two ways of asking differ for a missing material: its chapters are an error, the
    // material itself is simply absent.
    EXPECT_THROW(await(service()->getChapters(book.id)), StateError);
    EXPECT_FALSE(await(service()->getMaterial(book.id)).has_value());
    // The other book keeps everything.
    EXPECT_EQ(filesIn(QStringLiteral("books")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(*other.coverUrl));
    EXPECT_EQ(chapterFiles(other.id).size(), 3);
    EXPECT_EQ(await(service()->getChapters(other.id)).size(), 3u);

    // A link has no copy, no cover and no chapter folder, and its deletion must succeed without
    // them.
    await(service()->deleteMaterial(site.id));
    EXPECT_FALSE(await(service()->getMaterial(site.id)).has_value());
    // A material that is not there is not the learner's: said, as for another learner's.
    EXPECT_THROW(await(service()->deleteMaterial(4242)), StateError);
}

TEST_F(MaterialLocalServiceTest, DeleteNeverReachesOutsideItsFolders)
{
    // Rows that name files elsewhere: a book copy outside the books folder, a cover outside the
    // covers folder, a path climbing out with "..", and a server material whose cover address names
    // a real cover of another material.
    const QString outside = writeFile(QStringLiteral("precious.txt"), "keep");
    const QString kept = await(service()->uploadCover(writeFile(QStringLiteral("c.png"), "C")));
    // As text this path begins with the books folder, but it leads to a file beside that folder. A
    // check that only compares the beginnings of paths would let the deletion through.
    const QString climbing = root(QStringLiteral("books/../precious-too.txt"));
    QFile climb(root(QStringLiteral("precious-too.txt")));
    ASSERT_TRUE(climb.open(QIODevice::WriteOnly));
    climb.close();
    struct Case {
        const char* what;
        QString localFile;
        QString cover;
        std::optional<qint64> remoteId;
    };
    const std::vector<Case> cases {
        { "outside both", outside, outside, std::nullopt },
        { "climbing out", climbing, climbing, std::nullopt },
        { "service cover naming a local cover", QString(), kept, 77 },
    };
    for (const Case& c : cases) {
        const qint64 id
            = await(db->insert(UserMaterialsCompanion::insert({ .userId = -1,
                                                                  .name = QStringLiteral("x"),
                                                                  .type = QStringLiteral("EPUB"),
                                                                  .fileSuffix = QStringLiteral("epub"),
                                                                  .sourceType = QStringLiteral("upload_file") },
                { .remoteId = c.remoteId,
                    .coverUrl = std::optional<QString>(c.cover),
                    .localFilePath
                    = c.localFile.isEmpty() ? std::optional<QString>() : std::optional<QString>(c.localFile) })));
        // The deletion itself succeeds and the row goes; only the files named elsewhere are left
        // alone. A row with a strange path can therefore still be removed by the learner.
        await(service()->deleteMaterial(id));
        EXPECT_FALSE(await(service()->getMaterial(id)).has_value()) << c.what;
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(climbing));
    EXPECT_TRUE(QFileInfo::exists(kept));

    // A chapter folder that is a link to somewhere else is not followed.
    const QString elsewhere = files.filePath(QStringLiteral("elsewhere"));
    writeFile(QStringLiteral("elsewhere/chapter_001.md"), "mine");
    // The row is stored before the link is made because the link must bear the row's id as its
    // name to stand where the chapter folder would be.
    const qint64 linked = await(db->insert(UserMaterialsCompanion::insert({ .userId = -1,
        .name = QStringLiteral("y"),
        .type = QStringLiteral("EPUB"),
        .fileSuffix = QStringLiteral("epub"),
        .sourceType = QStringLiteral("upload_file") })));
    QDir().mkpath(root(QStringLiteral("epub")));
    ASSERT_TRUE(QFile::link(elsewhere, root(QStringLiteral("epub/%1").arg(linked))));
    await(service()->deleteMaterial(linked));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/chapter_001.md")));
}

TEST_F(MaterialLocalServiceTest, ParseUrlAsksNobody)
{
    // The title is the host alone, in lower case, without the port, path or query. The other three
    // keys are there as well, so a caller finds the same set of keys for an address that can be
    // read.
    const auto parsed = MaterialLocalService::parseUrl(QStringLiteral("https://News.Example.org:8443/a?b=1"));
    EXPECT_EQ(parsed.value(QStringLiteral("title")), QStringLiteral("news.example.org"));
    EXPECT_EQ(parsed.keys(), (QStringList { "author", "coverImage", "description", "title" }));
    // Text that is no usable address gives an empty title and no error. The last one fails for the
    // space in its host.
    for (const char* notAnAddress : { "not an address", "", "http://exa mple.org" }) {
        EXPECT_EQ(
            MaterialLocalService::parseUrl(QString::fromLatin1(notAnAddress)).value(QStringLiteral("title")), QString())
            << notAnAddress;
    }
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(MaterialLocalServiceTest, ListsByOwnerAndSession)
{
    auto add = [this](qint64 userId, const QString& name) {
        return await(db->insert(UserMaterialsCompanion::insert({ .userId = userId,
            .name = name,
            .type = QStringLiteral("BOOK"),
            .fileSuffix = QStringLiteral("url"),
            .sourceType = QStringLiteral("remote_url") })));
    };
    // The three owners stand for three states of the session: -1 is the local learner, 0 is nobody
    // signed in or a session still loading, and 7 is the signed-in member.
    add(-1, QStringLiteral("local"));
    add(0, QStringLiteral("nobody"));
    add(7, QStringLiteral("member"));
    auto names = [](const std::vector<LearningMaterial>& materials) {
        QStringList out;
        for (const auto& m : materials) {
            out << m.name;
        }
        return out;
    };
    EXPECT_EQ(
        names(await(container->future(localMaterialsProvider(learnerKeyOf(*container))))), QStringList { "local" });
    EXPECT_EQ(names(await(container->future(bookshelfProvider(learnerKeyOf(*container))))), QStringList { "local" });

    useSession(SessionSnapshot::empty());
    EXPECT_EQ(
        names(await(container->future(localMaterialsProvider(learnerKeyOf(*container))))), QStringList { "nobody" });

    // Signed in, the bookshelf is the service's list even with local rows of that learner.
    useSession(signedInSession());
    // The answer is set before the bookshelf is read, as only the signed-in bookshelf and the
    // public list ask the service. The list of local materials still comes from the database and
    // shows the member's own row.
    reply("GET", "/materials", Json::array({ Json { { "id", 1 }, { "name", "remote" } } }));
    EXPECT_EQ(
        names(await(container->future(localMaterialsProvider(learnerKeyOf(*container))))), QStringList { "member" });
    EXPECT_EQ(names(await(container->future(bookshelfProvider(learnerKeyOf(*container))))), QStringList { "remote" });
    EXPECT_EQ(names(await(container->future(publicMaterialsProvider))), QStringList { "remote" });
    // The first request is the bookshelf's, because it is read before the public list. Reading
    // them the other way round would make this look at the wrong request.
    EXPECT_EQ(stub.requestsTo("/api/materials").front().param("scope"), "personal");

    // While the session loads the bookshelf is local (owner 0).
    useSession(std::nullopt);
    EXPECT_EQ(names(await(container->future(bookshelfProvider(learnerKeyOf(*container))))), QStringList { "nobody" });
}

TEST_F(MaterialLocalServiceTest, ReadableFilesStayInTheirFolders)
{
    const QString cover = await(service()->uploadCover(writeFile(QStringLiteral("c.png"), "C")));
    EXPECT_EQ(await(service()->readableCover(cover)), std::optional<QString>(cover));
    const QString outside = writeFile(QStringLiteral("o.png"), "O");
    // None of these may be read as a cover: a file elsewhere, a path that starts in the covers
    // folder and climbs out to the database, an address on the service, a web address, and no path
    // at all.
    for (const QString& path : { outside, root(QStringLiteral("covers/../db/vellumix.sqlite")),
             QStringLiteral("/uploads/covers/c.png"), QStringLiteral("https://example.org/c.png"), QString() }) {
        EXPECT_EQ(await(service()->readableCover(path)), std::nullopt) << qPrintable(path);
    }
    const QString path = write(illustratedBook(), QStringLiteral("novel.epub"));
    const LearningMaterial book = await(service()->uploadBook(
        path, QStringLiteral("novel"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL")));
    const QString image = root(QStringLiteral("epub/%1/images/").arg(book.id)) + imageFiles(book.id).front();
    EXPECT_EQ(await(service()->readableChapterImage(book.id, image)), std::optional<QString>(image));
    // The image exists, but it is asked for under another book's id. The check is against the
    // folder of the book named, not against the epub folder as a whole, and the next line shows
    // that a stored cover does not pass for a chapter image either.
    EXPECT_EQ(await(service()->readableChapterImage(book.id + 1, image)), std::nullopt);
    EXPECT_EQ(await(service()->readableChapterImage(book.id, cover)), std::nullopt);
}

// Whatever ends an EPUB import after its first page, the book is not kept: the call fails with its
// sentence, and no card, no row and no file of it is left (the picked files stay the learner's).
TEST_F(MaterialLocalServiceTest, AnImportThatCannotFinishLeavesNothing)
{
    // The database refuses the book's chapter rows once its own row is in: the two are one
    // transaction, or a card without chapters would stay.
    const auto refuseChapterRows = [this](bool refuse) {
        // The trigger lets the book's own row in and aborts the insert of a chapter row, which
        // reaches the import as a database error. Dropping it restores the table.
        await(db->run<bool>([refuse](Connection& connection) {
            connection.execute(refuse ? QStringLiteral("CREATE TRIGGER refuse_chapters BEFORE INSERT ON "
                                                       "local_epub_chapters BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                      : QStringLiteral("DROP TRIGGER refuse_chapters"));
            return true;
        }));
    };
    struct Case {
        const char* what;
        EpubBuilder book;
        QString sentence;
        std::function<void(bool)> refuse;
    };
    const std::vector<Case> cases {
        // The book's id is the first: its second chapter's file is a folder already.
        { "a chapter that cannot be written", illustratedBook(), QStringLiteral("无法写入文件"), {} },
        { "the chapter rows refused", illustratedBook(), QStringLiteral("书籍未能保存，已取消导入"),
            refuseChapterRows },
    };
    // A folder standing where the second chapter's file belongs makes that write fail after the
    // first chapter is done. It works because the first book gets id 1. The failed import has to
    // remove the whole of epub/1, this folder included, or the check of the epub folder below
    // fails.
    QDir().mkpath(root(QStringLiteral("epub/1/chapter_002.md")));
    const QString picked = writeFile(QStringLiteral("front.png"), "FRONT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refuse) {
            c.refuse(true);
        }
        // Drops the trigger at the end of the round, even if a check in between throws. A case
        // without a trigger holds an empty function, and calling that would throw, hence the test
        // before each call.
        const auto undo = qScopeGuard([&c] {
            if (c.refuse) {
                c.refuse(false);
            }
        });
        const QString path = write(c.book, QStringLiteral("book.epub"));
        try {
            await(service()->uploadBook(
                path, QStringLiteral("book"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL"), picked));
            ADD_FAILURE() << "imported";
        } catch (...) {
            EXPECT_EQ(errorText(std::current_exception()), c.sentence);
        }
        EXPECT_TRUE(await(db->select<UserMaterialsTable>()).empty());
        EXPECT_TRUE(await(db->select<LocalEpubChaptersTable>()).empty());
        EXPECT_EQ(filesIn(QStringLiteral("books")), QStringList());
        EXPECT_EQ(filesIn(QStringLiteral("covers")), QStringList());
        // The list does not go down into folders, but a book's folder left behind would itself be
        // listed. Hidden entries are asked for too, so a leftover whose name begins with a dot is
        // also noticed.
        EXPECT_EQ(QDir(root(QStringLiteral("epub"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }
    EXPECT_TRUE(QFileInfo::exists(picked));
}

// A book of another kind whose row cannot be stored keeps none of its copies either.
TEST_F(MaterialLocalServiceTest, AnUploadWhoseRowIsRefusedLeavesNoCopies)
{
    // The refusal is on the materials table this time. A TXT book has no chapters to parse, so the
    // only things to take back are the copy of the file and the copy of the picked cover.
    await(db->run<bool>([](Connection& connection) {
        connection.execute(QStringLiteral("CREATE TRIGGER refuse_materials BEFORE INSERT ON user_materials "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        return true;
    }));
    const QString book = writeFile(QStringLiteral("notes.txt"), "WORDS");
    const QString picked = writeFile(QStringLiteral("front.png"), "FRONT");
    EXPECT_ANY_THROW(await(service()->uploadBook(
        book, QStringLiteral("notes"), QString(), QStringLiteral("TXT"), QStringLiteral("PERSONAL"), picked)));
    EXPECT_EQ(filesIn(QStringLiteral("books")), QStringList());
    EXPECT_EQ(filesIn(QStringLiteral("covers")), QStringList());
    EXPECT_TRUE(QFileInfo::exists(book));
    EXPECT_TRUE(QFileInfo::exists(picked));
}

// The book's row is written only at the end, under the id taken at its start: a row stored meanwhile
// takes another, and the book's chapters stay its own.
TEST_F(MaterialLocalServiceTest, ABookKeepsTheIdTakenAtItsStart)
{
    // The progress callback is a plain function and cannot wait, so the task is kept here and
    // awaited after the import. A QCoro task starts running when it is called, so the site's
    // creation begins in the middle of the import.
    std::optional<QCoro::Task<LearningMaterial>> site;
    const LearningMaterial book = await(
        service()->uploadBook(write(illustratedBook()), QStringLiteral("novel"), QString(), QStringLiteral("EPUB"),
            QStringLiteral("PERSONAL"), std::nullopt, std::nullopt, std::nullopt, [this, &site](int done, int) {
                // After the first of three chapters the import is under way, but the book's row is
                // not written yet: just the moment when another row could take its id.
                if (done == 1) {
                    site.emplace(service()->createMaterial(QStringLiteral("Site"), QString(), QStringLiteral("ARTICLE"),
                        QStringLiteral("PERSONAL"), QStringLiteral("https://example.org")));
                }
            }));
    ASSERT_TRUE(site.has_value());
    const LearningMaterial other = await(std::move(*site));
    EXPECT_NE(other.id, book.id);
    EXPECT_EQ(row(book.id).name, QStringLiteral("novel"));
    EXPECT_EQ(row(other.id).name, QStringLiteral("Site"));
    EXPECT_EQ(await(service()->getChapters(book.id)).size(), 3u);
    EXPECT_EQ(chapterFiles(book.id).size(), 3);
    // Nothing of the import's own record stays once the book is stored.
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("epub/%1/.importing").arg(book.id))));
}

// At a start: what an import the program ended midway left is removed; a card an earlier version
// left with chapter files but without chapter rows is completed from its copy, or removed when its
// copy is gone; a card without chapter files is left as it is.
TEST_F(MaterialLocalServiceTest, AtAStartUnfinishedBooksAreCompletedOrRemoved)
{
    // Stores a card of the local learner without any chapter rows. What the repair does with it
    // depends on whether a chapter file is left and whether the copy still exists.
    const auto card = [this](const QString& name, const std::optional<QString>& copy) {
        return await(db->insert(UserMaterialsCompanion::insert({ .userId = -1,
                                                                   .name = name,
                                                                   .type = QStringLiteral("EPUB"),
                                                                   .fileSuffix = QStringLiteral("epub"),
                                                                   .sourceType = QStringLiteral("upload_file") },
            { .localFilePath = copy })));
    };
    const auto leftChapter = [this](qint64 id) {
        QDir().mkpath(root(QStringLiteral("epub/%1").arg(id)));
        QFile file(root(QStringLiteral("epub/%1/chapter_001.md").arg(id)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half");
    };
    // Neither opening a file for writing nor QFile::copy makes missing folders, so the books
    // folder is made first, as are the covers and epub/77 folders further down.
    QDir().mkpath(root(QStringLiteral("books")));
    const QString copy = root(QStringLiteral("books/1_novel.epub"));
    illustratedBook().writeTo(copy);
    const qint64 unfinished = card(QStringLiteral("novel"), copy);
    leftChapter(unfinished);
    const qint64 lost = card(QStringLiteral("lost"), root(QStringLiteral("books/2_gone.epub")));
    leftChapter(lost);
    const qint64 bare = card(QStringLiteral("bare"), std::nullopt);
    // An import the program ended: its record names its copy and cover.
    const QString halfCopy = writeFile(QStringLiteral("half.epub"), "x");
    QFile::copy(halfCopy, root(QStringLiteral("books/3_half.epub")));
    QDir().mkpath(root(QStringLiteral("covers")));
    QFile::copy(halfCopy, root(QStringLiteral("covers/3_cover.png")));
    QDir().mkpath(root(QStringLiteral("epub/77/images")));
    QFile record(root(QStringLiteral("epub/77/.importing")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    // The record holds one path a line: the copy, the cover, and a third that lies outside the
    // material folders. The first two are expected to be gone after the repair and the third to
    // remain. No row has the id 77, so only the record tells what this import had made.
    record.write((root(QStringLiteral("books/3_half.epub")) + QLatin1Char('\n')
        + root(QStringLiteral("covers/3_cover.png")) + QLatin1Char('\n') + files.filePath(QStringLiteral("half.epub")))
                     .toUtf8());
    record.close();

    // A card made since the run started (here: one second on) is this run's own.
    const QDateTime runStarted = QDateTime::currentDateTimeUtc().addSecs(1);
    const qint64 ofThisRun = card(QStringLiteral("this run"), std::nullopt);
    // The creation time is set to the very moment the run started, which already counts as this
    // run. The card is in the same state as the two above, a chapter file and no chapter rows, and
    // is left alone only for its time: it may be an import still going on.
    await(db->update(UserMaterialsCompanion { .createdAt = runStarted }, UserMaterialsTable::id == ofThisRun));
    leftChapter(ofThisRun);

    // The result is kept by owner, so that each learner can be told of their own books. The ended
    // import without a card is removed but not counted, which leaves one book completed and one
    // removed in the sentence.
    const BookImport::UnfinishedByOwner byOwner
        = await(MaterialLocalService::repairOfImports(*container).repair(runStarted));
    ASSERT_EQ(byOwner.size(), 1u);
    const BookImport::UnfinishedBooks repaired = byOwner.at(-1);
    EXPECT_EQ(repaired.completed, QStringList { QStringLiteral("novel") });
    EXPECT_EQ(repaired.removed, QStringList { QStringLiteral("lost") });
    EXPECT_EQ(
        repaired.sentence(), QStringLiteral("上次未导入完成的书中，1 本已补全章节，1 本无法补全，已移除，请重新导入"));
    EXPECT_EQ(await(service()->getChapters(unfinished)).size(), 3u);
    EXPECT_EQ(chapterFiles(unfinished), (QStringList { "chapter_001.md", "chapter_002.md", "chapter_003.md" }));
    EXPECT_TRUE(await(service()->getChapterContent(unfinished, 1)).contains(QStringLiteral("a")));
    EXPECT_FALSE(await(service()->getMaterial(lost)).has_value());
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("epub/%1").arg(lost))));
    EXPECT_TRUE(await(service()->getMaterial(bare)).has_value());
    EXPECT_TRUE(await(service()->getMaterial(ofThisRun)).has_value());
    EXPECT_EQ(chapterFiles(ofThisRun), QStringList { QStringLiteral("chapter_001.md") });
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("epub/77"))));
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("books/3_half.epub"))));
    EXPECT_FALSE(QFileInfo::exists(root(QStringLiteral("covers/3_cover.png"))));
    // A record names nothing outside the material folders that is ever removed.
    EXPECT_TRUE(QFileInfo::exists(files.filePath(QStringLiteral("half.epub"))));
    // Another start finds nothing left to do.
    EXPECT_TRUE(await(MaterialLocalService::repairOfImports(*container).repair(runStarted)).empty());
}

// What the start-up repair did is kept for each owner until that learner is told, once; a value
// that cannot be read counts as none.
TEST_F(MaterialLocalServiceTest, UnfinishedBooksNoticesAreKeptByOwnerAndToldOnce)
{
    using Books = BookImport::UnfinishedBooks;
    await(UnfinishedBooksNotices::keep(db, 11, Books { {}, { QStringLiteral("a") } }));
    // A second result for the same owner is added to the first and does not replace it: removed
    // "a" and then "c" are told together, in the order they were kept. Taking the notice empties
    // it, so the next take finds none, and other owners' notices are not touched.
    await(UnfinishedBooksNotices::keep(db, 11, Books { { QStringLiteral("b") }, { QStringLiteral("c") } }));
    await(UnfinishedBooksNotices::keep(db, -1, Books { {}, { QStringLiteral("local") } }));
    EXPECT_EQ(await(UnfinishedBooksNotices::take(db, 11)),
        (Books { { QStringLiteral("b") }, { QStringLiteral("a"), QStringLiteral("c") } }));
    EXPECT_EQ(await(UnfinishedBooksNotices::take(db, 11)), Books {});
    EXPECT_EQ(await(UnfinishedBooksNotices::take(db, -1)), (Books { {}, { QStringLiteral("local") } }));
    // The text is written straight under the key of owner 22, as keep would not produce something
    // that is not JSON.
    await(appmetadata::write(*db, Stores::unfinishedBooksNotice.of(22), QStringLiteral("{not json")));
    EXPECT_EQ(await(UnfinishedBooksNotices::take(db, 22)), Books {});
}

// The window that would tell of a book the start-up repair removed closes while the repair runs: the
// book's learner is still told, the next time the notices are looked for.
TEST_F(MaterialLocalServiceTest, AWindowClosedWhileTheRepairRunsKeepsItsNotice)
{
    // A card of the local learner whose copy is gone, left without chapter rows: it cannot be
    // completed.
    const qint64 id = await(db->insert(UserMaterialsCompanion::insert({ .userId = -1,
                                                                          .name = QStringLiteral("gone"),
                                                                          .type = QStringLiteral("EPUB"),
                                                                          .fileSuffix = QStringLiteral("epub"),
                                                                          .sourceType = QStringLiteral("upload_file") },
        { .localFilePath = std::optional<QString>(root(QStringLiteral("books/gone.epub"))),
            .createdAt = QDateTime::currentDateTimeUtc().addDays(-1) })));
    QDir().mkpath(root(QStringLiteral("epub/%1").arg(id)));
    QFile half(root(QStringLiteral("epub/%1/chapter_001.md").arg(id)));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("a");
    half.close();

    auto window = std::make_unique<QWidget>();
    auto* overlays = new OverlayHost(clock, window.get());
    // The task runs by itself until it first has to wait, and then returns here. The next check
    // makes sure it is still waiting, since a repair already finished would not show what happens
    // when the window goes.
    QCoro::Task<> repairing = repairUnfinishedBooksAtStart(
        PageContext { container.get(), nullptr, overlays }, QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(repairing.isReady()) << "the repair ended before the window closed";
    window.reset();
    await(std::move(repairing));
    EXPECT_TRUE(await(db->select<UserMaterialsTable>()).empty()) << "the card was not removed";
    // Telling a learner uses the notice up, so finding it here shows that the repair did not count
    // it as told when there was no window left to show it.
    EXPECT_EQ(
        await(UnfinishedBooksNotices::take(db, -1)), (BookImport::UnfinishedBooks { {}, { QStringLiteral("gone") } }));
}

TEST(UnfinishedBooks, OneSentenceForWhatWasFound)
{
    using Found = BookImport::UnfinishedBooks;
    // Nothing found gives no sentence at all, so a caller can tell by the empty text that there is
    // nothing to show.
    EXPECT_EQ(Found {}.sentence(), QString());
    EXPECT_EQ((Found { { QStringLiteral("A") }, {} }).sentence(), QStringLiteral("上次未导入完成的《A》已补全章节"));
    // One book is called by its title, two or more by their number. When some were completed and
    // others removed, the sentence gives numbers even for one of each, as the repair test above
    // expects.
    EXPECT_EQ((Found { { QStringLiteral("A"), QStringLiteral("B") }, {} }).sentence(),
        QStringLiteral("上次未导入完成的 2 本书已补全章节"));
    EXPECT_EQ((Found { {}, { QStringLiteral("C") } }).sentence(),
        QStringLiteral("上次未导入完成的《C》无法补全章节，已移除，请重新导入"));
}
