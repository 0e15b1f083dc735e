#include "books/materials_fixture.h"

#include "core/errors/error_text.h"
#include "features/books/books_providers.h"
#include "features/notes/notes_providers.h"
#include "support/app_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

PublicBookChapter chapter(qint64 sortOrder, const QString& content)
{
    return PublicBookChapter { sortOrder * 10, 5, QStringLiteral("Chapter %1").arg(sortOrder), content, sortOrder,
        QString() };
}

class BookNotesImportTest : public MaterialsTest {
protected:
    void import(
        qint64 materialId, std::vector<PublicBookChapter> chapters, const QString& title = QStringLiteral("The Book"))
    {
        await(importBookToNotebook(MaterialRef::ofService(materialId), title, std::move(chapters), *container,
            test::learnerGuardOf(*container)));
    }
    std::vector<Article> articles()
    {
        return await(db->select<ArticlesTable>({ .orderBy = { ArticlesTable::id.asc() } }));
    }
    QString noteText(const QString& fileName) const
    {
        QFile file(root(QStringLiteral("notes/") + fileName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    QStringList noteFiles() const { return filesIn(QStringLiteral("notes")); }
};

const Json kServerBook { { "id", 31 }, { "name", "Server Book" }, { "type", "BOOK" }, { "scope", "PERSONAL" },
    { "fileSuffix", "epub" }, { "sourceType", "upload_file" }, { "coverUrl", "/uploads/covers/31.png" },
    { "status", "SUCCESS" } };

} // namespace

TEST_F(BookNotesImportTest, LocalLearnersBookWithAnEmptyChapter)
{
    import(5, { chapter(1, "# One"), chapter(2, ""), chapter(3, "   "), chapter(4, "# Four") });

    const auto folders = await(db->select<FoldersTable>());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, QStringLiteral("书籍阅读"));
    EXPECT_TRUE(folders[0].isSystem);
    EXPECT_TRUE(folders[0].isLocalOnly);
    EXPECT_EQ(folders[0].sortOrder, -1);
    EXPECT_EQ(folders[0].userId, QStringLiteral("-1"));

    const auto records = await(db->select<UserBookReadRecordsTable>());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].userId, -1);
    EXPECT_EQ(records[0].bookId, 5);
    EXPECT_EQ(records[0].folderId, folders[0].id);

    const auto rows = articles();
    ASSERT_EQ(rows.size(), 4u);
    const Article& book = rows[0];
    EXPECT_EQ(book.sourceType, QStringLiteral("EPUB_BOOK"));
    EXPECT_EQ(book.syncId, QStringLiteral("book_5"));
    EXPECT_EQ(book.title, QStringLiteral("The Book"));
    EXPECT_EQ(book.userId, QStringLiteral("-1"));
    EXPECT_EQ(book.folderId, folders[0].id);
    EXPECT_EQ(book.sortOrder, 0);
    EXPECT_FALSE(book.fileName.has_value());
    const QString ms = QString::number(clock->nowMs());
    const std::vector<std::pair<qint64, QString>> expected { { 1, "# One" }, { 3, "   " }, { 4, "# Four" } };
    for (size_t i = 0; i < expected.size(); ++i) {
        const Article& row = rows[i + 1];
        const QString fileName = QStringLiteral("-1_%1_%2.md").arg(ms).arg(expected[i].first);
        EXPECT_EQ(row.sourceType, QStringLiteral("EPUB_CHAPTER"));
        EXPECT_EQ(row.sortOrder, expected[i].first);
        EXPECT_EQ(row.fileName, fileName);
        EXPECT_EQ(row.sourceBookId, book.id);
        EXPECT_EQ(row.folderId, folders[0].id);
        EXPECT_EQ(row.status, QStringLiteral("DRAFT"));
        EXPECT_FALSE(row.syncId.has_value());
        EXPECT_EQ(noteText(fileName), expected[i].second);
    }
    EXPECT_EQ(noteFiles().size(), 3);
    // The added-books list of the notes data sees it.
    EXPECT_TRUE(
        await(container->future(bookCopiesProvider(learnerKeyOf(*container)))).contains(MaterialRef::ofService(5)));

    // A second book lands in the same folder; chapters of equal sort order keep their own notes.
    import(6, { chapter(1, "first"), chapter(1, "second") }, QStringLiteral("Other"));
    EXPECT_EQ(await(db->select<FoldersTable>()).size(), 1u);
    const auto more = articles();
    ASSERT_EQ(more.size(), 7u);
    EXPECT_EQ(noteText(*more[5].fileName), QStringLiteral("first"));
    EXPECT_EQ(noteText(*more[6].fileName), QStringLiteral("second"));
    EXPECT_NE(more[5].fileName, more[6].fileName);
}

TEST_F(BookNotesImportTest, SignedInLearnersUserText)
{
    useSession(signedInSession());
    import(8, { chapter(2, "text") });
    const auto rows = articles();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].userId, QStringLiteral("7"));
    EXPECT_EQ(rows[1].fileName, QStringLiteral("7_%1_2.md").arg(clock->nowMs()));
    EXPECT_EQ(await(db->select<UserBookReadRecordsTable>()).front().userId, 7);
}

TEST_F(BookNotesImportTest, AFailureHalfWayLeavesNothing)
{
    // The learner's copy of the book stands already (its sync id is taken): a second copy writes
    // nothing at all, neither notes nor rows.
    import(5, { chapter(1, "# One") });
    const auto filesBefore = noteFiles();
    const auto articlesBefore = articles().size();
    clock->advance(std::chrono::milliseconds(5));
    import(5, { chapter(1, "# One again"), chapter(2, "# Two") });
    EXPECT_EQ(noteFiles(), filesBefore);
    EXPECT_EQ(articles().size(), articlesBefore);
    EXPECT_EQ(await(db->select<UserBookReadRecordsTable>()).size(), 1u);

    // Two system folders: the copy fails and nothing of it stays.
    await(db->insert(FoldersCompanion::insert({ .name = QStringLiteral("书籍阅读") }, { .isSystem = true })));
    try {
        import(9, { chapter(1, "# Nine") });
        FAIL() << "an ambiguous system folder must fail";
    } catch (const std::exception&) {
        EXPECT_EQ(errorText(std::current_exception()), QStringLiteral("「书籍阅读」文件夹不止一个，无法导入"));
    }
    EXPECT_EQ(noteFiles(), filesBefore);
    EXPECT_EQ(await(db->select<UserBookReadRecordsTable>()).size(), 1u);
    EXPECT_FALSE(
        await(container->future(bookCopiesProvider(learnerKeyOf(*container)))).contains(MaterialRef::ofService(9)));
}

TEST_F(BookNotesImportTest, ServerSyncCopiesEachMaterialOnce)
{
    reply("GET", "/materials",
        Json::array({ kServerBook, Json { { "id", 32 }, { "name", "Site" }, { "type", "ARTICLE" } } }));
    // The local learner copies nothing and asks nothing.
    await(syncRemoteMaterialsToLocal(*container, test::learnerGuardOf(*container)));
    EXPECT_TRUE(stub.requests().empty());

    useSession(signedInSession());
    // A row of the same server material for another learner does not count.
    await(db->insert(UserMaterialsCompanion::insert({ .userId = 99,
                                                        .name = QStringLiteral("theirs"),
                                                        .type = QStringLiteral("BOOK"),
                                                        .fileSuffix = QStringLiteral("epub"),
                                                        .sourceType = QStringLiteral("upload_file") },
        { .remoteId = std::optional<qint64>(31) })));
    await(syncRemoteMaterialsToLocal(*container, test::learnerGuardOf(*container)));
    await(syncRemoteMaterialsToLocal(*container, test::learnerGuardOf(*container)));
    const auto rows = await(db->select<UserMaterialsTable>(
        { .where = UserMaterialsTable::userId == qint64(7), .orderBy = { UserMaterialsTable::id.asc() } }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].remoteId, 31);
    EXPECT_EQ(rows[0].name, QStringLiteral("Server Book"));
    EXPECT_EQ(rows[0].coverUrl, QStringLiteral("/uploads/covers/31.png"));
    EXPECT_EQ(rows[0].status, QStringLiteral("SUCCESS"));
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    EXPECT_FALSE(rows[0].localFilePath.has_value());
    EXPECT_EQ(rows[1].remoteId, 32);
    EXPECT_EQ(stub.requestsTo("/api/materials").size(), 2u);

    // A failing service changes nothing and reports nothing.
    stub.onJson("GET", "/api/materials", Json { { "code", 500 }, { "message", "down" } });
    await(syncRemoteMaterialsToLocal(*container, test::learnerGuardOf(*container)));
    EXPECT_EQ(await(db->select<UserMaterialsTable>()).size(), 3u);
}

TEST_F(BookNotesImportTest, LongImportsReportProgressAndKeepTheLoopTurning)
{
    // A timer of the UI thread keeps firing while a book of many chapters is imported and copied
    // into the notes library; progress reaches the caller on its own thread, in order.
    QStringList manifest;
    QStringList spine;
    std::vector<std::pair<QString, QString>> pages;
    for (int i = 1; i <= 40; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        manifest << EpubBuilder::item(id, QStringLiteral("Text/%1.xhtml").arg(id));
        spine << id;
        pages.emplace_back(QStringLiteral("OEBPS/Text/%1.xhtml").arg(id),
            EpubBuilder::xhtml(id, QStringLiteral("<h1>%1</h1><p>%2</p>").arg(id, QString(2000, QLatin1Char('x')))));
    }
    const QString path = write(oebpsBook(manifest, spine, pages), QStringLiteral("long.epub"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start();

    std::vector<std::pair<int, int>> parsed;
    const auto report = [&parsed](int done, int total) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        parsed.emplace_back(done, total);
    };
    const std::shared_ptr<MaterialLocalService> service
        = container->read(materialLocalServiceProvider(learnerKeyOf(*container)));
    const LearningMaterial book = await(service->uploadBook(path, QStringLiteral("long"), QString(),
        QStringLiteral("EPUB"), QStringLiteral("PERSONAL"), std::nullopt, std::nullopt, std::nullopt, report));
    ASSERT_EQ(parsed.size(), 40u);
    EXPECT_EQ(parsed.back(), std::make_pair(40, 40));

    std::vector<PublicBookChapter> chapters;
    for (const LocalEpubChapter& row : await(service->getChapters(book.id))) {
        chapters.push_back({ row.id, book.id, row.title, await(service->getChapterContent(book.id, row.sortOrder)),
            row.sortOrder, row.filename });
    }
    std::vector<std::pair<int, int>> copied;
    await(importBookToNotebook(book.ref(), book.name, chapters, *container, test::learnerGuardOf(*container),
        [&copied](int done, int total) { copied.emplace_back(done, total); }));
    ASSERT_EQ(copied.size(), 40u);
    EXPECT_EQ(copied.front(), std::make_pair(1, 40));
    EXPECT_EQ(noteFiles().size(), 40);
    EXPECT_GT(ticks, 40);
}
