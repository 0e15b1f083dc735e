// The rows of the library lists from small fixtures: the phone's folder and note lists (pure
// functions of the loaded lists), the titles and dates a phone row shows, the desktop folder tree
// over a real database, and the rows' menu.
#include "notes/notes_fixture.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/navigation/page_context.h"
#include "features/notes/presentation/library/notes_left_panel.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_phone_rows.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/notes/presentation/library/notes_row_menu.h"
#include "features/notes/presentation/library/notes_row_painter.h"
#include "support/app_harness.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrine;
using namespace kestrine::test;

namespace {

using Folders = AsyncValue<std::vector<FolderDTO>>;
using Items = AsyncValue<std::vector<LibraryItem>>;
using Books = AsyncValue<std::vector<FolderBookEntry>>;

// One line per row: a letter for its kind and its text ("none" for no list at all).
QStringList rowsText(const std::optional<std::vector<NotesRow>>& rows)
{
    // No list and an empty list stay apart here: a missing optional gives "none", while a list
    // holding no rows gives no lines and joins to an empty text.
    if (!rows) {
        return { QStringLiteral("none") };
    }
    // The letter is picked by the numeric value of the row's kind, so this text must follow the
    // declaration order of NotesRow::Kind. A kind added in the middle shifts the letters after it,
    // and one past the ninth needs a letter of its own or the index runs off the end.
    static const char* const kinds = "HMPGFSBCN";
    QStringList lines;
    for (const NotesRow& row : *rows) {
        lines << QLatin1Char(kinds[int(row.kind)]) + QStringLiteral(":") + row.text;
    }
    return lines;
}

// Comparing whole lists as one text lets a failed check print both of them in full, for example
// "F:A | F:B | G:", instead of stopping at the first row that differs.
std::string joined(const QStringList& lines)
{
    return lines.join(QStringLiteral(" | ")).toStdString();
}

// A folder without a parent counts as a top folder. The order argument fills sortOrder, which the
// phone lists are expected not to sort by.
FolderDTO rowsFolder(qint64 id, const QString& name, std::optional<qint64> parent = std::nullopt, qint64 order = 0)
{
    return FolderDTO { .id = id, .name = name, .sortOrder = order, .itemCount = 0, .parentId = parent };
}

// The articleId is what ties an item to a book entry or a chapter; an item without one is a plain
// note.
LibraryItem rowsItem(const QString& id, const QString& name, std::optional<qint64> articleId = std::nullopt)
{
    return LibraryItem { .id = id, .name = name, .articleId = articleId };
}

// The exception's own text turns up in no expected row: a failed load shows a fixed message or no
// row at all.
template <class T> AsyncValue<T> rowsFailed()
{
    return AsyncValue<T>::error(std::make_exception_ptr(std::runtime_error("failed")));
}

TEST(NotesPhoneRowsFolderList, ShowsTopFoldersThenUnfiledNotes)
{
    // B comes before A although its sortOrder is higher (1 against 0), so the expected "F:B",
    // "F:A" shows that the list does no sorting of its own. Child hangs under folder 2 and must
    // not appear at the top.
    const std::vector<FolderDTO> folders { rowsFolder(2, QStringLiteral("B"), std::nullopt, 1),
        rowsFolder(3, QStringLiteral("Child"), 2), rowsFolder(1, QStringLiteral("A"), std::nullopt, 0) };
    const std::vector<LibraryItem> unfiled { rowsItem(QStringLiteral("x"), QStringLiteral("X")),
        rowsItem(QStringLiteral("y"), QString()) };
    // A failed or loading source replaces the whole list by a single message or progress row, even
    // when the other source has data. With data in both, each section drops its header when it is
    // empty, yet the closing gap stays: "folders only" therefore ends in two gaps, one after the
    // folders and one at the end.
    const struct {
        const char* name;
        Folders folders;
        Items unfiled;
        QStringList rows;
    } cases[] = {
        { "folders failed", rowsFailed<std::vector<FolderDTO>>(), Items::data(unfiled), { "M:目录加载失败" } },
        { "folders loading", Folders::loading(), Items::data(unfiled), { "P:" } },
        { "unfiled failed", Folders::data(folders), rowsFailed<std::vector<LibraryItem>>(), { "M:加载失败" } },
        { "unfiled loading", Folders::data(folders), Items::loading(), { "P:" } },
        { "nothing at the top", Folders::data({ rowsFolder(3, QStringLiteral("Child"), 2) }), Items::data({}),
            { "none" } },
        // Top folders in the provider's order; the unfiled notes all show, an empty name too.
        { "both", Folders::data(folders), Items::data(unfiled),
            { "H:文件夹", "F:B", "F:A", "G:", "H:未分类", "N:X", "N:", "G:" } },
        { "folders only", Folders::data(folders), Items::data({}), { "H:文件夹", "F:B", "F:A", "G:", "G:" } },
        { "unfiled only", Folders::data({}), Items::data(unfiled), { "H:未分类", "N:X", "N:", "G:" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(rowsText(NotesPhoneRows::folderList(c.folders, c.unfiled))), joined(c.rows)) << c.name;
    }
}

TEST(NotesPhoneRowsNoteList, ShowsSubFoldersThenNotesBooksAndChapters)
{
    // Only direct children of the open folder may show: Deeper has parent 5, so it is missing from
    // folder 1 and appears when folder 5 is opened. Sub B precedes Sub A in the input and has to
    // keep that place.
    const std::vector<FolderDTO> folders { rowsFolder(1, QStringLiteral("Books")),
        rowsFolder(5, QStringLiteral("Sub B"), 1), rowsFolder(4, QStringLiteral("Sub A"), 1),
        rowsFolder(6, QStringLiteral("Deeper"), 5) };
    // Items of folder 1: a note, a book (article 10, expanded), an untitled book (11, collapsed).
    const std::vector<LibraryItem> items { rowsItem(QStringLiteral("n"), QStringLiteral("Note")),
        rowsItem(QStringLiteral("b"), QStringLiteral("Book"), 10), rowsItem(QStringLiteral("u"), QString(), 11) };
    // These entries turn items into book rows: the items with article ids 10 and 11 become "B"
    // rows once this list is loaded. While it is loading or has failed, the same two items are
    // expected as "N" rows, so the folder stays usable.
    const std::vector<FolderBookEntry> books { { 10, QStringLiteral("Book"), 2 }, { 11, QString(), 0 } };
    const auto chapters = [](qint64 bookId) {
        return bookId == 10 ? Items::data({ rowsItem(QStringLiteral("c1"), QStringLiteral("One"), 20),
                   rowsItem(QStringLiteral("c2"), QString(), 21) })
                            : Items::data({});
    };
    // An expanded book whose chapters are loading gets one progress row beneath it; with failed
    // chapters it gets nothing beneath it. In both cases the rows after the book remain.
    const auto chaptersLoading = [](qint64) { return Items::loading(); };
    const auto chaptersFailed = [](qint64) { return rowsFailed<std::vector<LibraryItem>>(); };
    // Book 11 is left out, so no chapter or progress row may follow it. That is why "chapters
    // loading" expects a single "P:", right after "B:Book".
    const QSet<qint64> expanded { 10 };
    // The chapter source is a std::function because the three lambdas above have different types
    // and share one column. The case without a folder passes loaded books on purpose: its items
    // must still come out as notes.
    const struct {
        const char* name;
        std::optional<qint64> folder;
        Folders folders;
        Items items;
        Books books;
        std::function<Items(qint64)> chapters;
        QStringList rows;
    } cases[] = {
        { "folders failed", 1, rowsFailed<std::vector<FolderDTO>>(), Items::data(items), Books::data(books), chapters,
            { "M:加载失败" } },
        { "folders loading", 1, Folders::loading(), Items::data(items), Books::data(books), chapters, { "P:" } },
        { "items failed", 1, Folders::data(folders), rowsFailed<std::vector<LibraryItem>>(), Books::data(books),
            chapters, { "M:加载失败" } },
        { "items loading", 1, Folders::data(folders), Items::loading(), Books::data(books), chapters, { "P:" } },
        { "empty folder", 4, Folders::data(folders), Items::data({}), Books::data({}), chapters, { "none" } },
        // Rows keep the stored names; the painter shows the placeholders of empty ones.
        { "books and chapters", 1, Folders::data(folders), Items::data(items), Books::data(books), chapters,
            { "S:Sub B", "S:Sub A", "N:Note", "B:Book", "C:One", "C:", "B:", "G:" } },
        { "chapters loading", 1, Folders::data(folders), Items::data(items), Books::data(books), chaptersLoading,
            { "S:Sub B", "S:Sub A", "N:Note", "B:Book", "P:", "B:", "G:" } },
        { "chapters failed", 1, Folders::data(folders), Items::data(items), Books::data(books), chaptersFailed,
            { "S:Sub B", "S:Sub A", "N:Note", "B:Book", "B:", "G:" } },
        { "books loading: all notes", 1, Folders::data(folders), Items::data(items), Books::loading(), chapters,
            { "S:Sub B", "S:Sub A", "N:Note", "N:Book", "N:", "G:" } },
        { "books failed: all notes", 1, Folders::data(folders), Items::data(items),
            rowsFailed<std::vector<FolderBookEntry>>(), chapters,
            { "S:Sub B", "S:Sub A", "N:Note", "N:Book", "N:", "G:" } },
        { "no folder: the top folders, no books", std::nullopt, Folders::data(folders), Items::data(items),
            Books::data(books), chapters, { "S:Books", "N:Note", "N:Book", "N:", "G:" } },
        { "sub-folders only", 5, Folders::data(folders), Items::data({}), Books::data({}), chapters,
            { "S:Deeper", "G:" } },
    };
    for (const auto& c : cases) {
        const auto rows = NotesPhoneRows::noteList(c.folder, c.folders, c.items, c.books, expanded, c.chapters);
        EXPECT_EQ(joined(rowsText(rows)), joined(c.rows)) << c.name;
    }
}

// The placeholder depends on the kind and applies only to an empty text; a folder is the
// counterexample, as its empty name stays empty.
TEST(NotesRowPainterTitle, APhoneRowWithoutNameShowsThePlaceholderOfItsKind)
{
    const struct {
        NotesRow::Kind kind;
        QString text;
        QString shown;
    } cases[] = {
        { NotesRow::Kind::Note, QString(), QStringLiteral("未命名笔记") },
        { NotesRow::Kind::Book, QString(), QStringLiteral("未命名书籍") },
        { NotesRow::Kind::Chapter, QString(), QStringLiteral("未命名章节") },
        { NotesRow::Kind::Folder, QString(), QString() },
        { NotesRow::Kind::Book, QStringLiteral("A Book"), QStringLiteral("A Book") },
        { NotesRow::Kind::Chapter, QStringLiteral("One"), QStringLiteral("One") },
    };
    for (const auto& c : cases) {
        NotesRow row;
        row.kind = c.kind;
        row.text = c.text;
        EXPECT_EQ(NotesRowPainter::shownTitle(row), c.shown) << int(c.kind) << c.text.toStdString();
    }
}

TEST(NotesLeftPanelTree, FollowsTheTreeRules)
{
    // Carries database ids from a case's seed to its expanded function. The ids exist only after
    // the insert, so the seed has to run first; a field the seed leaves alone stays 0.
    struct Ids {
        qint64 a = 0;
        qint64 b = 0;
        qint64 books = 0;
    };
    const struct {
        const char* name;
        std::function<void(NotesFixture&, Ids&)> seed;
        // Expanded folders, by the ids the seed set; expanded books: every book.
        std::function<QSet<qint64>(const Ids&)> expanded;
        QStringList rows;
    } cases[] = {
        { "empty library", [](NotesFixture&, Ids&) {}, [](const Ids&) { return QSet<qint64> {}; },
            { "H:文件夹", "M:暂无文件夹", "G:" } },
        { "unfiled only, empty names shown",
            [](NotesFixture& f, Ids&) {
                // Without a folder id a note belongs to the unfiled section, whose header and
                // closing gap appear only in this case.
                f.addNote(QStringLiteral("x"), std::nullopt, QStringLiteral("X"));
                f.addNote(QStringLiteral("y"), std::nullopt, QString());
            },
            [](const Ids&) { return QSet<qint64> {}; },
            { "H:文件夹", "M:暂无文件夹", "G:", "H:未归类", "N:X", "N:", "G:" } },
        { "sort order, children under the expanded folder, a missing parent hidden",
            [](NotesFixture& f, Ids& ids) {
                // Both levels are created against their sort order, B (2) before A (1) and A2 (5)
                // before A1 (3), so rows in order of creation would fail the case.
                ids.b = f.addFolder(QStringLiteral("B"), std::nullopt, 2);
                ids.a = f.addFolder(QStringLiteral("A"), std::nullopt, 1);
                f.addFolder(QStringLiteral("A2"), ids.a, 5);
                f.addFolder(QStringLiteral("A1"), ids.a, 3);
                // No folder has the id 9999, so Lost has no parent to sit under. The expected rows
                // leave it out instead of lifting it to the top level.
                f.addFolder(QStringLiteral("Lost"), 9999);
                f.addNote(QStringLiteral("n1"), ids.a, QStringLiteral("In A"));
                f.addNote(QStringLiteral("n2"), ids.a, QString());
            },
            [](const Ids& ids) { return QSet<qint64> { ids.a }; },
            { "H:文件夹", "F:A", "F:A1", "F:A2", "N:In A", "F:B", "G:" } },
        { "a book listed once, its chapters when expanded",
            [](NotesFixture& f, Ids& ids) {
                ids.books = f.addFolder(QStringLiteral("书籍阅读"));
                // The book goes in first because its chapter needs the returned id as
                // sourceBookId.
                const qint64 book
                    = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
                        { .title = std::optional<QString>(QStringLiteral("A Book")), .folderId = ids.books }));
                // The chapter has no folderId and is linked through its book alone. It is expected
                // once, under the book, and not a second time as a note of the folder.
                f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
                    { .title = std::optional<QString>(QStringLiteral("Chapter 1")),
                        .fileName = std::optional<QString>(QStringLiteral("c1.md")),
                        .sourceBookId = book }));
                f.addNote(QStringLiteral("n"), ids.books, QStringLiteral("Plain"));
            },
            [](const Ids& ids) { return QSet<qint64> { ids.books }; },
            { "H:文件夹", "F:书籍阅读", "B:A Book", "C:Chapter 1", "N:Plain", "G:" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the rows of one seed out of the next. The order of
        // these locals matters as well: they are destroyed in reverse, so the panel goes before
        // the state it points to, and both go before the host widget and the fixture's container.
        NotesFixture fixture;
        Ids ids;
        c.seed(fixture, ids);
        QWidget host;
        NotesLibraryPageState state(PageContext { fixture.container.get(), nullptr, nullptr }, &host);
        // Set directly, since no panel shows this state yet. Once the panel exists, the change to
        // the expanded books below goes through update().
        state._expandedFolderIds = c.expanded(ids);
        NotesLeftPanel panel(&state, &host);
        // Expand every book once its row shows.
        const auto books = [&] {
            QSet<qint64> found;
            for (const NotesRow& row : panel.list()->rows()) {
                if (row.kind == NotesRow::Kind::Book) {
                    found.insert(row.articleId.value_or(0));
                }
            }
            return found;
        };
        // The rows arrive over several polls. In the book case the book row shows first, its id
        // differs from the still empty expanded set, and update() expands it; a later poll then
        // finds "C:Chapter 1" as well. The comparison keeps update() from running again once the
        // sets agree, and it does not run at all where no book shows.
        EXPECT_TRUE(waitUntil([&] {
            if (books() != state._expandedBookIds) {
                state.update([&] { state._expandedBookIds = books(); });
            }
            return rowsText(panel.list()->rows()) == c.rows;
        })) << joined(rowsText(panel.list()->rows()));
        // The "+" of the folders header asks for a new folder.
        QSignalSpy creates(&panel, &NotesLeftPanel::createFolderRequested);
        NotesRowList* list = panel.list();
        // The click needs real geometry: the sizes are set, the host is shown and the pending
        // events are handled before rowRect(0) is read.
        host.resize(260, 600);
        panel.resize(260, 600);
        host.show();
        QCoreApplication::processEvents();
        // Row 0 is the folders header in each case, the empty library included. The button's place
        // comes from the painter itself, so the click lands where the button is drawn.
        const auto buttons = NotesRowPainter::buttons(list->rows()[0], list->rowRect(0), false);
        // An assertion, because the next lines index the first button; a failure here ends the
        // whole test, not just this case.
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].first, NotesRow::Button::HeaderAdd);
        // The event goes to the viewport, which is the widget that receives the mouse in a
        // scrolling view, and the row's rectangle is used as a position in it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, buttons[0].second.center());
        EXPECT_EQ(creates.count(), 1);
    }
}

// The tree of the desktop library and the phone list show a note's time in one form, the date.
TEST(NotesLeftPanelTree, NoteRowsShowTheDateAsThePhoneListDoes)
{
    NotesFixture fixture;
    const QDateTime updated = QDateTime::fromString(QStringLiteral("2024-03-05T08:09:00"), Qt::ISODate);
    // The note has no folder, so its row shows without expanding anything.
    fixture.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(QStringLiteral("Dated")),
            .fileName = std::optional<QString>(QStringLiteral("dated.md")),
            .updatedTime = std::optional<QDateTime>(updated) }));
    QWidget host;
    NotesLibraryPageState state(PageContext { fixture.container.get(), nullptr, nullptr }, &host);
    NotesLeftPanel panel(&state, &host);
    // Returns a copy of the row, which stays valid when the panel rebuilds its list between polls.
    const auto noteRow = [&]() -> std::optional<NotesRow> {
        for (const NotesRow& row : panel.list()->rows()) {
            if (row.kind == NotesRow::Kind::Note) {
                return row;
            }
        }
        return std::nullopt;
    };
    // Stops the test when no note row appears, since the next line reads the optional without a
    // check.
    ASSERT_TRUE(waitUntil([&] { return noteRow().has_value(); })) << joined(rowsText(panel.list()->rows()));
    EXPECT_EQ(noteRow()->detail, QStringLiteral("2024-03-05"));
}

TEST(NotesPhoneRowsDate, FormatsIsoDatesAndKeepsOtherText)
{
    // The date is taken as written, without conversion to another time zone: 23:30 at +08:00 would
    // already be 6 March at +09:00, yet 2024-03-05 is expected. Month and day keep two digits,
    // while the year is not padded, so 0999 becomes 999. Text that is no ISO date comes back
    // unchanged.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        { QStringLiteral("2024-03-05T08:09:00"), QStringLiteral("2024-03-05") },
        { QStringLiteral("2024-03-05T23:30:00+08:00"), QStringLiteral("2024-03-05") },
        { QStringLiteral("0999-01-02T00:00:00"), QStringLiteral("999-01-02") },
        { QStringLiteral("yesterday"), QStringLiteral("yesterday") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesPhoneRows::formatDate(c.text), c.shown) << c.text.toStdString();
    }
}

TEST(NotesRowMenu, OnlyTheDestructiveLastEntryIsRed)
{
    QWidget parent;
    parent.show();
    const QColor red = AppColors::color(ColorScheme::light().error);
    // The second pass keeps the same id, label and position but clears the flag, which shows that
    // the red comes from the flag and not from the entry being called "delete" or standing last.
    for (const bool destructive : { true, false }) {
        SCOPED_TRACE(destructive);
        // The call returns while the menu is open, so the test can inspect it; the empty callback
        // is enough because no entry is chosen.
        QMenu* menu = popupNotesMenu(&parent,
            { { QStringLiteral("rename"), QStringLiteral("重命名") },
                { QStringLiteral("delete"), QStringLiteral("删除文件夹"), destructive } },
            QPoint(0, 0), [](const QString&) {});
        QCoreApplication::processEvents();
        const QImage picture = menu->grab().toImage();
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_FALSE(areaHasColour(picture, menu->actionGeometry(actions[0]), red));
        // Compared with the flag itself, so one line expects red in the first pass and no red in
        // the second.
        EXPECT_EQ(areaHasColour(picture, menu->actionGeometry(actions[1]), red), destructive);
        // The menu of this pass is closed before the next one opens its own.
        menu->close();
        QCoreApplication::processEvents();
    }
}

// The row menus are the interface's menu: the corners rounded off inside an outline.
TEST(NotesRowMenu, HasRoundedCornersAndAnOutline)
{
    QWidget parent;
    parent.show();
    QMenu* menu = popupNotesMenu(&parent,
        { { QStringLiteral("rename"), QStringLiteral("重命名") },
            { QStringLiteral("delete"), QStringLiteral("删除文件夹"), true } },
        QPoint(0, 0), [](const QString&) {});
    QCoreApplication::processEvents();
    const QRect area = menu->rect();
    const QRegion shape = menu->mask();
    // QRect's corner points are the last pixels inside the rectangle, so these are real pixels of
    // the menu that the mask must cut away.
    for (const QPoint corner : { area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight() }) {
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    }
    // The middle of the top and left edges must stay inside the mask. Without these checks a menu
    // with no mask would pass, because an empty region contains none of the corners either.
    EXPECT_TRUE(shape.contains(QPoint(area.center().x(), area.top())));
    EXPECT_TRUE(shape.contains(QPoint(area.left(), area.center().y())));
    const QImage picture = menu->grab().toImage();
    // The outline is sampled at the middle of the top edge, away from the rounded corners. Three
    // pixels further down the fill must already be white, which limits the outline to three pixels
    // at most.
    EXPECT_EQ(picture.pixelColor(area.center().x(), area.top()).rgb(),
        AppColors::color(ColorScheme::light().outlineVariant).rgb());
    EXPECT_EQ(picture.pixelColor(area.center().x(), area.top() + 3).rgb(), QColor(Qt::white).rgb());
    menu->close();
    QCoreApplication::processEvents();
}

} // namespace
