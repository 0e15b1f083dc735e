// The library's folder and note operations and the lock dialogs, driven through the page state over a
// plain host on a temporary library, with the service stub behind the shared client.
#include "sync/sync_fixture.h"

#include "core/async/completion.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/editor/note_password_dialog.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The page state over a plain host with its own overlay layer, as the library page gives it.
struct OperationsHost {
    // The overlay layer is sized by hand, since nothing here lays out children of the plain host.
    // The page state is built last because its context carries the overlay pointer, through which
    // the dialogs and messages read by these tests appear.
    explicit OperationsHost(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        host.resize(900, 700);
        overlays = new OverlayHost(std::move(clock), &host);
        overlays->resize(host.size());
        state = std::make_unique<NotesLibraryPageState>(PageContext { container, nullptr, overlays }, &host);
        host.show();
    }
    NotesLibraryOperations& ops() { return *state->operations(); }
    // Runs the event loop until the top modal content is a T, because an operation may do
    // asynchronous work before it opens its dialog. On a timeout the last cast has failed, so the
    // result is null. Callers check it before clicking anything.
    template <class T> T* dialog()
    {
        T* found = nullptr;
        waitUntil([&] { return (found = qobject_cast<T*>(overlays->topModalContent())) != nullptr; });
        return found;
    }
    // Joins the label texts with a bar after each one, so a test can check that a title and a
    // message stand next to each other, as in "删除笔记|确定要删除这篇笔记吗？". A modal must be open, since its
    // content is dereferenced without a check.
    QString alertText()
    {
        QString text;
        for (QLabel* label : overlays->topModalContent()->findChildren<QLabel*>()) {
            text += label->text() + QStringLiteral("|");
        }
        return text;
    }

    // The member order matters. Members are destroyed in reverse, so the page state goes first,
    // while its parent widget and the overlay layer still exist. The overlay is a child of the
    // host and is deleted by it, which is why a plain pointer is enough.
    QWidget host;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<NotesLibraryPageState> state;
};

// A synced note in `folder`, its row named by `noteId` at the service too, with its file.
void addSyncedNote(
    SyncFixture& f, std::optional<qint64> folder, const QString& noteId, const QString& text = QStringLiteral("text"))
{
    // The id serves as both the file name's stem and the sync id: "n1" gives the row fileName
    // "n1.md" and syncId "n1". The delete tests rely on this when they expect a request to
    // /api/library/n1.
    f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
            .folderId = folder,
            .syncId = std::optional<QString>(noteId) }));
    f.writeNoteFile(noteId, text);
}

// The host as it is and, when it is wider, at a phone's width too (as "<name>_phone.png").
void shoot(OperationsHost& h, const QString& name)
{
    // Pictures are taken only when the variable names a folder. Otherwise the helper returns at
    // once, and the checks of the calling test do not depend on it.
    const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    const QDir dir(QString::fromUtf8(folder));
    h.host.grab().save(dir.filePath(name));
    const QSize wide = h.host.size();
    const QSize phone(390, 844);
    if (wide.width() <= phone.width()) {
        return;
    }
    // The overlay does not follow the host's size by itself here, so both are resized, and pending
    // events are handled so that the layout has settled before the grab.
    const auto resizeTo = [&](QSize size) {
        h.host.resize(size);
        h.overlays->resize(size);
        QCoreApplication::processEvents();
    };
    // The first size is restored afterwards, so the calling test goes on as before: a host of 900
    // by 700 is shot, shrunk to 390 by 844, shot again and put back. A host already 390 wide has
    // returned above with one picture.
    resizeTo(phone);
    h.host.grab().save(dir.filePath(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_phone.png"))));
    resizeTo(wide);
}

// A file that cannot be opened gives an empty string, just as an empty file does. Tests that must
// tell the two apart use QFile::exists instead.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(NotesLibraryOperations, FolderDeleteAsksWithTheCountsDeletesAtTheServiceAndLeavesNothing)
{
    SyncFixture f;
    f.acceptFolders();
    std::vector<std::string> deleted;
    // The three handlers append to one vector, so the push is guarded in case requests are
    // answered at the same time. The test compares the number of deletes, not their order.
    std::mutex lock;
    for (const char* id : { "n1", "n2", "n3" }) {
        // The id is captured by value because the handler outlives this turn of the loop. The
        // vector and the mutex are captured by reference and live as long as the test.
        f.stub.on("DELETE", std::string("/api/library/") + id, [&, id](const StubRequest&) {
            std::lock_guard guard(lock);
            deleted.push_back(id);
            return StubResponse::json(envelopeOf(nullptr));
        });
    }
    const qint64 top = f.addFolder(QStringLiteral("top"));
    const qint64 child = f.addFolder(QStringLiteral("child"), top);
    // The tree is three levels deep with one note and one attachment at each level, so a delete
    // that handled just the direct children would leave the deepest note behind.
    const qint64 grandChild = f.addFolder(QStringLiteral("grand"), child);
    for (const auto& [id, folder] : { std::pair(QStringLiteral("n1"), top), std::pair(QStringLiteral("n2"), child),
             std::pair(QStringLiteral("n3"), grandChild) }) {
        addSyncedNote(f, folder, id);
        f.writeAttachmentFile(id, QStringLiteral("a.png"), "png");
    }
    OperationsHost h(f.container.get(), f.clock);
    // A folder inside the deleted one is selected, not the deleted one itself, so the selection
    // must be cleared for descendants too.
    h.state->_selectedFolderId = child;
    const int generation = h.state->_panelGeneration;

    // A QCoro task starts running as soon as it is called, so the operation goes as far as its
    // confirmation while the test holds the task. The click lets it continue, and awaiting the
    // task afterwards brings it to its end before the results are read. Most tests below follow
    // this pattern.
    QCoro::Task<> deleting = h.ops().onDeleteFolder(top);
    AlertDialog* dialog = h.dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    // The folder count leaves out the folder being deleted: child and grand make 2, while n1, n2
    // and n3 make 3 documents across all levels.
    EXPECT_TRUE(h.alertText().contains(
        QStringLiteral("确定要删除该文件夹吗？\n包含 2 个子文件夹\n包含 3 篇文档\n\n⚠️ "
                       "文件夹及所有内容将被永久删除，此操作无法撤销。")))
        << h.alertText().toStdString();
    shoot(h, QStringLiteral("folder_delete_confirm.png"));
    // Button 1 confirms and button 0 cancels in these alerts.
    dialog->button(1)->click();
    await(std::move(deleting));
    f.settle();

    EXPECT_EQ(deleted.size(), 3u) << "every synced note is deleted at the service";
    for (const QString& id : { QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3") }) {
        EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/") + id + QStringLiteral(".md")));
        EXPECT_FALSE(QDir(f.notesFolder() + QStringLiteral("/attachments/") + id).exists());
    }
    EXPECT_TRUE(await(f.db->select<ArticlesTable>()).empty());
    // Other kinds of task may be in the queue as well, so the deletes are picked out with their
    // order kept. Exactly three are expected, one for each folder: the notes were deleted by
    // direct requests and add no delete task of their own.
    std::vector<QString> deletes;
    for (const SyncQueueData& task : f.tasks()) {
        if (task.opType == QStringLiteral("delete")) {
            deletes.push_back(task.resourceUuid);
        }
    }
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0], f.folder(top).syncId.value_or(QString())) << "the folder itself first";
    EXPECT_EQ(deletes[1], f.folder(child).syncId.value_or(QString()));
    EXPECT_EQ(deletes[2], f.folder(grandChild).syncId.value_or(QString()));
    // A folder's row stays in the table with its deleted mark, which is why it can still be read
    // here, whereas the article rows are really removed.
    EXPECT_TRUE(f.folder(grandChild).isDeleted);
    EXPECT_FALSE(h.state->_selectedFolderId.has_value());
    // The panel generation rises by exactly one for the whole operation, though three folders and
    // three notes went.
    EXPECT_EQ(h.state->_panelGeneration, generation + 1);
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已删除文件夹及 3 篇文档"));
}

TEST(NotesLibraryOperations, FolderDeleteReportsServiceFailuresAfterItsOwnMessage)
{
    SyncFixture f;
    f.acceptFolders();
    // The service refuses the note's delete with status 500. For a folder delete this does not
    // stop the local work; it is reported in a second message.
    f.stub.onJson("DELETE", "/api/library/n1", envelopeOf(nullptr), 500);
    const qint64 folder = f.addFolder(QStringLiteral("top"));
    addSyncedNote(f, folder, QStringLiteral("n1"));
    OperationsHost h(f.container.get(), f.clock);

    QCoro::Task<> deleting = h.ops().onDeleteFolder(folder);
    AlertDialog* dialog = h.dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->button(1)->click();
    await(std::move(deleting));

    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/n1.md"))) << "the local delete goes ahead";
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已删除文件夹及 1 篇文档"));
    // The second message waits until the first has had its 4000 ms. At 3999 ms the success text
    // must still be showing, and one millisecond later the failure takes its place.
    f.clock->advance(std::chrono::milliseconds(3999));
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已删除文件夹及 1 篇文档"));
    f.clock->advance(std::chrono::milliseconds(1));
    const QString failure = h.overlays->currentSnackBarText();
    // The message begins with the number of notes that failed, here 1. The check on the length
    // then proves that some text follows the prefix, without fixing its wording.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("1 篇文档未能在云端删除："))) << failure.toStdString();
    EXPECT_GT(failure.size(), QStringLiteral("1 篇文档未能在云端删除：").size()) << "followed by the failure";
}

// The notes page goes while the folder delete waits on the service: the delete still ends (the
// note's file and rows go, the folder is marked deleted) and nothing touches the gone page.
TEST(NotesLibraryOperations, AFolderDeleteWhosePageGoesWhileTheServiceAnswersStillEnds)
{
    SyncFixture f;
    f.acceptFolders();
    f.stub.onJson("DELETE", "/api/library/n1", envelopeOf(nullptr));
    // The prepared answer is held back, so the operation is stopped in the middle of its request
    // until the test releases it.
    const std::shared_ptr<StubHold> held = f.stub.hold("DELETE", "/api/library/n1");
    const qint64 folder = f.addFolder(QStringLiteral("top"));
    addSyncedNote(f, folder, QStringLiteral("n1"));
    // The host is on the heap so that the test can destroy it while the operation is still
    // running.
    auto h = std::make_unique<OperationsHost>(f.container.get(), f.clock);
    h->state->_selectedFolderId = folder;

    QCoro::Task<> deleting = h->ops().onDeleteFolder(folder);
    AlertDialog* dialog = h->dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->button(1)->click();
    // The page may go only once the request has reached the stub. Without this wait it could be
    // destroyed at an earlier step, and the test would no longer cover a page that goes during the
    // service call.
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
    // This destroys the page state, the overlay layer and the host together. The task is held by
    // the test, not by the page, so it can still be resumed and awaited after the release.
    h.reset();
    held->release();
    await(std::move(deleting));
    f.settle();

    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/n1.md")));
    EXPECT_TRUE(await(f.db->select<ArticlesTable>()).empty());
    EXPECT_TRUE(f.folder(folder).isDeleted);
}

// A note id may hold ".md" itself: only the file name's last ".md" comes off, for the service's
// delete and for the files, so no other document's id goes out and nothing of the note stays.
TEST(NotesLibraryOperations, FolderDeleteNamesANoteWhoseIdHoldsTheSuffixByItsWholeId)
{
    SyncFixture f;
    f.acceptFolders();
    // The file is "notes.md-2024.md". Removing each ".md" would give "notes-2024" and cutting at
    // the first would give "notes"; taking off just the last gives back the whole id.
    const QString noteId = QStringLiteral("notes.md-2024");
    f.stub.onJson("DELETE", "/api/library/notes.md-2024", envelopeOf(nullptr));
    const qint64 folder = f.addFolder(QStringLiteral("top"));
    addSyncedNote(f, folder, noteId);
    f.writeAttachmentFile(noteId, QStringLiteral("a.png"), "png");
    OperationsHost h(f.container.get(), f.clock);

    QCoro::Task<> deleting = h.ops().onDeleteFolder(folder);
    AlertDialog* dialog = h.dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->button(1)->click();
    await(std::move(deleting));
    f.settle();

    // The paths are collected from all requests the stub received and compared as a full list, so
    // a delete sent for a shortened id would show up beside or instead of the right one. Searching
    // backwards from position 0 is a test for the prefix.
    std::vector<std::string> deletes;
    for (const StubRequest& request : f.stub.requests()) {
        if (request.method == "DELETE" && request.path.rfind("/api/library/", 0) == 0) {
            deletes.push_back(request.path);
        }
    }
    EXPECT_EQ(deletes, std::vector<std::string> { "/api/library/notes.md-2024" });
    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/notes.md-2024.md")));
    EXPECT_FALSE(QDir(f.notesFolder() + QStringLiteral("/attachments/notes.md-2024")).exists());
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已删除文件夹及 1 篇文档"));
}

TEST(NotesLibraryOperations, CreateFolderBindsASiblingIgnoringCase)
{
    NotesFixture f(SessionSnapshot::local());
    const qint64 parent = f.addFolder(QStringLiteral("p"));
    // The sibling exists but is marked deleted. A name is still matched against it, so no second
    // row of the same name is made.
    const qint64 existing = f.addFolder(QStringLiteral("Reading"), parent, std::nullopt, true);
    OperationsHost h(f.container.get(), f.clock);
    // A fatal assertion returns only from the function it stands in, so the lambda returns nothing
    // and a missing dialog ends this call, not the whole test.
    const auto create = [&](std::optional<qint64> under, const QString& name) {
        QCoro::Task<> creating = h.ops().createFolder(under);
        NotesFieldsDialog* dialog = h.dialog<NotesFieldsDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->field(0)->setText(name);
        dialog->confirmButton()->click();
        await(std::move(creating));
    };
    // The name is trimmed and compared without regard to case: "  rEADING " becomes "rEADING" and
    // matches "Reading" under the same parent.
    create(parent, QStringLiteral("  rEADING "));
    // The two rows are the parent and the old sibling. The provider below lists one folder, the
    // parent, since binding does not bring a deleted folder back.
    EXPECT_EQ(await(f.db->select<FoldersTable>()).size(), 2u) << "bound to the deleted sibling";
    EXPECT_EQ(f.value(foldersProvider(learnerKeyOf(*f.container))).size(), 1u) << "the bound folder stays deleted";
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已存在同名文件夹，已关联到该文件夹"));
    // The binding message is cleared so that the empty text checked at the end can be judged for
    // the second call alone.
    h.overlays->clearSnackBars();
    create(std::nullopt, QStringLiteral("reading"));
    const std::vector<Folder> rows = await(f.db->select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } }));
    ASSERT_EQ(rows.size(), 3u) << "another parent makes a new folder";
    EXPECT_EQ(rows[2].name, QStringLiteral("reading"));
    EXPECT_FALSE(rows[2].parentId.has_value());
    // A folder made without a signed-in account is written with the user id "-1", the local
    // learner's.
    EXPECT_EQ(rows[2].userId, std::optional<QString>(QStringLiteral("-1")));
    EXPECT_NE(rows[2].id, existing);
    EXPECT_TRUE(h.overlays->currentSnackBarText().isEmpty()) << "no message on success";
}

// Another learner's folder on this machine is no sibling: a folder of the same name made beside it
// is a folder of the learner's own, and nothing is queued for the other's. A folder that names no
// account is the local learner's.
TEST(NotesLibraryOperations, CreateFolderBindsOnlyASiblingOfTheSameLearner)
{
    struct Case {
        const char* name;
        bool signedIn;
        std::optional<QString> siblingUser;
        bool binds;
    };
    const std::optional<QString> nobody;
    // Folder rows keep the owner as text, so the signed-in user's numeric id is turned into a
    // string before it is compared with them.
    const QString member = QString::number(userIdOf(*signedInSession().user));
    for (const Case& c : {
             Case { "the member's own", true, member, true },
             Case { "another member's", true, QStringLiteral("8"), false },
             Case { "the local learner's, for a member", true, QStringLiteral("-1"), false },
             Case { "nobody's, for a member", true, nobody, false },
             Case { "the local learner's own", false, QStringLiteral("-1"), true },
             Case { "nobody's, for the local learner", false, nobody, true },
             Case { "a member's, for the local learner", false, member, false },
         }) {
        SCOPED_TRACE(c.name);
        SyncFixture f(c.signedIn ? signedInSession() : SessionSnapshot::local());
        f.acceptFolders();
        // The row is inserted directly, so no change is queued for it and it has no sync id. A
        // queued task or a sync id found later must therefore come from the operation under test.
        const qint64 sibling = await(
            f.db->insert(FoldersCompanion::insert({ .name = QStringLiteral("Journal") }, { .userId = c.siblingUser })));
        OperationsHost h(f.container.get(), f.clock);
        QCoro::Task<> creating = h.ops().createFolder(std::nullopt);
        NotesFieldsDialog* dialog = h.dialog<NotesFieldsDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->field(0)->setText(QStringLiteral("journal"));
        dialog->confirmButton()->click();
        await(std::move(creating));
        f.settle();

        // Ordered by id, the sibling comes first because it was inserted first, and a newly made
        // folder comes last.
        const std::vector<Folder> rows = await(f.db->select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } }));
        EXPECT_EQ(rows.size(), c.binds ? 1u : 2u);
        // The size check above does not stop the test, so an empty result is skipped here before
        // front() is called on it.
        if (rows.empty()) {
            continue;
        }
        EXPECT_EQ(rows.front().userId, c.siblingUser) << "the sibling stays whose it was";
        EXPECT_EQ(h.overlays->currentSnackBarText() == QStringLiteral("已存在同名文件夹，已关联到该文件夹"), c.binds);
        // When the names do not bind, the new row must belong to the current learner. For the
        // member beside user "8" that means the member's own id, with the row of "8" left without
        // a sync id.
        if (!c.binds && rows.size() == 2) {
            EXPECT_EQ(rows.back().userId, c.signedIn ? std::optional<QString>(member) : QStringLiteral("-1"));
            EXPECT_FALSE(rows.front().syncId.has_value()) << "a change of the other's folder was queued";
        }
        std::vector<std::optional<qint64>> owners;
        for (const SyncQueueData& task : f.tasks()) {
            owners.push_back(task.ownerId);
        }
        // A signed-in learner has exactly one task whether the folder was bound or newly made, and
        // its owner is that learner. The local learner has none, because nothing is queued without
        // an account.
        EXPECT_EQ(owners,
            c.signedIn ? std::vector<std::optional<qint64>> { userIdOf(*signedInSession().user) }
                       : std::vector<std::optional<qint64>> {})
            << "one change, queued for the member who made the folder";
        EXPECT_EQ(rows.front().id, sibling);
    }
}

TEST(NotesLibraryOperations, ReorderSwapsSiblingsInOneTransactionOnly)
{
    NotesFixture f;
    // The sort orders 3 and 7 are not neighbours, so the test shows that the two values are
    // exchanged and not renumbered from the positions in the list.
    const qint64 a = f.addFolder(QStringLiteral("a"), std::nullopt, 3);
    const qint64 b = f.addFolder(QStringLiteral("b"), std::nullopt, 7);
    const qint64 other = f.addFolder(QStringLiteral("c"), a, 9);
    OperationsHost h(f.container.get(), f.clock);
    await(h.ops().onReorderFolder(a, b));
    // The row is read from the database at each call, so it shows what was written. The optional
    // is dereferenced without a check, so the folder must exist.
    const auto row
        = [&](qint64 id) { return *await(f.db->selectFirst<FoldersTable>({ .where = FoldersTable::id == id })); };
    EXPECT_EQ(row(a).sortOrder, std::optional<qint64>(7));
    EXPECT_EQ(row(b).sortOrder, std::optional<qint64>(3));
    // The swap counts as a change of both folders, so each version goes from 1 to 2.
    EXPECT_EQ(row(a).version, 2);
    EXPECT_EQ(row(b).version, 2);
    // Here a is at the top level while the other folder lies inside a, so they are not siblings.
    // The call must leave the sort order at 9 and the version at 1.
    await(h.ops().onReorderFolder(a, other));
    EXPECT_EQ(row(other).sortOrder, std::optional<qint64>(9)) << "different parents change nothing";
    EXPECT_EQ(row(other).version, 1);
}

TEST(NotesLibraryOperations, WorkGoingOnAfterThePageClosedStillRaisesTheRefreshCounter)
{
    SyncFixture f(SessionSnapshot::local());
    const qint64 a = f.addFolder(QStringLiteral("a"), std::nullopt, 3);
    const qint64 b = f.addFolder(QStringLiteral("b"), std::nullopt, 7);
    auto h = std::make_unique<OperationsHost>(f.container.get(), f.clock);
    const int before = f.refreshCounter();
    // The task is started but not awaited before the page is destroyed, so whatever is still to be
    // done runs without a page. Raising the counter must therefore not depend on the page state.
    QCoro::Task<> reordering = h->ops().onReorderFolder(a, b);
    h.reset();
    await(std::move(reordering));
    EXPECT_EQ(f.folder(a).sortOrder, std::optional<qint64>(7));
    EXPECT_EQ(f.refreshCounter(), before + 1) << "the lists elsewhere still reload";
}

TEST(NotesLibraryOperations, QuickAddOpensANoteWhoseIdIsItsSyncId)
{
    NotesFixture f;
    // The clock moves by a difference, so the present reading is subtracted from the wanted
    // moment. That moment is built in local time, so the expected title "2025-03-07 09:05" holds
    // in whatever time zone the machine is set to.
    f.clock->advance(
        std::chrono::milliseconds(QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch() - f.clock->nowMs()));
    OperationsHost h(f.container.get(), f.clock);
    await(h.ops().quickAdd(std::nullopt));
    const std::vector<Article> rows = await(f.db->select<ArticlesTable>());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, std::optional<QString>(QStringLiteral("2025-03-07 09:05")));
    ASSERT_TRUE(h.state->_selectedDocId.has_value());
    // One new id is used in three places: the row's sync id, the selected document id, and the
    // stem of the file name and of the file on disk.
    EXPECT_EQ(rows[0].syncId, h.state->_selectedDocId);
    EXPECT_EQ(rows[0].fileName, std::optional<QString>(*h.state->_selectedDocId + QStringLiteral(".md")));
    EXPECT_EQ(h.state->_selectedArticleId, std::optional<qint64>(rows[0].id));
    // The new note is also brought to the front in the phone layout, which shows one view at a
    // time.
    EXPECT_EQ(h.state->_mobileView, NotesLibraryPageState::MobileView::Reader);
    EXPECT_TRUE(
        QFile::exists(f.notesFolder() + QStringLiteral("/") + *h.state->_selectedDocId + QStringLiteral(".md")));
}

// One refused entry for the lock dialog: the two texts typed, and a name that is printed when a
// check fails.
struct LockCase {
    const char* name;
    QString password;
    QString repeat;
};

TEST(NotesLibraryOperations, LockRefusesMismatchedOrEmptyPasswords)
{
    NotesFixture f;
    f.writeNoteFile(QStringLiteral("n"), QStringLiteral("plain"));
    OperationsHost h(f.container.get(), f.clock);
    QCoro::Task<> locking = h.ops().showEncryptDialog(QStringLiteral("n"), QStringLiteral("T"));
    NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    // Both cases use the same open dialog, since a refused entry neither closes it nor leaves it
    // busy. The second pair is equal, so it can be refused only for being empty.
    for (const LockCase& c : { LockCase { "different", QStringLiteral("a"), QStringLiteral("b") },
             LockCase { "empty", QString(), QString() } }) {
        dialog->field()->setText(c.password);
        dialog->confirmField()->setText(c.repeat);
        dialog->confirmButton()->click();
        EXPECT_EQ(dialog->error(), std::optional<QString>(QStringLiteral("密码不一致或为空"))) << c.name;
        EXPECT_FALSE(dialog->isBusy()) << c.name;
    }
    EXPECT_EQ(readFile(f.notesFolder() + QStringLiteral("/n.md")), QStringLiteral("plain"));
    // The operation ends only when its dialog does, so the dialog is cancelled before the task is
    // awaited.
    dialog->cancelButton()->click();
    await(std::move(locking));
}

TEST(NotesLibraryOperations, LockThenUnlockRoundTripAndRefusals)
{
    NotesFixture f;
    f.writeNoteFile(QStringLiteral("n"), QStringLiteral("secret text"));
    // This text begins with the marker line but is not a real envelope. Locking it must fail and
    // leave the file exactly as it is.
    f.writeNoteFile(QStringLiteral("m"), QStringLiteral("---encrypted---\nnot really"));
    OperationsHost h(f.container.get(), f.clock);
    // Fills in one password dialog, submits it and brings its task to an end. It returns nothing
    // when the dialog closed by itself, which means success, and otherwise the error shown. A
    // dialog that stays open is cancelled, because the task could not finish while it waits.
    const auto runDialog = [&](QCoro::Task<> task, const QString& password, bool twice) {
        NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
        EXPECT_NE(dialog, nullptr);
        dialog->field()->setText(password);
        if (twice) {
            dialog->confirmField()->setText(password);
        }
        dialog->confirmButton()->click();
        // The number of modals is asked first. Once the dialog has closed it may be gone, and the
        // short circuit keeps the pointer from being used then.
        waitUntil([&] { return h.overlays->modalCount() == 0 || !dialog->isBusy(); });
        std::optional<QString> error;
        if (h.overlays->modalCount() > 0) {
            error = dialog->error();
            dialog->cancelButton()->click();
        }
        await(std::move(task));
        return error;
    };
    // The password has a space at both ends and is typed the same way when unlocking. If one of
    // the two dialogs trimmed it and the other did not, the round trip would fail.
    EXPECT_EQ(
        runDialog(h.ops().showEncryptDialog(QStringLiteral("n"), QStringLiteral("T")), QStringLiteral(" pw "), true),
        std::nullopt);
    const QString locked = readFile(f.notesFolder() + QStringLiteral("/n.md"));
    EXPECT_TRUE(NoteCrypto::isEnvelope(locked));
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已加密"));
    h.overlays->clearSnackBars();
    // A wrong password is reported in the dialog and must not damage the file. The unlock with the
    // right password that follows depends on the envelope still being whole.
    EXPECT_EQ(
        runDialog(h.ops().showDecryptDialog(QStringLiteral("n"), QStringLiteral("T")), QStringLiteral("wrong"), false),
        std::optional<QString>(QStringLiteral("解密失败：密钥不正确或内容已损坏")));
    EXPECT_EQ(
        runDialog(h.ops().showDecryptDialog(QStringLiteral("n"), QStringLiteral("T")), QStringLiteral(" pw "), false),
        std::nullopt);
    EXPECT_EQ(readFile(f.notesFolder() + QStringLiteral("/n.md")), QStringLiteral("secret text"));
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已解除锁定"));

    const std::optional<QString> marker
        = runDialog(h.ops().showEncryptDialog(QStringLiteral("m"), QStringLiteral("M")), QStringLiteral("pw"), true);
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->startsWith(QStringLiteral("加密失败："))) << marker->toStdString();
    EXPECT_EQ(readFile(f.notesFolder() + QStringLiteral("/m.md")), QStringLiteral("---encrypted---\nnot really"));
    // There is no file for this id. The dialog opens all the same, and the empty content is
    // reported once the password has been submitted.
    EXPECT_EQ(
        runDialog(h.ops().showEncryptDialog(QStringLiteral("none"), QStringLiteral("X")), QStringLiteral("pw"), true),
        std::optional<QString>(QStringLiteral("文章内容为空")));
}

TEST(NotesLibraryOperations, LockWhileOpenInTheEditorStaysEncryptedAndIsQueued)
{
    SyncFixture f;
    f.acceptFolders();
    f.acceptPushes(55);
    const QString noteId = QStringLiteral("0b8f6a52-4f7e-4c53-9a43-2f1d0c3b7e11");
    addSyncedNote(f, std::nullopt, noteId, QStringLiteral("open text"));
    OperationsHost h(f.container.get(), f.clock);
    auto* view = new NotesEditorView(f.container.get(), nullptr, &h.host);
    view->setNote(noteId, std::nullopt);
    // The note loads asynchronously, so typing waits until the session has its content.
    ASSERT_TRUE(waitUntil([&] { return !view->session()->isLoading(); }));
    // The page state is told about the open editor, so that an operation started from the page can
    // deal with the note's live session and not only with its file.
    h.state->setEditor(view);
    view->setPreview(false);
    view->insertAtCursor(QStringLiteral("typed "));
    // The typed text has not been saved when the lock begins. The lock must therefore work with
    // the editor's content as well as with what is on disk.
    ASSERT_TRUE(view->session()->isSavePending());
    const QString shown = view->currentContent();

    QCoro::Task<> locking = h.ops().showEncryptDialog(noteId, QStringLiteral("T"));
    NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("pw"));
    dialog->confirmField()->setText(QStringLiteral("pw"));
    dialog->confirmButton()->click();
    await(std::move(locking));
    // The learner is not thrown out: the note stays open in the edit field, with its history, and
    // what is typed next is saved under the lock.
    EXPECT_FALSE(view->session()->isLocked());
    EXPECT_FALSE(view->isPreview());
    EXPECT_FALSE(view->editField()->isReadOnly());
    EXPECT_EQ(view->currentContent(), shown);
    EXPECT_TRUE(view->editField()->canUndo());
    const QString notePath = f.notesFolder() + QStringLiteral("/") + noteId + QStringLiteral(".md");
    // The file's content right after the lock is kept for comparison. A later difference shows
    // that the next save has been written.
    const QString locked = readFile(notePath);
    view->insertAtCursor(QStringLiteral(" more"));
    const QString typed = view->currentContent();
    // Saving is driven by the test clock, so time is moved on for the delayed save to run, and the
    // wait below lets the writing itself finish.
    f.clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([&] { return readFile(notePath) != locked; }));
    f.settle();
    const QString onDisk = readFile(notePath);
    EXPECT_TRUE(NoteCrypto::isEnvelope(onDisk)) << "never written back in clear";
    // Comparing envelopes would say little about the text, so the file is decrypted with the same
    // password. It must hold what the editor showed, with both "typed " and " more" in it.
    EXPECT_EQ(await(f.container->read(noteCryptoProvider)->decrypt(onDisk, QStringLiteral("pw"))), typed);
    // Searches the parts of all pushes received so far, whatever field they were sent in, so that
    // text in an unexpected part is found as well.
    const auto anyPushCarries = [&](const std::string& text) {
        for (const StubRequest& push : f.pushes()) {
            for (const StubPart& part : push.parts) {
                if (part.content.find(text) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return anyPushCarries(NoteCrypto::kMarker.toStdString()); }))
        << "the lock reaches the service";
    // The search for plain text comes after a push with the marker has been seen and the rest has
    // settled. Made earlier, it would pass simply because nothing had been sent yet.
    f.settle();
    EXPECT_FALSE(anyPushCarries("typed")) << "the plain text never reaches the service";
    // A second copy of the note's text is kept in the articles folder as content.md under the
    // note's id. Locking has to replace this copy too, or the text would stay readable beside the
    // locked file.
    const QString copyPath = await(f.container->read(appPathsProvider)->articles()) + QStringLiteral("/") + noteId
        + QStringLiteral("/content.md");
    EXPECT_TRUE(waitUntil([&] { return NoteCrypto::isEnvelope(readFile(copyPath)); })) << "no plain copy stays";

    // Unlocking for good keeps the learner in place as well; the next save is plain.
    QCoro::Task<> unlocking = h.ops().showDecryptDialog(noteId, QStringLiteral("T"));
    NotePasswordDialog* unlock = h.dialog<NotePasswordDialog>();
    ASSERT_NE(unlock, nullptr);
    unlock->field()->setText(QStringLiteral("pw"));
    unlock->confirmButton()->click();
    await(std::move(unlocking));
    EXPECT_FALSE(view->session()->isLocked());
    EXPECT_FALSE(view->isPreview());
    EXPECT_EQ(view->currentContent(), typed);
    // The file is plain as soon as the task ends, without the clock being moved, so unlocking
    // writes it itself and does not leave that to the next delayed save.
    EXPECT_EQ(readFile(notePath), typed);
    view->insertAtCursor(QStringLiteral("!"));
    f.clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(waitUntil([&] { return readFile(notePath) == view->currentContent(); }));
}

TEST(NotesLibraryOperations, FolderDeleteClosesTheOpenNoteUnsavedWhicheverFolderIsSelected)
{
    SyncFixture f;
    f.acceptFolders();
    f.acceptPushes(77);
    const QString noteId = QStringLiteral("7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
    f.stub.onJson("DELETE", "/api/library/" + noteId.toStdString(), envelopeOf(nullptr));
    const qint64 doomed = f.addFolder(QStringLiteral("doomed"));
    const qint64 other = f.addFolder(QStringLiteral("other"));
    addSyncedNote(f, doomed, noteId, QStringLiteral("open text"));
    OperationsHost h(f.container.get(), f.clock);
    auto* view = new NotesEditorView(f.container.get(), nullptr, &h.host);
    h.state->setEditor(view);
    // Another folder is selected while the open note lies in the doomed one. Closing the note must
    // follow from where the note is stored, not from the selected folder.
    h.state->_selectedFolderId = other;
    h.state->onSelectDoc(noteId, 1, QStringLiteral("T"));
    view->setNote(noteId, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !view->session()->isLoading(); }));
    view->setPreview(false);
    view->insertAtCursor(QStringLiteral("typed "));
    // A save is still waiting when the delete begins. If it ran afterwards it would write the file
    // again, so the session has to be closed without saving.
    ASSERT_TRUE(view->session()->isSavePending());

    QCoro::Task<> deleting = h.ops().onDeleteFolder(doomed);
    AlertDialog* dialog = h.dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->button(1)->click();
    await(std::move(deleting));
    EXPECT_FALSE(h.state->_selectedDocId.has_value()) << "the open note closes though its folder is not selected";
    EXPECT_EQ(h.state->_selectedFolderId, other);
    EXPECT_TRUE(view->session()->isClosed());

    // The next keystroke writes nothing back: no file, no row, nothing sent to the service.
    view->editField()->setFocus();
    // A real key event goes to the edit field, which still exists although its session is closed.
    QTest::keyClick(view->editField(), Qt::Key_X);
    f.clock->advance(std::chrono::seconds(10));
    f.settle();
    // The clock is moved on twice: once with the editor alive, for a save delayed by the key
    // press, and once after the editor is destroyed, for anything its destruction might have set
    // off.
    delete view;
    f.clock->advance(std::chrono::seconds(10));
    f.settle();
    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/") + noteId + QStringLiteral(".md")));
    EXPECT_TRUE(await(f.db->select<ArticlesTable>()).empty());
    EXPECT_TRUE(f.pushes().empty()) << "nothing is created again at the service";
}

// One delete and its expected outcome. The flag `gone` stands for the row, the files and the
// selection together, since they must go or stay as one. The message is only the beginning of the
// text shown, because a failure adds its reason. The local case has status 0, as no request is
// expected there.
struct DeleteCase {
    const char* name;
    bool signedIn;
    int serviceStatus;
    bool gone;
    const char* message;
};

TEST(NotesLibraryOperations, NoteDeleteAsksTheServiceFirstAndPurgesAQuickCaptureNote)
{
    // A note delete differs from a folder delete when the service fails: with status 500 nothing
    // local is removed, so the note can be deleted again later. Without an account the service is
    // not asked and the delete is local.
    for (const DeleteCase& c :
        { DeleteCase { "local", false, 0, true, "已删除" }, DeleteCase { "service ok", true, 200, true, "已删除" },
            DeleteCase { "service down", true, 500, false, "删除失败：" } }) {
        SyncFixture f(c.signedIn ? signedInSession() : SessionSnapshot::local());
        const QString noteId = QStringLiteral("5d2e4a4c-1b7f-4f52-8c1e-6a0f3f2b9d10");
        f.stub.onJson("DELETE", "/api/library/" + noteId.toStdString(), envelopeOf(nullptr), c.serviceStatus);
        f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("SHOOT_NOTE") },
            { .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
                .syncId = std::optional<QString>(noteId) }));
        f.writeNoteFile(noteId, QStringLiteral("photo log"));
        f.writeAttachmentFile(noteId, QStringLiteral("shoot_1.jpg"), "jpg");
        // A quick capture note has a further file outside the notes folder:
        // images/shoot/<id>.json. It is created here so that its removal can be checked.
        const QString shootFolder = await(f.container->read(appPathsProvider)->images()) + QStringLiteral("/shoot");
        QDir().mkpath(shootFolder);
        QFile meta(shootFolder + QStringLiteral("/") + noteId + QStringLiteral(".json"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write("{}");
        // The file is closed before the delete runs, since some platforms do not remove a file
        // that is still open.
        meta.close();
        OperationsHost h(f.container.get(), f.clock);
        h.state->onSelectDoc(noteId, 1, QStringLiteral("log"));

        QCoro::Task<> deleting = h.ops().onDeleteDoc(noteId);
        AlertDialog* dialog = h.dialog<AlertDialog>();
        ASSERT_NE(dialog, nullptr) << c.name;
        dialog->button(1)->click();
        await(std::move(deleting));

        // Comparing "does not exist" with `gone` covers both outcomes in one check: the file must
        // be missing in the first two cases and still be there when the service is down.
        EXPECT_EQ(!QFile::exists(f.notesFolder() + QStringLiteral("/") + noteId + QStringLiteral(".md")), c.gone)
            << c.name;
        EXPECT_EQ(await(f.db->select<ArticlesTable>()).empty(), c.gone) << c.name;
        EXPECT_EQ(!meta.exists(), c.gone) << c.name << ": the capture files go with the note";
        EXPECT_EQ(!QDir(f.notesFolder() + QStringLiteral("/attachments/") + noteId).exists(), c.gone) << c.name;
        EXPECT_EQ(!h.state->_selectedDocId.has_value(), c.gone) << c.name;
        // The number of requests is exact: one for a signed-in learner, even when the service
        // answers 500, so a failed delete is not repeated here, and none for the local learner.
        EXPECT_EQ(f.stub.requestsTo("/api/library/" + noteId.toStdString()).size(), c.signedIn ? 1u : 0u) << c.name;
        EXPECT_TRUE(h.overlays->currentSnackBarText().startsWith(QString::fromUtf8(c.message)))
            << c.name << ": " << h.overlays->currentSnackBarText().toStdString();
        f.clock->advance(std::chrono::milliseconds(3999));
        EXPECT_TRUE(h.overlays->currentSnackBarText().startsWith(QString::fromUtf8(c.message)))
            << c.name << ": a message of the standard duration";
    }
}

TEST(NotesLibraryOperations, PhoneDeleteAsksTwiceAndReturnsToTheListEitherWay)
{
    SyncFixture f(SessionSnapshot::local());
    const qint64 row = f.addNote(QStringLiteral("n1"), std::nullopt, QStringLiteral("phone note"));
    f.writeNoteFile(QStringLiteral("n1"), QStringLiteral("text"));
    OperationsHost h(f.container.get(), f.clock);
    h.host.resize(390, 844);
    h.overlays->resize(h.host.size());
    // Both questions are alerts, so waiting for the type alone could return the first one while it
    // is closing. The second is recognised by its text, and the cast before it makes sure that
    // there is a dialog to read.
    const auto secondAsked = [&] {
        return waitUntil([&] {
            return qobject_cast<AlertDialog*>(h.overlays->topModalContent())
                && h.alertText().contains(QStringLiteral("确定要删除该文档吗？此操作无法撤销。"));
        });
    };
    // The refused pass comes first because it leaves the note in place for the confirmed one. The
    // selection and the reader view are set again each time, since the operation returns to the
    // list.
    for (const bool confirmSecond : { false, true }) {
        h.state->onSelectDoc(QStringLiteral("n1"), row, QStringLiteral("phone note"));
        h.state->_mobileView = NotesLibraryPageState::MobileView::Reader;
        QCoro::Task<> deleting = h.ops().onDeleteMobileDoc();
        AlertDialog* first = h.dialog<AlertDialog>();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(h.alertText().contains(QStringLiteral("删除笔记|确定要删除这篇笔记吗？")))
            << h.alertText().toStdString();
        shoot(h, QStringLiteral("phone_delete_first.png"));
        first->button(1)->click();
        ASSERT_TRUE(secondAsked()) << "the note delete asks its own confirmation";
        shoot(h, QStringLiteral("phone_delete_second.png"));
        qobject_cast<AlertDialog*>(h.overlays->topModalContent())->button(confirmSecond ? 1 : 0)->click();
        await(std::move(deleting));
        EXPECT_EQ(h.state->_mobileView, NotesLibraryPageState::MobileView::Notes) << confirmSecond;
        EXPECT_EQ(QFile::exists(f.notesFolder() + QStringLiteral("/n1.md")), !confirmSecond) << confirmSecond;
        EXPECT_EQ(await(f.db->select<ArticlesTable>()).empty(), confirmSecond) << confirmSecond;
    }
}

TEST(NotesLibraryOperations, MoveQueuesTheTargetFoldersBeforeTheNote)
{
    SyncFixture f;
    f.acceptFolders();
    f.acceptPushes(9);
    const qint64 outer = f.addFolder(QStringLiteral("outer"));
    const qint64 inner = f.addFolder(QStringLiteral("inner"), outer);
    const qint64 row = f.addNote(QStringLiteral("plain-name"), std::nullopt);
    OperationsHost h(f.container.get(), f.clock);
    // The note lies in no folder and is moved two levels deep. Its target and the folder around
    // the target are then queued too, not just the note.
    await(h.ops().onMoveDoc(QStringLiteral("plain-name"), inner));
    f.settle();
    const Article moved = f.article(row);
    EXPECT_EQ(moved.folderId, std::optional<qint64>(inner));
    EXPECT_EQ(moved.fileName, std::optional<QString>(QStringLiteral("plain-name.md")));
    ASSERT_TRUE(moved.syncId.has_value()) << "a sync identity of its own";
    EXPECT_NE(*moved.syncId, QStringLiteral("plain-name"));
    // The expected order is outer, inner, then the note. Worked through in this order, the queue
    // brings a folder to the service before anything that is placed in it.
    std::vector<QString> order;
    for (const SyncQueueData& task : f.tasks()) {
        order.push_back(task.resourceType);
    }
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("移动成功"));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], QStringLiteral("folder"));
    EXPECT_EQ(f.tasks()[0].resourceUuid, f.folder(outer).syncId.value_or(QString())) << "outermost first";
    EXPECT_EQ(order[2], QStringLiteral("article"));
}

QCoro::Task<> lockDialogWork(Completion<> finish, std::shared_ptr<int> calls)
{
    ++*calls;
    co_await finish;
}

TEST(NotesLibraryOperations, PasswordDialogIsBusyWhileItsWorkRunsAndKeepsItsError)
{
    NotesFixture f;
    OperationsHost h(f.container.get(), f.clock);
    auto calls = std::make_shared<int>(0);
    // The test ends the work itself through this object, which keeps the dialog in its busy state
    // for as long as the checks need.
    Completion<> finish;
    QCoro::Task<bool> running = NotePasswordDialog::run(*h.overlays,
        { .title = QStringLiteral("设置加密密码"),
            .message = QStringLiteral("为 \"笔记\" 设置加密密码："),
            .confirmLabel = QStringLiteral("加密"),
            .requireConfirm = true,
            .onSubmit = [finish, calls](QString) { return lockDialogWork(finish, calls); } });
    NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    shoot(h, QStringLiteral("password_dialog_idle.png"));
    // The entries "pw" and "px" differ, so the dialog refuses them on its own and the work is not
    // started: the count stays at 0.
    dialog->field()->setText(QStringLiteral("pw"));
    dialog->confirmField()->setText(QStringLiteral("px"));
    dialog->confirmButton()->click();
    shoot(h, QStringLiteral("password_dialog_mismatch.png"));
    EXPECT_EQ(*calls, 0);
    dialog->confirmField()->setText(QStringLiteral("pw"));
    dialog->confirmButton()->click();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->field()->isEnabled());
    EXPECT_FALSE(dialog->confirmField()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    shoot(h, QStringLiteral("password_dialog_busy.png"));
    // The signal is raised by hand because a disabled field takes no key presses. It shows that
    // the dialog itself ignores a second submission and does not rely on the field being disabled.
    emit dialog->field()->returnPressed();
    EXPECT_EQ(*calls, 1) << "Enter does not submit twice";
    // The work fails after the dialog has become busy. The dialog must catch the failure, show its
    // text as it stands and accept input again, with the task still running.
    finish.fail(std::make_exception_ptr(StateError(QStringLiteral("文章内容为空"))));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->error(), std::optional<QString>(QStringLiteral("文章内容为空")));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("pw")) << "the entries stay";
    shoot(h, QStringLiteral("password_dialog_error.png"));
    dialog->cancelButton()->click();
    // Cancelling after a failed attempt ends the task with false, so the caller can tell it from a
    // completed one.
    EXPECT_FALSE(await(std::move(running)));
}

} // namespace

TEST(NotesLibraryOperations, RenameFolderWritesTheTrimmedNameAndRaisesTheVersion)
{
    NotesFixture f;
    const qint64 folder = f.addFolder(QStringLiteral("Old name"));
    OperationsHost h(f.container.get(), f.clock);
    // The prefilled text is checked against "Old name" at each call, so the lambda fits only until
    // a rename has succeeded. The successful one is therefore the last.
    const auto rename = [&](const QString& name) {
        QCoro::Task<> renaming = h.ops().renameFolder(folder);
        NotesFieldsDialog* dialog = h.dialog<NotesFieldsDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field(0)->text(), QStringLiteral("Old name")) << "prefilled with the current name";
        dialog->field(0)->setText(name);
        dialog->confirmButton()->click();
        await(std::move(renaming));
    };
    const auto row = [&] { return *await(f.db->selectFirst<FoldersTable>({ .where = FoldersTable::id == folder })); };

    // Three spaces are trimmed to an empty name, which is refused without a write: the version
    // stays at 1. The next name, "  New name ", is stored as "New name" and raises it to 2.
    rename(QStringLiteral("   "));
    EXPECT_EQ(row().name, QStringLiteral("Old name")) << "a blank name changes nothing";
    EXPECT_EQ(row().version, 1);
    rename(QStringLiteral("  New name "));
    EXPECT_EQ(row().name, QStringLiteral("New name"));
    EXPECT_EQ(row().version, 2);
}

TEST(NotesLibraryOperations, BookDeleteRemovesItsChaptersAndKeepsTheBooksOwnFile)
{
    NotesFixture f;
    // The row id of the book ties the chapters to it: they carry it as their sourceBookId, and the
    // delete finds them through it.
    const qint64 book = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .title = std::optional<QString>(QStringLiteral("A Book")),
            .fileName = std::optional<QString>(QStringLiteral("book.md")) }));
    f.writeNoteFile(QStringLiteral("book"), QStringLiteral("the book's own note"));
    for (const char* chapter : { "ch1", "ch2" }) {
        const QString id = QString::fromLatin1(chapter);
        f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .sourceBookId = std::optional<qint64>(book) }));
        f.writeNoteFile(id, QStringLiteral("chapter"));
    }
    // This note names no book, so it must survive. It shows that the delete is limited to the book
    // and its chapters.
    const qint64 other = f.addArticle(ArticlesCompanion::insert(
        { .sourceType = QStringLiteral("NOTE") }, { .fileName = std::optional<QString>(QStringLiteral("other.md")) }));
    OperationsHost h(f.container.get(), f.clock);
    // The book is marked as expanded first, so that the last check can show its id being dropped
    // from the set along with the row.
    h.state->update([&] { h.state->_expandedBookIds.insert(book); });

    QCoro::Task<> deleting = h.ops().onDeleteBook(book, QStringLiteral("A Book"));
    AlertDialog* dialog = h.dialog<AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    // The number in the question counts the chapters alone, 2, and not the book itself.
    EXPECT_TRUE(h.alertText().contains(QStringLiteral("确定要删除「A Book」及其 2 个章节吗？此操作无法撤销。")))
        << h.alertText().toStdString();
    dialog->button(1)->click();
    await(std::move(deleting));

    const std::vector<Article> rows = await(f.db->select<ArticlesTable>());
    // Of the four rows the book and two chapters go and one stays. The files are treated
    // differently from the rows: the chapters' files are removed, while book.md stays although its
    // row is gone.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().id, other);
    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/ch1.md")));
    EXPECT_FALSE(QFile::exists(f.notesFolder() + QStringLiteral("/ch2.md")));
    EXPECT_TRUE(QFile::exists(f.notesFolder() + QStringLiteral("/book.md")));
    EXPECT_FALSE(h.state->_expandedBookIds.contains(book));
}
