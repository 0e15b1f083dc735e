// Sync work keeps to the account it began for when the session passes from Anna to Ben while the
// work waits: a pull, a run of the queue, a note's push after a save and after leaving the note,
// uploads of attachments and images (also to a note of an older file, whose row names no account),
// the binding of a note's folder, the deletes (rows of the switch runner), and the side lists of an
// open note (what one account does to another's: two_accounts_test.cpp). The service stub
// answers every request by the token it carries, and each thing it holds for an account bears that
// account's mark, so whatever of one account went out or landed for the other shows.
#include "sync/account_switch_runner.h"

#include "features/notes/presentation/column/notes_attachments_dialog.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kestrine::test {

namespace switch_sync {

using namespace std::chrono_literals;

constexpr const char* kAnnasNote = "anna-note";

void serve(SwitchRun& run)
{
    serveBothAccounts(run.stub);
    acceptFolderCreations(run.stub, run.folderIds);
}

// Anna's note, seeded for every row but the pull (of an older file when `olderFile`: its row names
// no account).
void seed(SwitchRun& run, bool olderFile)
{
    run.seedAnnasNote(!olderFile);
}

std::vector<qint64> serviceAttachmentIds(SwitchRun& run)
{
    std::vector<qint64> ids;
    for (const Attachment& row : await(run.db()->select<AttachmentsTable>())) {
        if (row.serverAttachmentId) {
            ids.push_back(*row.serverAttachmentId);
        }
    }
    return ids;
}

QCoro::Task<> pull(ProviderContainer* scope)
{
    co_await syncRemoteToLocal(*scope);
}

QCoro::Task<> runTheQueue(ProviderContainer* scope)
{
    co_await flushPendingSyncs(*scope);
}

// The ids her service gave to uploads are not stored once her session ended.
void expectNoServiceIds(SwitchRun& run)
{
    run.expect = [&run] {
        EXPECT_EQ(serviceAttachmentIds(run), std::vector<qint64>())
            << "the ids her service gave were stored after her session ended";
    };
}

// Where the note's push waits: its save in the note's lane, the push's delay, or its request.
enum class PushWait { lane, deadline, request };

void startNotePush(SwitchRun& run, PushWait wait, bool leaving)
{
    seed(run, false);
    auto* editor = run.keep(std::make_unique<NoteEditorSession>(run.container.get()));
    const QString note = QString::fromUtf8(kAnnasNote);
    editor->open(note, run.journal, test::learnerKeyOf(*run.container));
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoading(); }));
    if (wait == PushWait::lane) {
        run.laneKey = note;
        run.lane.emplace(run.holdLane(note));
    }
    ASSERT_TRUE(editor->edit(QStringLiteral("anna typed")));
    if (leaving) {
        editor->open(QStringLiteral("other"), run.journal, test::learnerKeyOf(*run.container));
    } else {
        run.clock->advance(800ms);
        if (wait != PushWait::lane) {
            ASSERT_TRUE(waitUntil([&] { return run.noteText(note) == QStringLiteral("anna typed"); }));
            ASSERT_TRUE(waitUntil([&] { return editor->isPushPending(); }));
        }
        if (wait == PushWait::request) {
            run.clock->advance(NoteEditorSession::kPushDelay);
        }
    }
    run.answer = [&run, editor, wait, leaving, note] {
        if (wait == PushWait::lane) {
            ASSERT_TRUE(waitUntil([&] { return run.noteText(note) == QStringLiteral("anna typed"); }));
            if (!leaving) {
                ASSERT_TRUE(waitUntil([&] { return editor->isPushPending(); }));
            }
        }
        if (wait != PushWait::request) {
            run.clock->advance(NoteEditorSession::kPushDelay);
        }
    };
    run.expect = [&run, note] {
        ASSERT_TRUE(waitUntil([&] { return run.noteTask(note).has_value(); })) << "the note's change is queued";
        EXPECT_EQ(run.noteTask(note)->ownerId, kAnna.id);
    };
}

// The attachments dialog uploads `files` files of Anna's; with `dialogOpen` Ben answers the dialog
// she opened.
void startAttachmentUpload(SwitchRun& run, bool olderFile, int files, bool dialogOpen)
{
    seed(run, olderFile);
    auto* screen = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    screen->open(QString::fromUtf8(kAnnasNote), run.note);
    screen->column->showAttachmentDialog();
    auto* dialog = qobject_cast<NotesAttachmentsDialog*>(screen->overlays->topModalContent());
    ASSERT_NE(dialog, nullptr);
    const QString folder = run.storage.temporary() + QStringLiteral("/picked");
    QDir().mkpath(folder);
    QStringList paths;
    for (int index = 0; index < files; ++index) {
        QFile file(folder + QStringLiteral("/file-%1.txt").arg(index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("anna file");
        paths << file.fileName();
    }
    dialog->addFiles(paths);
    if (dialogOpen) {
        // Anna opened it; Ben answers it.
        run.answer = [&run, dialog] { run.running.emplace(dialog->attach()); };
    } else {
        run.running.emplace(dialog->attach());
    }
    expectNoServiceIds(run);
}

void startImageUpload(SwitchRun& run, bool olderFile, bool dialogOpen)
{
    seed(run, olderFile);
    auto* screen = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    screen->open(QString::fromUtf8(kAnnasNote), run.note);
    const QString path = run.storage.temporary() + QStringLiteral("/anna-photo.png");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "PNG"));
    run.files->next = { path };
    run.files->holding = dialogOpen;
    run.running.emplace(screen->column->pickAndInsertImage());
    if (dialogOpen) {
        ASSERT_TRUE(waitUntil([&] { return run.files->waiting == 1; })) << "the file dialog is open";
        run.answer = [&run] { run.files->release(); };
    }
    expectNoServiceIds(run);
}

SwitchRow row(
    const char* name, SwitchHold hold, const char* method, const char* path, std::function<void(SwitchRun&)> start)
{
    return SwitchRow {
        .name = name, .hold = hold, .method = method, .path = path, .serve = serve, .start = std::move(start)
    };
}

SwitchRow pullRow(const char* name, const char* path)
{
    return row(
        name, SwitchHold::request, "GET", path, [](SwitchRun& run) { run.running.emplace(pull(run.container.get())); });
}

SwitchRow flushRow(const char* name, const char* method, const char* path)
{
    return row(name, SwitchHold::request, method, path, [](SwitchRun& run) {
        seed(run, false);
        await(enqueueArticleChange(
            *run.container, run.note, QStringLiteral("update"), test::learnerGuardOf(*run.container)));
        run.running.emplace(runTheQueue(run.container.get()));
    });
}

SwitchRow deleteRow(const char* name, std::function<QCoro::Task<>(SwitchRun&, LibraryScreen&)> deleting)
{
    return row(name, SwitchHold::request, "DELETE", "/api/library/anna-note", [deleting](SwitchRun& run) {
        seed(run, false);
        auto* screen = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
        run.running.emplace(deleting(run, *screen));
        screen->confirm();
    });
}

} // namespace switch_sync

std::vector<SwitchRow> syncSwitchRows()
{
    using namespace switch_sync;
    constexpr const char* kUpload = "/api/articles/900/attachments";
    return {
        pullRow("sync_pull_folders", "/api/folders"),
        pullRow("sync_pull_library", "/api/library"),
        pullRow("sync_pull_text", "/api/api/article/anna-note/content.md"),
        pullRow("sync_pull_annotations", "/api/annotations/article/900"),
        pullRow("sync_pull_vocabulary", "/api/vocabulary/article/900"),
        pullRow("sync_pull_sentences", "/api/sentences"),
        pullRow("sync_pull_attachments", "/api/articles/900/attachments"),
        pullRow("sync_pull_attachment_file", "/api/articles/900/attachments/1/download"),
        flushRow("sync_flush_folder", "POST", "/api/folders"),
        flushRow("sync_flush_push", "POST", "/api/api/article/sync-push"),
        flushRow("sync_flush_attachment", "POST", kUpload),
        row("sync_push_save_in_the_gate", SwitchHold::noteLane, "", "",
            [](SwitchRun& run) { startNotePush(run, PushWait::lane, false); }),
        row("sync_push_deadline", SwitchHold::none, "", "",
            [](SwitchRun& run) { startNotePush(run, PushWait::deadline, false); }),
        row("sync_push_request", SwitchHold::request, "POST", "/api/api/article/sync-push",
            [](SwitchRun& run) { startNotePush(run, PushWait::request, false); }),
        row("sync_leaving_save_in_the_gate", SwitchHold::noteLane, "", "",
            [](SwitchRun& run) { startNotePush(run, PushWait::lane, true); }),
        row("sync_attachment_upload", SwitchHold::request, "POST", kUpload,
            [](SwitchRun& run) { startAttachmentUpload(run, false, 2, false); }),
        row("sync_image_upload", SwitchHold::request, "POST", kUpload,
            [](SwitchRun& run) { startImageUpload(run, false, false); }),
        row("sync_attachment_upload_last", SwitchHold::request, "POST", kUpload,
            [](SwitchRun& run) { startAttachmentUpload(run, false, 1, false); }),
        row("sync_attachment_upload_older_file", SwitchHold::request, "POST", kUpload,
            [](SwitchRun& run) { startAttachmentUpload(run, true, 1, false); }),
        row("sync_attachment_dialog_older_file", SwitchHold::none, "", "",
            [](SwitchRun& run) { startAttachmentUpload(run, true, 2, true); }),
        row("sync_image_upload_older_file", SwitchHold::request, "POST", kUpload,
            [](SwitchRun& run) { startImageUpload(run, true, false); }),
        row("sync_image_dialog_older_file", SwitchHold::none, "", "",
            [](SwitchRun& run) { startImageUpload(run, true, true); }),
        row("sync_folder_binding", SwitchHold::request, "POST", "/api/folders",
            [](SwitchRun& run) {
                seed(run, false);
                const qint64 unbound = await(run.db()->insert(FoldersCompanion::insert(
                    { .name = QStringLiteral("Anna drafts") }, { .userId = optionalText("11") })));
                run.running.emplace(
                    ensureAncestorFoldersBound(*run.container, unbound, test::learnerGuardOf(*run.container)));
            }),
        row("sync_signed_out_delete", SwitchHold::request, "DELETE", "/api/library/anna-note",
            [](SwitchRun& run) {
                seed(run, false);
                run.endTheSession();
                auto* screen = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
                QCoro::Task<> deleting = screen->state->operations()->onDeleteDoc(QString::fromUtf8(kAnnasNote));
                screen->confirm();
                await(std::move(deleting));
                run.signIn(kAnna);
                run.running.emplace(runTheQueue(run.container.get()));
            }),
        deleteRow("sync_note_delete",
            [](SwitchRun&, LibraryScreen& screen) {
                return screen.state->operations()->onDeleteDoc(QString::fromUtf8(kAnnasNote));
            }),
        deleteRow("sync_folder_delete",
            [](SwitchRun& run, LibraryScreen& screen) {
                return screen.state->operations()->onDeleteFolder(run.journal);
            }),
    };
}

namespace {

using namespace std::chrono_literals;

// Anna opens a note that only her service holds; its text comes after Ben signed in. The text is
// not stored, and the editor says why in its own words: the request went out, its answer was kept
// from Ben's session.
TEST_F(AccountSwitchTest, ANoteTextThatComesAfterTheSwitchIsNotStoredAndTheEditorSaysSo)
{
    signIn(kAnna);
    stub.onJson("GET", "/api/library/anna-remote",
        envelopeOf(Json { { "id", "anna-remote" }, { "name", "Anna remote" }, { "content", "anna remote text" } }));
    const std::shared_ptr<StubHold> held = stub.hold("GET", "/api/library/anna-remote", 1);
    NoteEditorSession editor(container.get());
    editor.open(QStringLiteral("anna-remote"), std::nullopt, test::learnerKeyOf(*container));
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
    switchToBen();
    held->release();
    ASSERT_TRUE(waitUntil([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.loadError().value_or(QString()).toStdString(), "登录的账号已切换，收到的内容未保存");
    EXPECT_FALSE(noteFileExists(QStringLiteral("anna-remote")));
}

TEST_F(AccountSwitchTest, APullWaitingOnTheLibraryStoresNothingOfTheNextAccount)
{
    // Anna's pull waits on her folder's library list when her session ends and Ben signs in.
    signIn(kAnna);
    serveBothAccounts(stub);
    const std::shared_ptr<StubHold> held = stub.hold("GET", "/api/library", 1);
    const size_t mark = stub.requests().size();
    auto pulling = syncRemoteToLocal(*container);
    ASSERT_TRUE(waitUntil([&held] { return held->waiting() == 1; }));
    switchToBen();
    held->release();
    const SyncPullResult annas = await(std::move(pulling));
    EXPECT_FALSE(annas.allDone());
    EXPECT_EQ(requestsNotFor(mark, kAnna), std::vector<std::string>());
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "");
    EXPECT_FALSE(QFile::exists(notesFolder() + QStringLiteral("/anna-note.md")))
        << "her list came after her session: nothing of it is stored";

    // Ben's own pull brings his library, in a folder of his own (hers has the same name).
    const size_t beforeBen = stub.requests().size();
    const SyncPullResult bens = await(syncRemoteToLocal(*container));
    EXPECT_TRUE(bens.allDone()) << bens.failure.toStdString();
    EXPECT_EQ(requestsNotFor(beforeBen, kBen), std::vector<std::string>());
    EXPECT_EQ(noteText(QStringLiteral("ben-note")), QStringLiteral("BEN text"));
    const std::optional<Folder> bensFolder = await(selectSingle<FoldersTable>(
        *db(), { .where = FoldersTable::syncId == QString::fromUtf8(kBensHoldings.folderSyncId) }));
    ASSERT_TRUE(bensFolder);
    EXPECT_EQ(bensFolder->userId, optionalText("22"));
    const std::optional<Folder> annasFolder = await(selectSingle<FoldersTable>(
        *db(), { .where = FoldersTable::syncId == QString::fromUtf8(kAnnasHoldings.folderSyncId) }));
    ASSERT_TRUE(annasFolder);
    EXPECT_EQ(annasFolder->remoteId, std::optional<qint64>(kAnnasHoldings.folderId));
    const std::optional<Article> bensNote
        = await(selectSingle<ArticlesTable>(*db(), { .where = ArticlesTable::syncId == QStringLiteral("ben-note") }));
    ASSERT_TRUE(bensNote);
    EXPECT_EQ(bensNote->userId, optionalText("22"));
    EXPECT_EQ(bensNote->folderId, std::optional<qint64>(bensFolder->id));
    EXPECT_EQ(
        await(db()->select<LocalVocabulariesTable>({ .where = LocalVocabulariesTable::ownerId == kBen.id })).size(),
        1u);

    // Anna's next pull brings hers, and asks for nothing of Ben's notes with her token.
    signIn(kAnna);
    const size_t beforeAnna = stub.requests().size();
    const SyncPullResult annasAgain = await(syncRemoteToLocal(*container));
    EXPECT_TRUE(annasAgain.allDone()) << annasAgain.failure.toStdString();
    EXPECT_EQ(requestsNotFor(beforeAnna, kAnna), std::vector<std::string>());
    EXPECT_TRUE(stub.requestsTo("/api/annotations/article/901").size() == 1u) << "asked once, by Ben's pull";
    EXPECT_EQ(noteText(QStringLiteral("anna-note")), QStringLiteral("anna text"));
    for (const QString& trace : QString::fromStdString(traces(QStringLiteral("anna"), kAnna.id)).split('\n')) {
        EXPECT_FALSE(trace.contains(QStringLiteral("BEN"))) << trace.toStdString();
    }
    for (const QString& trace : QString::fromStdString(traces(QStringLiteral("BEN"), kBen.id)).split('\n')) {
        EXPECT_FALSE(trace.contains(QStringLiteral("anna"))) << trace.toStdString();
    }
}

// The side lists of a note that its panel shows: each asks the service while it is built.
enum class SideList { sentences, attachments, vocabulary };

struct SideDataCase {
    const char* name;
    SideList list;
    // The note holds rows of the list already, so the service's list refreshes them in the
    // background; otherwise the build fetches it (and stores it, except the vocabulary).
    bool localRows;
    const char* path;
    // What Anna's service lists for the note.
    const char* annasEntry;
};

std::ostream& operator<<(std::ostream& out, const SideDataCase& c)
{
    return out << c.name;
}

class SideDataSwitchTest : public AccountSwitchTest, public ::testing::WithParamInterface<SideDataCase> {
protected:
    // Keeps the note's list built for whoever holds the session, as its open panel does for the
    // learner its watcher told it of.
    ProviderSubscription follow(SideList list)
    {
        const auto ignore = [](const auto&, const auto&) {};
        switch (list) {
        case SideList::sentences:
            return container->listen(articleSentencesProvider({ learnerKeyOf(*container), note }), ignore);
        case SideList::attachments:
            return container->listen(articleAttachmentsProvider({ learnerKeyOf(*container), note }), ignore);
        case SideList::vocabulary:
            break;
        }
        return container->listen(articleVocabulariesProvider({ learnerKeyOf(*container), note }), ignore);
    }
    // What the list's current build gives.
    std::vector<std::string> listed(SideList list)
    {
        std::vector<std::string> entries;
        switch (list) {
        case SideList::sentences:
            for (const SentenceItem& item :
                await(container->future(articleSentencesProvider({ learnerKeyOf(*container), note })))) {
                entries.push_back(item.sentenceText.toStdString());
            }
            break;
        case SideList::attachments:
            for (const AttachmentInfo& item :
                await(container->future(articleAttachmentsProvider({ learnerKeyOf(*container), note })))) {
                entries.push_back(item.fileName.toStdString());
            }
            break;
        case SideList::vocabulary:
            for (const SentenceWordInfo& item :
                await(container->future(articleVocabulariesProvider({ learnerKeyOf(*container), note })))) {
                entries.push_back(item.word.toStdString());
            }
            break;
        }
        return entries;
    }
    // The note's rows of the list.
    std::vector<std::string> stored(SideList list)
    {
        const char* table = list == SideList::sentences ? "local_sentences"
            : list == SideList::attachments             ? "attachments"
                                                        : "local_vocabularies";
        const char* column = list == SideList::sentences ? "sentence_text"
            : list == SideList::attachments              ? "file_name"
                                                         : "word";
        const SqlResult rows = await(
            db()->selectRaw(QStringLiteral("SELECT %1 FROM %2 WHERE article_id = %3 ORDER BY id")
                                .arg(QString::fromUtf8(column), QString::fromUtf8(table), QString::number(note))));
        std::vector<std::string> entries;
        for (int row = 0; row < rows.size(); ++row) {
            entries.push_back(rows.value(row, 0).toText().toStdString());
        }
        return entries;
    }
};

TEST_P(SideDataSwitchTest, ANotesListIsAskedForAndStoredForTheAccountItWasBuiltFor)
{
    const SideDataCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    seedAnnasNote();
    if (c.list == SideList::sentences && c.localRows) {
        await(saveLocalSentence(db(), note, std::nullopt, QStringLiteral("anna kept"), std::nullopt));
    }
    if (c.list == SideList::attachments && !c.localRows) {
        await(db()->deleteWhere<AttachmentsTable>(AttachmentsTable::articleId == note));
    }
    if (c.list == SideList::vocabulary) {
        await(db()->insert(LocalVocabulariesCompanion::insert(
            { .ownerId = kAnna.id, .articleId = note, .word = QStringLiteral("anna-kept-word") })));
    }
    const std::vector<std::string> before = stored(c.list);
    const std::shared_ptr<ArticleSideDataStore> store = container->read(articleSideDataStoreProvider);
    const QString merges = ArticleSideDataStore::articleLockKey(note);
    const std::shared_ptr<StubHold> held = stub.hold("GET", c.path, 1);
    const size_t mark = stub.requests().size();

    // Anna's note is open; the service's answer to its list waits until Ben is signed in.
    const ProviderSubscription open = follow(c.list);
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the list waits on " << c.path;
    switchToBen();
    EXPECT_EQ(listed(c.list), before) << "Ben's build of Anna's note shows her rows and asks nothing for them";

    // Her answer comes after her session ended: it reaches the merge, which stores none of it.
    std::optional<KeyedAsyncLock::Guard> mergesHeld = await(store->locks().acquire(merges));
    held->release();
    if (c.list != SideList::vocabulary) {
        ASSERT_TRUE(waitUntil([&] { return store->locks().waiting(merges) >= 1; })) << "the answer is merged";
        mergesHeld.reset();
        // Taken after every merge that waited for it.
        mergesHeld = await(store->locks().acquire(merges));
    }
    mergesHeld.reset();
    EXPECT_EQ(requestsNotFor(mark, kAnna), std::vector<std::string>()) << "a request went out for another";
    EXPECT_EQ(stored(c.list), before) << "what came for Anna was stored after she was gone";
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed for Anna";

    // Her next session lists and stores her service's entries, asked with her token, once her
    // panel reads the list for her.
    const size_t beforeAnna = stub.requests().size();
    signIn(kAnna);
    const ProviderSubscription reopened = follow(c.list);
    const auto holdsAnnas = [&c](const std::vector<std::string>& entries) {
        return std::find(entries.begin(), entries.end(), c.annasEntry) != entries.end();
    };
    if (c.list == SideList::vocabulary) {
        EXPECT_TRUE(holdsAnnas(listed(c.list)));
    } else {
        ASSERT_TRUE(waitUntil([&] { return holdsAnnas(stored(c.list)); }));
    }
    EXPECT_EQ(requestsNotFor(beforeAnna, kAnna), std::vector<std::string>());
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "");
}

INSTANTIATE_TEST_SUITE_P(SideLists, SideDataSwitchTest,
    ::testing::Values(
        SideDataCase { "sentences_fetched", SideList::sentences, false, "/api/sentences", "anna sentence" },
        SideDataCase { "sentences_refreshed", SideList::sentences, true, "/api/sentences", "anna sentence" },
        SideDataCase {
            "attachments_fetched", SideList::attachments, false, "/api/articles/900/attachments", "anna.png" },
        SideDataCase {
            "attachments_refreshed", SideList::attachments, true, "/api/articles/900/attachments", "anna.png" },
        SideDataCase { "vocabulary", SideList::vocabulary, true, "/api/vocabulary/article/900", "anna-word" }),
    [](const ::testing::TestParamInfo<SideDataCase>& info) { return std::string(info.param.name); });

// The sentences of Anna's open note, added or deleted from its panel: only for her and with her
// token. Ben's session asks nothing of her service for her note and changes none of its rows, and
// her own add whose answer comes after Ben signed in stores none of it.
enum class SentenceEdit { add, remove };

struct SentenceCase {
    const char* name;
    SentenceEdit edit;
    // Ben holds the session when the edit begins; otherwise Anna does, and the service's answer
    // comes after Ben signed in.
    bool byBen;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const SentenceCase& c)
{
    return out << c.name;
}

class SentenceEditSwitchTest : public AccountSwitchTest, public ::testing::WithParamInterface<SentenceCase> { };

TEST_P(SentenceEditSwitchTest, ASentenceOfANoteIsChangedOnlyForItsAccount)
{
    const SentenceCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    stub.on("POST", "/api/sentences", [](const StubRequest& request) {
        return StubResponse::json(
            envelopeOf(Json { { "id", 777 }, { "articleId", request.json().value("articleId", 0) },
                { "sentenceText", request.json().value("sentenceText", "") } }));
    });
    stub.onJson("DELETE", "/api/sentences/9000", envelopeOf(nullptr));
    seedAnnasNote();
    const qint64 kept = await(db()->insert(LocalSentencesCompanion::insert(
        { .ownerId = kAnna.id, .articleId = note, .sentenceText = QStringLiteral("anna kept") },
        { .serverId = std::optional<qint64>(9000) })));
    const auto sentences = [this] {
        std::vector<std::string> texts;
        for (const LocalSentence& row : await(db()->select<LocalSentencesTable>(
                 { .where = LocalSentencesTable::articleId == note, .orderBy = { LocalSentencesTable::id.asc() } }))) {
            texts.push_back(row.sentenceText.toStdString());
        }
        return texts;
    };
    const std::shared_ptr<StubHold> held = c.byBen
        ? nullptr
        : stub.hold(c.edit == SentenceEdit::add ? "POST" : "DELETE",
            c.edit == SentenceEdit::add ? "/api/sentences" : "/api/sentences/9000", 1);
    if (c.byBen) {
        switchToBen();
    }
    const size_t mark = stub.requests().size();

    LibraryScreen screen(container.get(), clock);
    auto* tab = new NotesSentencesTab(PageContext { container.get(), &screen.navigator, screen.overlays }, screen.page);
    tab->setArticle(LearnersOwn<qint64> { test::learnerKeyOf(*container), note });
    std::optional<QCoro::Task<>> running;
    if (c.edit == SentenceEdit::add) {
        running.emplace(tab->addSentence());
        NotesAddSentenceDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (dialog = qobject_cast<NotesAddSentenceDialog*>(screen.overlays->topModalContent())) != nullptr;
        }));
        dialog->sentenceField()->setPlainText(QStringLiteral("typed here"));
        dialog->saveButton()->click();
    } else {
        SentenceItem item;
        item.id = 9000;
        item.articleId = note;
        item.sentenceText = QStringLiteral("anna kept");
        item.localRowId = kept;
        running.emplace(tab->deleteSentence(item));
        screen.confirm();
    }
    if (held) {
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
        switchToBen();
        held->release();
    }
    await(std::move(*running));

    // Shown as the edit ends.
    EXPECT_EQ(screen.overlays->currentSnackBarText().toStdString(), c.message);
    for (const StubRequest& request : requestsSince(mark)) {
        EXPECT_NE(request.header("satoken"), kBen.token) << request.method << " " << request.target;
    }
    // Ben's session changed none of her rows; her own add, answered after it began, stored nothing.
    EXPECT_EQ(sentences(), std::vector<std::string>({ "anna kept" }));
}

INSTANTIATE_TEST_SUITE_P(SentenceEdits, SentenceEditSwitchTest,
    ::testing::Values(SentenceCase { "Ben_adds_to_her_note", SentenceEdit::add, true,
                          "添加失败: 这篇笔记属于其他账号，请登录该账号后再操作" },
        SentenceCase { "Ben_deletes_from_her_note", SentenceEdit::remove, true,
            "删除失败: 这篇笔记属于其他账号，请登录该账号后再操作" },
        SentenceCase {
            "her_add_answered_after_Ben", SentenceEdit::add, false, "添加失败: 登录的账号已切换，收到的内容未保存" }),
    [](const ::testing::TestParamInfo<SentenceCase>& info) { return std::string(info.param.name); });

// How the session changes before a note's change goes out, and when.
struct ChangeCase {
    const char* name;
    // The save made on leaving the note waits in the note's lane meanwhile; otherwise the save has
    // landed and its push is due after the change.
    bool leaving;
    // Ben signs in after Anna's session ends; otherwise nobody does.
    bool benSignsIn;
    // The note's row names Anna; otherwise it names no account, and the account that typed the
    // change (which the editor carries with its save) decides.
    bool rowNamesAnna = true;
};

class NoteChangeAccountTest : public AccountSwitchTest, public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(NoteChangeAccountTest, ANotesChangeWaitsForItsAccountAndGoesOutWithItsToken)
{
    const ChangeCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    acceptFolderCreations(stub, folderIds);
    seedAnnasNote(c.rowNamesAnna);
    const QString annasNote = QString::fromUtf8(kAnnasHoldings.noteKey);
    NoteEditorSession editor(container.get());
    editor.open(annasNote, journal, test::learnerKeyOf(*container));
    ASSERT_TRUE(waitUntil([&] { return !editor.isLoading(); }));
    EXPECT_EQ(liveNote(annasNote)->userId, c.rowNamesAnna ? optionalText("11") : std::nullopt)
        << "opening the note leaves its row's account as it was";
    std::optional<KeyedAsyncLock::Guard> lane;
    if (c.leaving) {
        lane.emplace(holdLane(annasNote));
    }
    ASSERT_TRUE(editor.edit(QStringLiteral("anna typed")));
    if (c.leaving) {
        editor.open(QStringLiteral("other"), journal, test::learnerKeyOf(*container));
        ASSERT_TRUE(laneWaiters(annasNote, 1));
    } else {
        clock->advance(800ms);
        ASSERT_TRUE(waitUntil([&] { return noteText(annasNote) == QStringLiteral("anna typed"); }));
        ASSERT_TRUE(waitUntil([&] { return editor.isPushPending(); }));
    }

    endTheSession();
    if (c.benSignsIn) {
        signIn(kBen);
    }
    lane.reset();
    clock->advance(NoteEditorSession::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return noteTask(annasNote).has_value(); })) << "the change is queued";
    EXPECT_EQ(noteTask(annasNote)->ownerId, kAnna.id);
    settle();
    if (c.benSignsIn) {
        const size_t beforeBen = stub.requests().size();
        flush();
        EXPECT_TRUE(pushedSyncIds(requestsSince(beforeBen)).empty());
        for (const StubRequest& request : requestsSince(beforeBen)) {
            EXPECT_FALSE(carries(request, "anna typed")) << request.path;
        }
    }

    signIn(kAnna);
    const size_t beforeAnna = stub.requests().size();
    flush();
    std::vector<StubRequest> pushes;
    for (const StubRequest& request : requestsSince(beforeAnna)) {
        EXPECT_EQ(request.header("satoken"), kAnna.token) << request.path;
        if (request.path == "/api/api/article/sync-push") {
            pushes.push_back(request);
        }
    }
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(SyncFixture::metaOf(pushes.front()).value("syncId", ""), kAnnasHoldings.noteKey);
    EXPECT_TRUE(carries(pushes.front(), "anna typed"));
}

INSTANTIATE_TEST_SUITE_P(SessionChanges, NoteChangeAccountTest,
    ::testing::Values(ChangeCase { "leaving_save_held_then_Ben", true, true },
        ChangeCase { "push_due_after_Ben", false, true }, ChangeCase { "push_due_while_nobody", false, false },
        ChangeCase { "leaving_save_held_while_nobody", true, false },
        ChangeCase { "leaving_save_held_then_Ben_row_names_nobody", true, true, false },
        ChangeCase { "push_due_after_Ben_row_names_nobody", false, true, false }),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
