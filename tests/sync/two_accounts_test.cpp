// What one account does here to another's folders and notes while the session passes between
// Anna, Ben and nobody, and the deletes of a pulled note under the key its service knows: each change
// goes out for the account whose folder or note it is, with that account's token only; a queued
// change that names no account stays with the local learner.
#include "sync/account_switch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrine::test {

namespace {

using namespace std::chrono_literals;

// What one account does here to another's folders and notes: Ben, signed in, or nobody, works on
// Anna's folder "Journal" (300) and her note in it, beside Ben's own folder "Ben notes" (400). Each
// change goes out for the account whose folder or note it is, with its token only, never for the
// one who made it; a delete that cannot go out at once waits for Anna and keeps the note from
// coming back with her next pull.
enum class CrossAction {
    renameFolder,
    reorderFolders,
    moveNoteIntoBensFolder,
    deleteFolder,
    deleteNote,
};

struct CrossCase {
    const char* name;
    CrossAction action;
    // Ben holds the session while the operation begins; otherwise nobody does.
    bool benSignedIn;
    // Anna signs in while the operation waits for the note's file (its lane is held).
    bool annaSignsInMeanwhile;
    // What goes out for Anna, with her token, by the end of her next run (method, path).
    std::vector<std::pair<std::string, std::string>> annas;
    // Her note was deleted here: her next pull does not bring it back.
    bool noteDeleted;
};

std::ostream& operator<<(std::ostream& out, const CrossCase& c)
{
    return out << c.name;
}

class CrossAccountTest : public AccountSwitchTest, public ::testing::WithParamInterface<CrossCase> {
protected:
    // Whether the request names, or carries, any of `marks`.
    static bool namesAnyOf(const StubRequest& request, std::initializer_list<const char*> marks)
    {
        return std::any_of(marks.begin(), marks.end(), [&request](const char* mark) {
            const std::string text(mark);
            return request.target.find(text) != std::string::npos || carries(request, text);
        });
    }
    static bool namesAnnas(const StubRequest& request)
    {
        return namesAnyOf(request, { "anna", "Anna", "Journal", "/300", "=300", "/900", "=900" });
    }
    static bool namesBens(const StubRequest& request)
    {
        return namesAnyOf(request, { "ben-", "Ben notes", "BEN", "/400", "=400", "/901", "=901" });
    }
};

TEST_P(CrossAccountTest, AChangeGoesOutForTheAccountWhoseFolderOrNoteItIs)
{
    const CrossCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    acceptFolderCreations(stub, folderIds);
    for (const char* folder : { "/api/folders/300", "/api/folders/400" }) {
        stub.on("PUT", folder, [](const StubRequest& request) {
            return StubResponse::json(envelopeOf(Json { { "id", request.path == "/api/folders/300" ? 300 : 400 },
                { "name", request.json().value("name", "") } }));
        });
    }
    stub.onJson("DELETE", "/api/folders/300", envelopeOf(nullptr));
    seedAnnasNote();
    const qint64 bensFolder = await(db()->insert(FoldersCompanion::insert({ .name = QStringLiteral("Ben notes") },
        { .userId = optionalText("22"),
            .remoteId = std::optional<qint64>(kBensHoldings.folderId),
            .isLocalOnly = false,
            .syncId = optionalText(kBensHoldings.folderSyncId) })));
    const QString annasNote = QString::fromUtf8(kAnnasHoldings.noteKey);
    endTheSession();
    if (c.benSignedIn) {
        signIn(kBen);
    }
    const size_t mark = stub.requests().size();

    LibraryScreen screen(container.get(), clock);
    std::optional<KeyedAsyncLock::Guard> lane;
    if (c.annaSignsInMeanwhile) {
        lane.emplace(holdLane(annasNote));
    }
    std::optional<QCoro::Task<>> running;
    switch (c.action) {
    case CrossAction::renameFolder: {
        running.emplace(screen.state->operations()->renameFolder(journal));
        NotesFieldsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (dialog = qobject_cast<NotesFieldsDialog*>(screen.overlays->topModalContent())) != nullptr;
        }));
        dialog->field(0)->setText(QStringLiteral("Anna's journal"));
        dialog->confirmButton()->click();
        break;
    }
    case CrossAction::reorderFolders:
        running.emplace(screen.state->operations()->onReorderFolder(journal, bensFolder));
        break;
    case CrossAction::moveNoteIntoBensFolder:
        running.emplace(screen.state->operations()->onMoveDoc(annasNote, bensFolder));
        break;
    case CrossAction::deleteFolder:
        running.emplace(screen.state->operations()->onDeleteFolder(journal));
        screen.confirm();
        break;
    case CrossAction::deleteNote:
        running.emplace(screen.state->operations()->onDeleteDoc(annasNote));
        screen.confirm();
        break;
    }
    if (c.annaSignsInMeanwhile) {
        ASSERT_TRUE(laneWaiters(annasNote, 1)) << "the operation waits for the note's file";
        signIn(kAnna);
        lane.reset();
    }
    await(std::move(*running));
    settle();
    if (c.benSignedIn) {
        flush();
    }
    for (const StubRequest& request : requestsSince(mark)) {
        if (request.path.rfind("/api/auth/", 0) != 0 && request.header("satoken") != kAnna.token) {
            EXPECT_FALSE(namesAnnas(request))
                << "Anna's went out for another: " << request.method << " " << request.target;
        }
    }

    // Anna's next run sends hers, with her token, and nothing of Ben's.
    if (signedInAccount() != kAnna.id) {
        signIn(kAnna);
    }
    flush();
    std::vector<std::pair<std::string, std::string>> annas;
    for (const StubRequest& request : requestsSince(mark)) {
        if (request.header("satoken") == kAnna.token) {
            annas.emplace_back(request.method, request.path);
            EXPECT_FALSE(namesBens(request)) << "Ben's went out for Anna: " << request.method << " " << request.target;
        }
    }
    for (const auto& expected : c.annas) {
        EXPECT_NE(std::find(annas.begin(), annas.end(), expected), annas.end())
            << expected.first << " " << expected.second << " did not go out for Anna";
    }
    EXPECT_EQ(await(selectSingle<FoldersTable>(*db(), { .where = FoldersTable::id == bensFolder }))->remoteId,
        std::optional<qint64>(kBensHoldings.folderId))
        << "Ben's folder stays bound to his service";
    if (c.noteDeleted) {
        ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
        EXPECT_FALSE(liveNote(annasNote).has_value()) << "her pull brought the note back";
        EXPECT_TRUE(noteText(annasNote).isEmpty());
    }
}

const std::pair<std::string, std::string> kAnnasFolderUpdate { "PUT", "/api/folders/300" };
const std::pair<std::string, std::string> kAnnasFolderDelete { "DELETE", "/api/folders/300" };
const std::pair<std::string, std::string> kAnnasNoteDelete { "DELETE", "/api/library/anna-note" };
const std::pair<std::string, std::string> kAnnasNotePush { "POST", "/api/api/article/sync-push" };

INSTANTIATE_TEST_SUITE_P(OperationsOnAnnas, CrossAccountTest,
    ::testing::Values(
        CrossCase { "Ben_renames_her_folder", CrossAction::renameFolder, true, false, { kAnnasFolderUpdate }, false },
        CrossCase {
            "nobody_renames_her_folder", CrossAction::renameFolder, false, false, { kAnnasFolderUpdate }, false },
        CrossCase { "Ben_reorders_her_folder_and_his", CrossAction::reorderFolders, true, false, { kAnnasFolderUpdate },
            false },
        CrossCase { "Ben_moves_her_note_into_his_folder", CrossAction::moveNoteIntoBensFolder, true, false,
            { kAnnasNotePush }, false },
        CrossCase { "Ben_deletes_her_folder", CrossAction::deleteFolder, true, false,
            { kAnnasFolderDelete, kAnnasNoteDelete }, true },
        CrossCase { "nobody_deletes_her_folder", CrossAction::deleteFolder, false, false,
            { kAnnasFolderDelete, kAnnasNoteDelete }, true },
        CrossCase { "nobody_deletes_her_folder_she_signs_in_meanwhile", CrossAction::deleteFolder, false, true,
            { kAnnasFolderDelete, kAnnasNoteDelete }, true },
        CrossCase { "nobody_deletes_her_note_she_signs_in_meanwhile", CrossAction::deleteNote, false, true,
            { kAnnasNoteDelete }, true }),
    [](const ::testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

// Anna's service lists one note under a key that a file name cannot hold ("2024:diary", stored
// as "2024_diary.md") in folder "Journal" (300), and stops listing it once a delete reaches it under
// that key.
const std::string kDiaryKey = "2024:diary";

void serveAPulledDiary(ServiceStub& stub)
{
    auto listed = std::make_shared<std::atomic<bool>>(true);
    stub.onJson("GET", "/api/folders",
        envelopeOf(Json::array({ { { "id", 300 }, { "name", "Journal" }, { "syncId", "anna-folder" } } })));
    stub.on("GET", "/api/library", [listed](const StubRequest&) {
        return StubResponse::json(envelopeOf(*listed
                ? Json::array({ { { "id", "i" }, { "syncId", kDiaryKey }, { "articleId", 900 }, { "name", "Diary" } } })
                : Json::array()));
    });
    stub.onJson("GET", "/api/user-book-read-record/list", envelopeOf(Json::array()));
    stub.on("GET", "/api/api/article/" + kDiaryKey + "/content.md",
        [](const StubRequest&) { return StubResponse::text("dear diary"); });
    stub.on("DELETE", "/api/library/" + kDiaryKey, [listed](const StubRequest&) {
        *listed = false;
        return StubResponse::json(envelopeOf(nullptr));
    });
}

TEST_F(AccountSwitchTest, ASignedOutDeleteOfAPulledNoteGoesUnderItsServiceKey)
{
    const std::string key = kDiaryKey;
    serveAPulledDiary(stub);
    signIn(kAnna);
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    ASSERT_EQ(noteText(QStringLiteral("2024_diary")), QStringLiteral("dear diary"));

    endTheSession();
    LibraryScreen screen(container.get(), clock);
    QCoro::Task<> deleting = screen.state->operations()->onDeleteDoc(QStringLiteral("2024_diary"));
    screen.confirm();
    await(std::move(deleting));

    signIn(kAnna);
    flush();
    const std::vector<StubRequest> deletes = stub.requestsTo("/api/library/" + key);
    ASSERT_EQ(deletes.size(), 1u) << "the delete goes under the key the service knows";
    EXPECT_EQ(deletes.front().header("satoken"), kAnna.token);
    EXPECT_TRUE(stub.requestsTo("/api/library/2024_diary").empty());

    // A week later the sent delete is cleaned up; the next pull still does not bring the note back.
    clock->advance(std::chrono::hours(24 * 8));
    flush();
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    EXPECT_TRUE(
        await(db()->select<ArticlesTable>({ .where = ArticlesTable::syncId == QString::fromStdString(key) })).empty());
    EXPECT_TRUE(noteText(QStringLiteral("2024_diary")).isEmpty());
}

// Signed in, the note's own delete and its folder's delete go out under the key the service knows
// too: sent under the file name's safe form, the service has no such note, the note delete fails
// and the folder delete leaves the note at the service, which the next pull brings back.
class SignedInDeleteTest : public AccountSwitchTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(SignedInDeleteTest, APulledNoteGoesUnderItsServiceKey)
{
    const std::string key = kDiaryKey;
    serveAPulledDiary(stub);
    stub.on("DELETE", "/api/folders/300", [](const StubRequest&) { return StubResponse::json(envelopeOf(nullptr)); });
    signIn(kAnna);
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    ASSERT_EQ(noteText(QStringLiteral("2024_diary")), QStringLiteral("dear diary"));

    LibraryScreen screen(container.get(), clock);
    if (QString::fromUtf8(GetParam()) == QStringLiteral("note")) {
        QCoro::Task<> deleting = screen.state->operations()->onDeleteDoc(QStringLiteral("2024_diary"));
        screen.confirm();
        await(std::move(deleting));
    } else {
        const std::vector<Folder> journal
            = await(db()->select<FoldersTable>({ .where = FoldersTable::remoteId == qint64(300) }));
        ASSERT_EQ(journal.size(), 1u);
        QCoro::Task<> deleting = screen.state->operations()->onDeleteFolder(journal.front().id);
        screen.confirm();
        await(std::move(deleting));
    }
    flush();

    const std::vector<StubRequest> deletes = stub.requestsTo("/api/library/" + key);
    ASSERT_EQ(deletes.size(), 1u) << "the delete goes under the key the service knows";
    EXPECT_EQ(deletes.front().header("satoken"), kAnna.token);
    EXPECT_TRUE(stub.requestsTo("/api/library/2024_diary").empty());
    EXPECT_TRUE(noteText(QStringLiteral("2024_diary")).isEmpty());

    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    EXPECT_TRUE(noteText(QStringLiteral("2024_diary")).isEmpty()) << "the pull does not bring the note back";
}

INSTANTIATE_TEST_SUITE_P(Deletes, SignedInDeleteTest, ::testing::Values("note", "folder"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A queued change of the local learner's note, which names no account: in a file written before
// queued changes named their account, opened while no session is kept; in one that upgrade step 24
// left it in, without an owner; and in a file of the current version that holds one (a run meets
// it).
class OlderFileAccountTest : public AccountSwitchTest, public ::testing::WithParamInterface<const char*> {
protected:
    void seedFiles() override
    {
        const QString file = QString::fromUtf8(GetParam());
        const QString queue = file == QStringLiteral("version 23")
            ? legacySchema(23)
                + QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type) VALUES "
                                 "('article', 'learner-note', 'update');")
            : legacySchema(file == QStringLiteral("step 24 left it") ? 24 : AppDatabase::schemaVersion)
                + QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type, owner_id) VALUES "
                                 "('article', 'learner-note', 'update', NULL);");
        const RawFile raw(storage.documents() + QStringLiteral("/kestrine/db/vellumix.sqlite"));
        raw.exec(queue
            + QStringLiteral("INSERT INTO articles (user_id, title, source_type, file_name, sync_id) VALUES "
                             "('-1', 'Learner note', 'NOTE', 'learner-note.md', 'learner-note');"));
    }
};

TEST_P(OlderFileAccountTest, AChangeThatNamesNoAccountStaysHereAndNeverWaits)
{
    signIn(kAnna);
    acceptFolderCreations(stub, folderIds);
    acceptArticlePushes(stub);
    const SyncFlushResult result = flush();
    EXPECT_TRUE(result.allDone()) << "nothing is left that a run would send";
    EXPECT_TRUE(pushedSyncIds(stub.requests()).empty()) << "the local learner's change goes out for nobody";
    EXPECT_FALSE(noteTask(QStringLiteral("learner-note"))) << "the change leaves the queue";
    EXPECT_EQ(pendingCount(), 0) << "the sync centre shows nothing waiting";
    EXPECT_TRUE(liveNote(QStringLiteral("learner-note"))) << "the note itself stays";
}

INSTANTIATE_TEST_SUITE_P(OlderFiles, OlderFileAccountTest,
    ::testing::Values("version 23", "step 24 left it", "a run meets it"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return QString::fromUtf8(info.param).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

} // namespace

} // namespace kestrine::test
