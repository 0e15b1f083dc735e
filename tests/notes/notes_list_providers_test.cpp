/*
 * Checks the lists of the notes library against a real database and note folder set up by the
 * fixture. A test inserts folders, articles and files, then reads a provider through the fixture
 * and compares names, ids or counts in order. Rows written straight to the database do not reach a
 * list that is already watched; the refresh counter has to be raised for that. The last test calls
 * the tree builder directly with hand-made rows, and the book test also runs a store deletion.
 */
#include "notes/notes_fixture.h"

#include "core/text/text_util.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/data/notes_library_queries.h"
#include "features/notes/data/notes_library_store.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// members.
QStringList namesOf(const std::vector<LibraryItem>& items)
{
    QStringList names;
    for (const LibraryItem& item : items) {
        names << item.name;
    }
    return names;
}

// The optional returned here holds a value even for "", which lets the tests tell an empty column
// from one that is not set (std::nullopt).
std::optional<QString> text(const char* s)
{
    return QString::fromUtf8(s);
}

TEST(NotesListProviders, FolderTreeCountsWholeSubtreesAndSortsBySortOrder)
{
    NotesFixture f;
    const qint64 top = f.addFolder(QStringLiteral("Top"), std::nullopt, 5);
    const qint64 left = f.addFolder(QStringLiteral("Left"), top, 0);
    // No sort order is given here and the row reads back as 0, the same as Left. The tie is
    // settled by row order, so Left comes first.
    const qint64 right = f.addFolder(QStringLiteral("Right"), top);
    const qint64 gone = f.addFolder(QStringLiteral("Gone"), top, 1, true);
    const qint64 books = f.addFolder(QStringLiteral("书籍阅读"), std::nullopt, -1);
    f.addNote(QStringLiteral("own"), top);
    for (int i = 0; i < 2; ++i) {
        f.addNote(QStringLiteral("l%1").arg(i), left);
    }
    for (int i = 0; i < 3; ++i) {
        f.addNote(QStringLiteral("r%1").arg(i), right);
    }
    // This note is in the deleted folder Gone under Top. It must not be added to Top, and Gone
    // itself must not be listed.
    f.addNote(QStringLiteral("hidden"), gone);
    // A deleted note counts nowhere; a book counts whatever its source type.
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .folderId = std::optional<qint64>(right),
            .deletedAt = std::optional<QDateTime>(QDateTime::currentDateTime()) }));
    f.addArticle(ArticlesCompanion::insert(
        { .sourceType = QStringLiteral("EPUB_BOOK") }, { .folderId = std::optional<qint64>(books) }));

    // Top=6 is its own note, two from Left and three from Right. Counting the note in Gone or the
    // deleted article in Right would give 7, and counting both would give 8. The book folder
    // reaches 1 through its EPUB_BOOK row.
    const auto folders = f.value(foldersProvider(f.learner()));
    QStringList order;
    for (const FolderDTO& folder : folders) {
        order << folder.name + QLatin1Char('=') + QString::number(folder.itemCount);
    }
    // -1, then the two at 0 in row order, then 5.
    EXPECT_EQ(order, (QStringList { "书籍阅读=1", "Left=2", "Right=3", "Top=6" }));
    EXPECT_EQ(folders[1].parentId, top);
    EXPECT_EQ(folders[2].sortOrder, 0);
    EXPECT_FALSE(folders[0].syncId);
}

TEST(NotesListProviders, FolderTreeSurvivesParentLinksThatLoop)
{
    NotesFixture f;
    const qint64 a = f.addFolder(QStringLiteral("A"));
    const qint64 b = f.addFolder(QStringLiteral("B"), a);
    // The loop needs a second step: B can name A as its parent only once A has a row id, so A is
    // pointed back at B by an update. Self is handled the same way below.
    await(f.db->update(FoldersCompanion { .parentId = std::optional<qint64>(b) }, FoldersTable::id == a));
    const qint64 self = f.addFolder(QStringLiteral("Self"));
    await(f.db->update(FoldersCompanion { .parentId = std::optional<qint64>(self) }, FoldersTable::id == self));
    // With one note in each folder, A and B both come to 2 (n1 and n2), and Self comes to 1. Going
    // round a loop a second time would raise these numbers or not end at all.
    f.addNote(QStringLiteral("n1"), a);
    f.addNote(QStringLiteral("n2"), b);
    f.addNote(QStringLiteral("n3"), self);
    // Every folder is listed once; each of the two in a loop counts the notes of both.
    QStringList rows;
    for (const FolderDTO& folder : f.value(foldersProvider(f.learner()))) {
        rows << folder.name + QLatin1Char('=') + QString::number(folder.itemCount);
    }
    EXPECT_EQ(rows, (QStringList { "A=2", "B=2", "Self=1" }));
}

TEST(NotesListProviders, NoteListsFollowTheFolderAndBookRules)
{
    NotesFixture f;
    const qint64 books = f.addFolder(QStringLiteral("书籍阅读"));
    // The name differs from the book folder by one trailing space. The expectations below list no
    // EPUB_BOOK here, so the book rule depends on the exact name.
    const qint64 almost = f.addFolder(QStringLiteral("书籍阅读 "));
    // Each type is also used as the title, so the names that come back show which types a list
    // lets through. The prefixes u-, b- and a- keep the file names apart. EPUB_CHAPTER is expected
    // in none of the lists.
    for (const char* type : { "NOTE", "LIBRARY_NOTE", "URL", "SHOOT_NOTE", "EPUB_BOOK", "EPUB_CHAPTER" }) {
        const QString kind = QString::fromUtf8(type);
        f.addNote(QStringLiteral("u-") + kind, std::nullopt, kind, kind);
        f.addNote(QStringLiteral("b-") + kind, books, kind, kind);
        f.addNote(QStringLiteral("a-") + kind, almost, kind, kind);
    }
    const QStringList notes { "NOTE", "LIBRARY_NOTE", "URL", "SHOOT_NOTE" };
    EXPECT_EQ(namesOf(f.value(libraryItemsProvider({ f.learner(), std::nullopt }))), notes);
    EXPECT_EQ(namesOf(f.value(unfiledArticlesProvider(f.learner()))), notes);
    EXPECT_EQ(namesOf(f.value(libraryItemsProvider({ f.learner(), books }))), notes + QStringList { "EPUB_BOOK" });
    EXPECT_EQ(namesOf(f.value(libraryItemsProvider({ f.learner(), almost }))), notes);
    // A folder id that names no folder lists like any other folder.
    EXPECT_TRUE(f.value(libraryItemsProvider({ f.learner(), qint64(999) })).empty());
}

TEST(NotesListProviders, DuplicatesAreDroppedOnlyWhereTheListDropsThem)
{
    NotesFixture f;
    // Adds an article without a folder. Title and sync id vary from call to call while the file
    // names all differ, so the ids show exactly which rows were kept.
    const auto add = [&](std::optional<QString> title, std::optional<QString> syncId, const char* file) {
        f.addArticle(ArticlesCompanion::insert(
            { .sourceType = QStringLiteral("NOTE") }, { .title = title, .fileName = text(file), .syncId = syncId }));
    };
    add(text("Same"), std::nullopt, "a.md");
    add(text("Same"), std::nullopt, "b.md"); // same as the first: dropped
    add(text("Same"), text(""), "c.md"); // an empty sync id equals none
    add(std::nullopt, std::nullopt, "d.md"); // no title matches only no title
    add(text(""), std::nullopt, "e.md");
    add(text("Same"), text("s-1"), "f.md");
    const qint64 folder = f.addFolder(QStringLiteral("F"));
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("URL") },
        { .title = text("Same"), .fileName = text("g.md"), .folderId = std::optional<qint64>(folder) }));

    QStringList ids;
    for (const LibraryItem& item : f.value(libraryItemsProvider({ f.learner(), std::nullopt }))) {
        ids << item.id;
    }
    // Rows b and c are dropped as repeats of a. Row d (no title), e (empty title) and f (its own
    // sync id) each differ from a and from each other, so they stay.
    EXPECT_EQ(ids, (QStringList { "a", "d", "e", "f" }));
    // The unfiled list keeps all six rows, repeats included. The seventh article is in folder F,
    // so it is not counted here, and its title does not clash with the unfiled ones.
    EXPECT_EQ(f.value(unfiledArticlesProvider(f.learner())).size(), 6u);
    EXPECT_EQ(f.value(libraryItemsProvider({ f.learner(), folder })).size(), 1u);
}

TEST(NotesListProviders, RowsMapToListEntries)
{
    NotesFixture f;
    const QDateTime updated = QDateTime::fromMSecsSinceEpoch(1'700'000'123'000);
    const qint64 plain = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = text("Plain"), .fileName = text("plain.md"), .updatedTime = std::optional<QDateTime>(updated) }));
    // Neither title nor file name is set. The entry then takes its row id as its id, and its name
    // and update time come out empty.
    const qint64 nameless = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }));
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }, { .fileName = text("x.md.md") }));
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }, { .fileName = text("a.mdx.md") }));
    f.addNote(QStringLiteral("locked"), std::nullopt, QStringLiteral("Locked"));
    // The marker at the start of this file is what entry 4 must be recognised by, while "# Plain"
    // leaves entry 0 unencrypted. Both files are in place before the list is read.
    f.writeNoteFile(QStringLiteral("locked"), NoteCrypto::kMarker + QStringLiteral("\nsalt\nbody"));
    f.writeNoteFile(QStringLiteral("plain"), QStringLiteral("# Plain"));

    const auto items = f.value(unfiledArticlesProvider(f.learner()));
    // An ASSERT, because the checks below index up to items[4] and a shorter list would be read
    // past its end. The entries come in the order the rows were added.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, QStringLiteral("plain"));
    EXPECT_EQ(items[0].name, QStringLiteral("Plain"));
    // The expected text is made from the same instant in local time, so the check holds in
    // whatever time zone the test runs.
    EXPECT_EQ(items[0].updatedAt, text::localIsoWithMillis(updated));
    EXPECT_EQ(items[0].articleId, plain);
    EXPECT_FALSE(items[0].isEncrypted);
    EXPECT_FALSE(items[0].syncId);
    EXPECT_EQ(items[1].id, QString::number(nameless));
    EXPECT_EQ(items[1].name, QString());
    EXPECT_EQ(items[1].updatedAt, QString());
    // Only the final ".md" goes: the note id itself may hold one.
    EXPECT_EQ(items[2].id, QStringLiteral("x.md"));
    EXPECT_EQ(items[3].id, QStringLiteral("a.mdx"));
    EXPECT_EQ(items[4].id, QStringLiteral("locked"));
    EXPECT_TRUE(items[4].isEncrypted);
}

TEST(NotesListProviders, NamesThatAreNotRegularFilesListAsPlainNotes)
{
    NotesFixture f;
    f.addNote(QStringLiteral("pipe"), std::nullopt, QStringLiteral("Pipe"));
    f.addNote(QStringLiteral("folder"), std::nullopt, QStringLiteral("Folder"));
    f.addNote(QStringLiteral("missing"), std::nullopt, QStringLiteral("Missing"));
    const QString notes = f.notesFolder();
    // Reading a pipe that nobody writes would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(notes + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    // A directory takes the name that belongs to the note's file, so the path exists but cannot be
    // read as text. For the note "missing" this test writes no file.
    ASSERT_TRUE(QDir(notes).mkdir(QStringLiteral("folder.md")));
    const auto items = f.value(unfiledArticlesProvider(f.learner()));
    ASSERT_EQ(items.size(), 3u);
    for (const LibraryItem& item : items) {
        EXPECT_FALSE(item.isEncrypted) << item.id.toStdString();
    }
}

TEST(NotesListProviders, BooksAndChapters)
{
    NotesFixture f;
    const qint64 books = f.addFolder(QStringLiteral("书籍阅读"));
    const auto book = [&](const char* title) {
        return f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
            { .title = text(title), .folderId = std::optional<qint64>(books) }));
    };
    const qint64 first = book("Emma");
    const qint64 empty = book("Empty");
    book("Emma"); // a duplicate of the first
    // All chapters share one file name and one folder, so the book id, the sort order and the
    // deletion time are what tell them apart.
    const auto chapter = [&](qint64 bookId, const char* title, qint64 order, bool deleted = false) {
        ArticlesCompanion record = ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .title = text(title),
                .fileName = text("ch.md"),
                .folderId = std::optional<qint64>(books),
                .sourceBookId = std::optional<qint64>(bookId),
                .sortOrder = order });
        if (deleted) {
            record.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
        }
        f.addArticle(std::move(record));
    };
    // Added as 3, 1, 2 so that a list in row order fails. Gone has sort order 0 and would come
    // first if deleted chapters were listed.
    chapter(first, "Three", 3);
    chapter(first, "One", 1);
    chapter(first, "Two", 2);
    chapter(first, "Gone", 0, true);
    chapter(empty, "Deleted", 1, true);

    EXPECT_EQ(namesOf(f.value(bookChaptersProvider({ f.learner(), first }))), (QStringList { "One", "Two", "Three" }));
    const auto entries = f.value(folderBooksProvider({ f.learner(), books }));
    // Emma has 3 chapters because the deleted one is left out, and her second row makes no entry
    // of its own. Empty stays listed with 0 although its one chapter is deleted.
    EXPECT_EQ(entries, (std::vector<FolderBookEntry> { { first, "Emma", 3 }, { empty, "Empty", 0 } }));

    // The signed-in learner's records of book 40, and another learner's of books 40 and 41.
    for (const auto& [learner, book] : { std::pair<qint64, qint64> { 7, 40 }, { 8, 40 }, { 8, 41 } }) {
        await(f.db->insert(UserBookReadRecordsCompanion::insert({ .userId = learner, .bookId = book })));
    }
    // Deleting the learner's copy of book 40 removes their record of it, not the other learner's.
    Article copy;
    // The copy is built in memory with just the fields set here. User id "7" and sync id "book_40"
    // are text, yet they must match the numeric record of user 7 and book 40.
    copy.id = first;
    copy.userId = QStringLiteral("7");
    copy.syncId = QStringLiteral("book_40");
    await(NotesLibraryStore(f.db).deleteBookRow(copy));
    std::vector<std::pair<qint64, qint64>> left;
    for (const UserBookReadRecord& record : await(f.db->select<UserBookReadRecordsTable>())) {
        left.emplace_back(record.userId, record.bookId);
    }
    EXPECT_EQ(left, (std::vector<std::pair<qint64, qint64>> { { 8, 40 }, { 8, 41 } }));
}

TEST(NotesListProviders, LookupOfANotesArticle)
{
    NotesFixture f;
    const qint64 id = f.addNote(QStringLiteral("n-1"), std::nullopt);
    EXPECT_EQ(f.value(lookupArticleIdProvider(QStringLiteral("n-1"))), id);
    EXPECT_EQ(f.value(lookupArticleIdProvider(QStringLiteral("n-2"))), std::nullopt);
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }, { .fileName = text("twice.md") }));
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") }, { .fileName = text("twice.md") }));
    // Two articles now share the file name twice.md. The lookup throws a StateError instead of
    // choosing one of them.
    EXPECT_THROW(f.value(lookupArticleIdProvider(QStringLiteral("twice"))), StateError);
}

TEST(NotesListProviders, RaisingTheCounterReloadsTheWatchedLists)
{
    NotesFixture f;
    const qint64 folder = f.addFolder(QStringLiteral("F"));
    // Loading states are skipped below, so the size of this list counts finished loads: 1 after
    // the first read and 2 after the reload.
    std::vector<std::vector<LibraryItem>> seen;
    auto subscription
        = f.container->listen(libraryItemsProvider({ f.learner(), folder }), [&](const auto&, const auto& next) {
              if (next.isData()) {
                  seen.push_back(next.value());
              }
          });
    auto folders = f.container->listen(foldersProvider(f.learner()), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen.back().empty());

    f.addNote(QStringLiteral("late"), folder);
    EXPECT_TRUE(f.value(libraryItemsProvider({ f.learner(), folder })).empty()); // a one-shot read: nothing changed yet
    // Raising the counter is what makes the watched lists read the new row. The folder list,
    // watched since before the insert, then shows a count of 1 as well.
    f.container->notifier(notesRefreshCounter).bump();
    EXPECT_EQ(f.container->read(notesRefreshCounter), 1);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(namesOf(seen.back()), QStringList { "Note" });
    EXPECT_EQ(f.value(foldersProvider(f.learner())).front().itemCount, 1);
}

TEST(NotesListProviders, FolderTreeHelperMatchesTheCountsTable)
{
    // Three levels, with counts only at the leaves.
    std::vector<FolderTreeRow> rows(3);
    // Folder 1 has no parent, 2 is under 1 and 3 is under 2, which makes a single chain.
    rows[0].id = 1;
    rows[1].id = 2;
    rows[1].parentId = 1;
    rows[2].id = 3;
    rows[2].parentId = 2;
    // The second argument maps a folder id to its own count. The 4 notes of folder 3 pass up to 2
    // and 1, so all three show 4. Id 99 matches no row, so its 1 is added nowhere.
    const auto tree = NotesLibraryQueries::buildFolderTree(rows, { { 3, 4 }, { 99, 1 } });
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].itemCount, 4);
    EXPECT_EQ(tree[1].itemCount, 4);
    EXPECT_EQ(tree[2].itemCount, 4);
}

} // namespace
