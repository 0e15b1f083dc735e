/*
 * Runs the pull of folders, notes, side data and book records against a stubbed service and a
 * local database, then checks the rows, note files, requests sent and refresh counter it leaves. A
 * test queues the service's answers, seeds local state where the case needs it, runs the pull
 * through the fixture or through syncRemoteToLocal, and reads the state back with the small
 * helpers below. The answers must be in place before the pull starts, because the pull sends its
 * requests as it goes. The result separates a pull that ran, one that got through its folders, and
 * one with no failures at all.
 */
#include "sync/sync_fixture.h"

#include "core/persistence/single_row.h"
#include "core/storage/app_paths.h"
#include "features/notes/presentation/editor/note_editor_session.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The folder list, and each folder's library list by its id.
void serveLibrary(SyncFixture& f, const Json& folders, std::map<std::string, Json> libraries)
{
    // Paths given to reply leave out the "/api" prefix that the stub's own handlers spell out; a
    // later answer for the same path takes the place of an earlier one, which several tests use to
    // change what the service says.
    f.reply("GET", "/folders", folders);
    f.stub.on("GET", "/api/library", [libraries](const StubRequest& request) {
        // A request without folderId looks up the empty string, so it gets an empty list just like
        // a folder that is not in the map. The handler holds its own copy of the map because it
        // runs after this function has returned.
        const auto it = libraries.find(request.param("folderId").value_or(""));
        return StubResponse::json(envelopeOf(it == libraries.end() ? Json::array() : it->second));
    });
    // The pull asks for book records too, so without an answer here a test about folders or notes
    // could not expect allDone().
    f.reply("GET", "/user-book-read-record/list", Json::array());
}

// Empty side data for an article the service knows.
void serveNoSideData(SyncFixture& f, const std::string& serverId)
{
    f.reply("GET", "/annotations/article/" + serverId, Json::array());
    f.reply("GET", "/vocabulary/article/" + serverId, Json::array());
    // The sentences path carries no article id, so this one answer serves whichever article is
    // asked about.
    f.stub.on(
        "GET", "/api/sentences", [](const StubRequest&) { return StubResponse::json(envelopeOf(Json::array())); });
    f.reply("GET", "/articles/" + serverId + "/attachments", Json::array());
}

// Ascending id is the order of insertion, so seeded folders come first and one the pull has just
// created is at the back.
std::vector<Folder> folderRows(SyncFixture& f)
{
    return await(f.db->select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } }));
}

// The query filters on the sync id alone, so a row marked deleted is found as well; an empty
// result means that no row holds the key.
std::optional<Article> articleWithSyncId(SyncFixture& f, const QString& key)
{
    return await(selectSingle<ArticlesTable>(*f.db, { .where = ArticlesTable::syncId == key }));
}

// Takes the file name without ".md". The marker returned when the file cannot be opened keeps an
// absent file apart from one that exists and is empty.
QByteArray noteFile(SyncFixture& f, const QString& stem)
{
    QFile file(f.notesFolder() + QLatin1Char('/') + stem + QStringLiteral(".md"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(LibraryPull, SignedOutReadsAndRaisesNothing)
{
    // Signed out comes in two forms, a local session and no session at all, and both must stop the
    // pull before its first request.
    for (const std::optional<SessionSnapshot>& session :
        { std::optional(SessionSnapshot::local()), std::optional<SessionSnapshot>() }) {
        SyncFixture f(session);
        EXPECT_FALSE(f.pull().ran);
        EXPECT_EQ(f.refreshCounter(), 0);
        EXPECT_TRUE(f.stub.requests().empty());
    }
}

TEST(LibraryPull, FoldersBindBySyncIdThenRemoteIdThenNameIgnoringCase)
{
    SyncFixture f;
    // This row's remote id is 5 while the service sends 50, so the sync id "s-a" is the one thing
    // that can match them. The binding then rewrites the remote id, the name and the sort order.
    const qint64 bySync = f.addFolder(QStringLiteral("A"));
    await(f.db->update(FoldersCompanion { .remoteId = std::optional<qint64>(5), .syncId = optionalText("s-a") },
        FoldersTable::id == bySync));
    // Has no sync id, so it is found by remote id 60 and takes "s-b" from the service.
    const qint64 byRemote = f.addFolder(QStringLiteral("B"));
    await(f.db->update(FoldersCompanion { .remoteId = std::optional<qint64>(60) }, FoldersTable::id == byRemote));
    // Has neither id, so it is matched by name: "Reading" meets "READING", gets remote id 70 and
    // takes over the service's spelling.
    const qint64 byName = f.addFolder(QStringLiteral("Reading"));
    // A deleted folder still takes part in name matching. "old" binds to it and it gets remote id
    // 75, but it stays deleted, and no second live folder appears beside it.
    const qint64 deleted = f.addFolder(QStringLiteral("Old"), std::nullopt, std::nullopt, true);
    serveLibrary(f,
        Json::array({ { { "id", 50 }, { "name", "A2" }, { "syncId", "s-a" }, { "sortOrder", 2 } },
            { { "id", 60 }, { "name", "B" }, { "syncId", "s-b" } }, { { "id", 70 }, { "name", "READING" } },
            { { "id", 75 }, { "name", "old" } }, { { "id", 80 }, { "name", "New" }, { "syncId", "s-new" } } }),
        {});
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.allDone()) << result.failure.toStdString();
    EXPECT_EQ(f.refreshCounter(), 1);
    const std::vector<Folder> rows = folderRows(f);
    // Four seeded rows and the one new folder; a missed match would show up here as a sixth row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(f.folder(bySync).remoteId, std::optional<qint64>(50));
    EXPECT_EQ(f.folder(bySync).name, QStringLiteral("A2"));
    EXPECT_EQ(f.folder(bySync).sortOrder, std::optional<qint64>(2));
    EXPECT_EQ(f.folder(byRemote).syncId, optionalText("s-b"));
    EXPECT_EQ(f.folder(byName).remoteId, std::optional<qint64>(70));
    EXPECT_EQ(f.folder(byName).name, QStringLiteral("READING"));
    EXPECT_EQ(f.folder(deleted).remoteId, std::optional<qint64>(75));
    EXPECT_TRUE(f.folder(deleted).isDeleted);
    const Folder created = rows.back();
    EXPECT_EQ(created.name, QStringLiteral("New"));
    EXPECT_EQ(created.remoteId, std::optional<qint64>(80));
    EXPECT_EQ(created.syncId, optionalText("s-new"));
    EXPECT_EQ(created.userId, optionalText("7"));
    EXPECT_FALSE(created.isLocalOnly);
    EXPECT_FALSE(created.parentId.has_value());
}

TEST(LibraryPull, KeysTextsAndNamesThatLookAlike)
{
    SyncFixture f;
    // The key of a note is its syncId, else its articleId, else its id: "k1" wins over article 11,
    // "22" comes from articleId, and "i3" from the id. The two items with nothing usable have no
    // key. "a*b" and "a:b" are different keys that turn into the same file name.
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" }, { "syncId", "s-f" } } }),
        { { "50",
            Json::array({ { { "id", "i1" }, { "syncId", "k1" }, { "articleId", 11 }, { "name", "One" } },
                { { "id", "i2" }, { "articleId", 22 }, { "name", "Two" } }, { { "id", "i3" }, { "name", "Three" } },
                { { "id", "" }, { "name", "Empty 1" } }, { { "id", "" }, { "syncId", "" }, { "name", "Empty 2" } },
                { { "id", "x" }, { "syncId", "a*b" }, { "name", "Star" } },
                { { "id", "y" }, { "syncId", "a:b" }, { "name", "Colon" } } }) } });
    f.stub.on(
        "GET", "/api/api/article/k1/content.md", [](const StubRequest&) { return StubResponse::text("text k1"); });
    f.stub.on("GET", "/api/api/article/a*b/content.md", [](const StubRequest&) { return StubResponse::text("star"); });
    f.stub.on("GET", "/api/api/article/a:b/content.md", [](const StubRequest&) { return StubResponse::text("colon"); });
    // "22" is not on the service (404): no file, and the other notes go on.
    f.writeNoteFile(QStringLiteral("i3"), QStringLiteral("kept locally"));
    // Items 11 and 22 are the two that carry an articleId, the number by which side data is
    // requested.
    serveNoSideData(f, "11");
    serveNoSideData(f, "22");

    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.allDone()) << result.failure.toStdString();
    // The two items without a key are counted as skipped, which does not keep the pull from being
    // all done.
    EXPECT_EQ(result.skippedItems, 2);
    const Folder folder
        = await(selectSingle<FoldersTable>(*f.db, { .where = FoldersTable::remoteId == qint64(50) })).value();
    const Article one = articleWithSyncId(f, QStringLiteral("k1")).value();
    EXPECT_EQ(one.fileName, optionalText("k1.md"));
    EXPECT_EQ(one.title, optionalText("One"));
    EXPECT_EQ(one.serverArticleId, std::optional<qint64>(11));
    EXPECT_EQ(one.folderId, std::optional<qint64>(folder.id));
    EXPECT_EQ(one.sourceType, QStringLiteral("NOTE"));
    EXPECT_EQ(one.syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(one.userId, optionalText("7")) << "a pulled note belongs to the account it was pulled for";
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("22"))->fileName, optionalText("22.md"));
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("i3"))->fileName, optionalText("i3.md"));
    EXPECT_FALSE(articleWithSyncId(f, QString()).has_value());
    // "a*b" comes first and takes "a_b.md". "a:b" would give the same name, so it gets a suffix of
    // the first 8 hex digits of the SHA-256 of its key, which keeps one note from writing over the
    // other's text.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("a:b"), QCryptographicHash::Sha256).toHex().left(8));
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("a*b"))->fileName, optionalText("a_b.md"));
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("a:b"))->fileName, QStringLiteral("a_b-") + digest + ".md");

    EXPECT_EQ(noteFile(f, QStringLiteral("k1")), "text k1");
    // The 404 leaves the row stored without a file and is not counted as a failure, since
    // allDone() held above.
    EXPECT_EQ(noteFile(f, QStringLiteral("22")), "<missing>");
    EXPECT_EQ(noteFile(f, QStringLiteral("i3")), "kept locally");
    EXPECT_EQ(noteFile(f, QStringLiteral("a_b")), "star");
    EXPECT_EQ(noteFile(f, QStringLiteral("a_b-") + digest), "colon");
    // The file was already on disk, so its text is not even asked for.
    EXPECT_TRUE(f.stub.requestsTo("/api/api/article/i3/content.md").empty());

    // A second pull finds every note bound: the same rows, the same files, no new text requests.
    const size_t textRequests = f.stub.requestsTo("/api/api/article/k1/content.md").size();
    EXPECT_TRUE(f.pull().allDone());
    // Five rows for the five keys k1, 22, i3, a*b and a:b; the second pull adds none.
    EXPECT_EQ(await(f.db->select<ArticlesTable>()).size(), 5u);
    EXPECT_EQ(f.stub.requestsTo("/api/api/article/k1/content.md").size(), textRequests);
    // The stored name is kept on a second pull. Working it out afresh could give a different name
    // and part the note from its file.
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("a:b"))->fileName, QStringLiteral("a_b-") + digest + ".md");
}

TEST(LibraryPull, AKeyThatCannotBeRequestedSkipsOnlyItsOwnText)
{
    SyncFixture f;
    // The slash in "x/y" would split the request path, so this text cannot be fetched. The bad key
    // is placed first so that the note after it shows whether the loop goes on.
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" } } }),
        { { "50",
            Json::array({ { { "id", "p" }, { "syncId", "x/y" }, { "name", "Slash" } },
                { { "id", "q" }, { "syncId", "k2" }, { "name", "After" } } }) } });
    f.stub.on("GET", "/api/api/article/k2/content.md", [](const StubRequest&) { return StubResponse::text("k2"); });
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.foldersCompleted);
    // Counted as a text failure, so the folders are complete while allDone() is false: the caller
    // can tell a partial pull from a full one.
    EXPECT_EQ(result.textFailures, 1);
    EXPECT_FALSE(result.allDone());
    // The row is stored all the same, with the slash replaced in its file name.
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("x/y"))->fileName, optionalText("x_y.md"));
    EXPECT_EQ(noteFile(f, QStringLiteral("x_y")), "<missing>");
    EXPECT_EQ(noteFile(f, QStringLiteral("k2")), "k2");
    EXPECT_EQ(f.refreshCounter(), 1);
}

TEST(LibraryPull, AMatchedNoteKeepsItsOwnFile)
{
    SyncFixture f;
    // The file is named after "local-note" while the sync id is a UUID. A pull that looked for a
    // file named after the key would find none and fetch the text again.
    const qint64 row = f.addNote(QStringLiteral("local-note"), std::nullopt);
    await(f.db->update(ArticlesCompanion { .syncId = optionalText("0b7e0d8c-0000-4000-8000-000000000001") },
        ArticlesTable::id == row));
    f.writeNoteFile(QStringLiteral("local-note"), QStringLiteral("unpushed edit"));
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" } } }),
        { { "50",
            Json::array({ { { "id", "i" }, { "syncId", "0b7e0d8c-0000-4000-8000-000000000001" },
                { "name", "Renamed" } } }) } });
    EXPECT_TRUE(f.pull().foldersCompleted);
    EXPECT_EQ(f.article(row).fileName, optionalText("local-note.md"));
    // The title follows the service while the file name and the text stay local, so an edit not
    // yet pushed survives the pull.
    EXPECT_EQ(f.article(row).title, optionalText("Renamed"));
    EXPECT_EQ(noteFile(f, QStringLiteral("local-note")), "unpushed edit");
    EXPECT_TRUE(f.stub.requestsTo("/api/api/article/0b7e0d8c-0000-4000-8000-000000000001/content.md").empty());
}

// The pull found no file and asked for the text; meanwhile the learner opened the note (which
// fetched it), typed and saved. The text that arrives then writes over nothing.
TEST(LibraryPull, ANoteSavedWhileItsTextIsOnTheWayKeepsWhatWasTyped)
{
    SyncFixture f;
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" } } }),
        { { "50", Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "name", "N" } } }) } });
    const QString served = QStringLiteral("# N\nfrom the service");
    // The editor loads the note from this route, which is not the one held below, so it can open
    // while the pull is still waiting for its text.
    f.reply("GET", "/library/k1", Json { { "id", "k1" }, { "name", "N" }, { "content", served.toStdString() } });
    const std::string textPath = "/api/api/article/k1/content.md";
    f.stub.on("GET", textPath, [served](const StubRequest&) { return StubResponse::text(served.toStdString()); });
    // The hold must be in place before the pull starts, or the text could be answered before the
    // learner has typed anything.
    const std::shared_ptr<StubHold> held = f.stub.hold("GET", textPath);
    QCoro::Task<SyncPullResult> pulling = syncRemoteToLocal(*f.container);
    // One waiting request shows that the pull has already found no file and asked for the text,
    // which is the moment the race needs.
    ASSERT_TRUE(waitUntil([&held] { return held->waiting() == 1; }));

    NoteEditorSession session(f.container.get());
    session.open(QStringLiteral("k1"), std::nullopt, test::learnerKeyOf(*f.container));
    ASSERT_TRUE(waitUntil([&session] { return !session.isLoading(); }));
    ASSERT_EQ(session.content(), served);
    const QString typed = served + QStringLiteral("\ntyped line");
    ASSERT_TRUE(session.edit(typed));
    // The save waits on the fixture's clock, so moving it on by 800 ms lets it run without real
    // waiting.
    f.clock->advance(std::chrono::milliseconds(800));
    // The typed text must be on disk before the held answer is released; otherwise the pull would
    // rightly find no file to respect.
    ASSERT_TRUE(waitUntil([&] { return noteFile(f, QStringLiteral("k1")) == typed.toUtf8(); }));

    held->release();
    EXPECT_TRUE(await(std::move(pulling)).foldersCompleted);
    EXPECT_EQ(noteFile(f, QStringLiteral("k1")), typed.toUtf8());
    EXPECT_TRUE(waitUntil([&session] { return !session.isHeldOutside(); }));
    EXPECT_EQ(session.content(), typed);
    // Looked at again once the session has come to rest, since a late reload or save could still
    // change the file after the pull has ended.
    EXPECT_EQ(noteFile(f, QStringLiteral("k1")), typed.toUtf8());
}

TEST(LibraryPull, ABoundNoteGetsItsSideDataAndMissingFiles)
{
    SyncFixture f;
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" } } }),
        { { "50", Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "articleId", 11 }, { "name", "N" } } }) } });
    f.writeNoteFile(QStringLiteral("k1"), QStringLiteral("text"));
    f.writeAttachmentFile(QStringLiteral("k1"), QStringLiteral("have.png"), "HAVE");
    // An empty attachment file counts as missing, so it is downloaded again, unlike "have.png",
    // which has content and is left alone.
    f.writeAttachmentFile(QStringLiteral("k1"), QStringLiteral("empty.png"), QByteArray());
    f.reply("GET", "/annotations/article/11",
        Json::array({ { { "id", 5 }, { "selectedText", "sel" }, { "content", "c" }, { "startIndex", 1 },
            { "endIndex", 4 } } }));
    f.reply("GET", "/vocabulary/article/11",
        Json::array({ { { "word", "apple" }, { "meaningCn", "苹果(服务)" } }, { { "word", "pear" } } }));
    f.stub.on("GET", "/api/sentences", [](const StubRequest&) {
        return StubResponse::json(envelopeOf(Json::array({ { { "id", 31 }, { "sentenceText", "S." } } })));
    });
    // Four entries lead to three stored rows, because the one with id 0 is passed over. Number 42
    // has no download answer, as its file is already there and no request for it is expected.
    f.reply("GET", "/articles/11/attachments",
        Json::array({ { { "id", 41 }, { "fileName", "pic.png" }, { "fileSize", 3 } },
            { { "id", 42 }, { "fileName", "have.png" } }, { { "id", 43 }, { "fileName", "empty.png" } },
            { { "id", 0 }, { "fileName", "zero.png" } } }));
    f.stub.on("GET", "/api/articles/11/attachments/41/download",
        [](const StubRequest&) { return StubResponse::text("PNG", "image/png"); });
    f.stub.on("GET", "/api/articles/11/attachments/43/download",
        [](const StubRequest&) { return StubResponse::text("FULL", "image/png"); });
    // A word stored before keeps its status.
    const auto preRow = [&] {
        // The first pull creates the row and its side data, so the pull measured below runs over
        // data that is already stored.
        const SyncPullResult first = f.pull();
        EXPECT_TRUE(first.foldersCompleted);
        return articleWithSyncId(f, QStringLiteral("k1")).value().id;
    };
    const qint64 row = preRow();
    // Changes the stored word as the learner would, so the next pull has something of theirs to
    // overwrite if it replaced rows instead of keeping them.
    await(f.db->update(LocalVocabulariesCompanion { .status = QStringLiteral("known") },
        LocalVocabulariesTable::word == QStringLiteral("apple")));
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.allDone()) << result.failure.toStdString();

    const std::vector<NoteAnnotationRow> annotations = await(f.db->select<NoteAnnotationsTable>());
    ASSERT_EQ(annotations.size(), 1u);
    // The local id is built from the service's, here 5 giving "remote_5", so a repeated pull
    // arrives at the same row and the count stays at one.
    EXPECT_EQ(annotations[0].id, QStringLiteral("remote_5"));
    // Annotations hang on the local row id written as text, not on the service's article number
    // 11.
    EXPECT_EQ(annotations[0].documentId, QString::number(row));
    EXPECT_EQ(annotations[0].ownerId, 7);
    // The service's answer has no type; "highlight" is what the pull fills in.
    EXPECT_EQ(annotations[0].type, QStringLiteral("highlight"));
    EXPECT_EQ(annotations[0].startOffset, 1);
    EXPECT_EQ(annotations[0].note, QStringLiteral("c"));
    const std::vector<LocalVocabulary> words
        = await(f.db->select<LocalVocabulariesTable>({ .orderBy = { LocalVocabulariesTable::id.asc() } }));
    // Two pulls of the same two words leave two rows, and "apple" still has the status set between
    // them.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].status, QStringLiteral("known"));
    EXPECT_EQ(words[1].word, QStringLiteral("pear"));
    EXPECT_EQ(words[1].ownerId, 7);
    const std::vector<LocalSentence> sentences = await(f.db->select<LocalSentencesTable>());
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].serverId, std::optional<qint64>(31));
    EXPECT_EQ(await(f.db->select<AttachmentsTable>()).size(), 3u);

    const LocalNoteFileStore notes(f.notesFolder());
    EXPECT_EQ(await(notes.readAttachment(QStringLiteral("k1"), QStringLiteral("pic.png"))), "PNG");
    EXPECT_EQ(await(notes.readAttachment(QStringLiteral("k1"), QStringLiteral("have.png"))), "HAVE");
    EXPECT_EQ(await(notes.readAttachment(QStringLiteral("k1"), QStringLiteral("empty.png"))), "FULL");
    EXPECT_TRUE(f.stub.requestsTo("/api/articles/11/attachments/42/download").empty());
    // The first pull fetched pic.png; the second found it.
    EXPECT_EQ(f.stub.requestsTo("/api/articles/11/attachments/41/download").size(), 1u);
}

TEST(LibraryPull, AFailingFolderListEndsThePullWithoutRefresh)
{
    SyncFixture f;
    // Takes the place of the usual folder list. With no folders known, the pull stops here: the
    // single request counted below is this one.
    f.stub.onJson("GET", "/api/folders", Json { { "message", "down" } }, 500);
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.ran);
    EXPECT_FALSE(result.foldersCompleted);
    EXPECT_FALSE(result.allDone());
    // The failure's own text, which names the status the service answered with.
    EXPECT_TRUE(result.failure.contains(QStringLiteral("500"))) << result.failure.toStdString();
    // Nothing was stored, so screens are not told to reload.
    EXPECT_EQ(f.refreshCounter(), 0);
    EXPECT_EQ(f.stub.requests().size(), 1u);
}

TEST(LibraryPull, AFailingSideDataCallLosesNothingStored)
{
    SyncFixture f;
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" } } }),
        { { "50", Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "articleId", 11 }, { "name", "N" } } }) } });
    f.writeNoteFile(QStringLiteral("k1"), QStringLiteral("text"));
    serveNoSideData(f, "11");
    // A first pull with empty side data creates the article, whose row id the annotation below
    // needs.
    EXPECT_TRUE(f.pull().allDone());
    const qint64 row = articleWithSyncId(f, QStringLiteral("k1")).value().id;
    // The "remote_" id makes this look like an annotation pulled earlier. A failed request read as
    // an empty list would be the way to lose it.
    await(f.db->insert(NoteAnnotationsCompanion::insert({ .id = QStringLiteral("remote_1"),
        .documentId = QString::number(row),
        .ownerId = 7,
        .type = QStringLiteral("highlight"),
        .colorValue = 0,
        .selectedText = QStringLiteral("kept"),
        .startOffset = 0,
        .endOffset = 4 })));
    f.stub.onJson("GET", "/api/annotations/article/11", Json { { "message", "down" } }, 500);
    // The vocabulary answer still works, which shows that the steps are independent: the failed
    // annotations count as one failure and the new word is stored anyway.
    f.reply("GET", "/vocabulary/article/11", Json::array({ { { "word", "new" } } }));
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.foldersCompleted);
    EXPECT_TRUE(result.articlesCompleted);
    EXPECT_EQ(result.articleStepFailures, 1);
    EXPECT_FALSE(result.allDone());
    EXPECT_EQ(await(f.db->select<NoteAnnotationsTable>()).size(), 1u);
    EXPECT_EQ(await(f.db->select<LocalVocabulariesTable>()).size(), 1u);
    // One refresh for each of the two pulls, so a partly failed one still makes screens show what
    // did arrive.
    EXPECT_EQ(f.refreshCounter(), 2);
}

TEST(LibraryPull, BookRecordsAreAddedAndMoved)
{
    SyncFixture f;
    serveLibrary(f, Json::array(), {});
    // Three cases in one list: book 9 is new to this learner, book 10 has lost its folder, and
    // book 11 is unchanged.
    f.reply("GET", "/user-book-read-record/list",
        Json::array({ { { "id", 1 }, { "bookId", 9 }, { "folderId", 3 } }, { { "id", 2 }, { "bookId", 10 } },
            { { "id", 3 }, { "bookId", 11 }, { "folderId", 5 } } }));
    await(f.db->insert(
        UserBookReadRecordsCompanion::insert({ .userId = 7, .bookId = 10 }, { .folderId = std::optional<qint64>(4) })));
    await(f.db->insert(
        UserBookReadRecordsCompanion::insert({ .userId = 7, .bookId = 11 }, { .folderId = std::optional<qint64>(5) })));
    // Another learner's record of book 9 is theirs: neither found nor moved by this learner's pull.
    await(f.db->insert(
        UserBookReadRecordsCompanion::insert({ .userId = 8, .bookId = 9 }, { .folderId = std::optional<qint64>(99) })));
    EXPECT_TRUE(f.pull().allDone());
    const std::vector<UserBookReadRecord> rows
        = await(f.db->select<UserBookReadRecordsTable>({ .orderBy = { UserBookReadRecordsTable::id.asc() } }));
    // The three seeded rows come first by id, and the added record of book 9 is last.
    ASSERT_EQ(rows.size(), 4u);
    // A record sent without a folder clears the stored 4 rather than leaving it.
    EXPECT_FALSE(rows[0].folderId.has_value());
    // Book 11 was already in folder 5, so its row is not written and its update time stays unset.
    EXPECT_FALSE(rows[1].updatedTime.has_value());
    EXPECT_EQ(rows[2].userId, 8);
    EXPECT_EQ(rows[2].folderId, std::optional<qint64>(99));
    EXPECT_EQ(rows[3].bookId, 9);
    EXPECT_EQ(rows[3].userId, 7);
    // The folder number is stored as the service sent it; the folder list in this test is empty,
    // so there is no local folder it could have been translated to.
    EXPECT_EQ(rows[3].folderId, std::optional<qint64>(3));
}

TEST(LibraryPull, AFolderWithAnEmptySyncIdGetsOneAndItsNotesGoOut)
{
    // Pulled now, or stored with an empty sync id by an earlier pull.
    for (const bool storedEmpty : { false, true }) {
        SCOPED_TRACE(storedEmpty);
        SyncFixture f;
        f.acceptFolders();
        f.acceptPushes();
        if (storedEmpty) {
            const qint64 old = f.addFolder(QStringLiteral("F"));
            // The sync id here is an empty string, not null. Code that tests just for null would
            // take the folder as bound and push its notes with an empty folder id.
            await(f.db->update(FoldersCompanion { .remoteId = std::optional<qint64>(50), .syncId = optionalText("") },
                FoldersTable::id == old));
        }
        serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" }, { "syncId", "" } } }),
            { { "50", Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "name", "N" } } }) } });
        f.stub.on("GET", "/api/api/article/k1/content.md", [](const StubRequest&) { return StubResponse::text("t"); });
        EXPECT_TRUE(f.pull().foldersCompleted);
        const std::vector<Folder> folders = folderRows(f);
        ASSERT_EQ(folders.size(), 1u);
        if (!storedEmpty) {
            // An empty sync id from the service is stored as null, the same as having none.
            EXPECT_EQ(folders[0].syncId, std::nullopt);
        }

        // The editor's push of the pulled note: its folder first, then the note.
        const Article note = articleWithSyncId(f, QStringLiteral("k1")).value();
        // The folder has to get its sync id before the note is queued and flushed, because the
        // push of the note names its folder by that id.
        await(ensureAncestorFoldersBound(*f.container, note.folderId, test::learnerGuardOf(*f.container)));
        await(
            enqueueArticleChange(*f.container, note.id, QStringLiteral("update"), test::learnerGuardOf(*f.container)));
        f.settle();
        EXPECT_TRUE(f.flush().ran);
        const QString folderSyncId = f.folder(folders[0].id).syncId.value_or(QString());
        EXPECT_FALSE(folderSyncId.isEmpty());
        ASSERT_EQ(f.pushes().size(), 1u);
        // The push must carry the very id the local folder now holds, or the note would reach the
        // service outside its folder.
        EXPECT_EQ(SyncFixture::metaOf(f.pushes()[0])["folderSyncId"], folderSyncId.toStdString());
        EXPECT_EQ(f.task(QStringLiteral("article"), QStringLiteral("k1")).syncStatus, QStringLiteral("success"));
    }
}

TEST(LibraryPull, ADeletedNoteHoldingTheKeyIsRevived)
{
    SyncFixture f;
    const qint64 row = f.addNote(QStringLiteral("k1"), std::nullopt);
    // The deleted row already holds the key "k1". The pull has to reuse it, so the test reads the
    // same row id afterwards instead of searching for a new row.
    await(f.db->update(ArticlesCompanion { .syncId = optionalText("k1"),
                           .deletedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000)) },
        ArticlesTable::id == row));
    serveLibrary(f, Json::array({ { { "id", 50 }, { "name", "F" }, { "syncId", "s-f" } } }),
        { { "50",
            Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "name", "Back" } },
                { { "id", "m" }, { "syncId", "k2" }, { "name", "Other" } } }) } });
    f.stub.on("GET", "/api/api/article/k1/content.md", [](const StubRequest&) { return StubResponse::text("1"); });
    f.stub.on("GET", "/api/api/article/k2/content.md", [](const StubRequest&) { return StubResponse::text("2"); });
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.foldersCompleted) << result.failure.toStdString();
    const Article revived = f.article(row);
    EXPECT_FALSE(revived.deletedAt.has_value());
    EXPECT_EQ(revived.title, optionalText("Back"));
    // The revived note also moves into the folder it was pulled from; it had none before.
    EXPECT_EQ(revived.folderId, std::optional<qint64>(folderRows(f).at(0).id));
    // The item after the revived one is stored too, so reviving a row does not cut the folder
    // short.
    EXPECT_TRUE(articleWithSyncId(f, QStringLiteral("k2")).has_value());
    EXPECT_EQ(noteFile(f, QStringLiteral("k2")), "2");
}

TEST(LibraryPull, AFolderWhoseNameCannotBeStoredIsSkippedAndTheRestArrive)
{
    SyncFixture f;
    // An empty name and one of 256 characters are both refused by storage. They come before the
    // good folder so that stopping at the first refusal would lose it.
    serveLibrary(f,
        Json::array({ { { "id", 40 }, { "name", "" }, { "syncId", "s-empty" } },
            { { "id", 45 }, { "name", std::string(256, 'x') } },
            { { "id", 50 }, { "name", "F" }, { "syncId", "s-f" } } }),
        { { "40", Json::array({ { { "id", "a" }, { "syncId", "lost" }, { "name", "A" } } }) },
            { "50", Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "name", "N" } } }) } });
    f.stub.on("GET", "/api/api/article/k1/content.md", [](const StubRequest&) { return StubResponse::text("t"); });
    const SyncPullResult result = f.pull();
    EXPECT_TRUE(result.foldersCompleted) << result.failure.toStdString();
    // Skipped folders are counted on their own and do not stop the folders from being reported as
    // complete.
    EXPECT_EQ(result.skippedFolders, 2);
    const std::vector<Folder> folders = folderRows(f);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, QStringLiteral("F"));
    EXPECT_EQ(articleWithSyncId(f, QStringLiteral("k1"))->folderId, std::optional<qint64>(folders[0].id));
    // The notes of a skipped folder are not stored either, as there is no local folder to put them
    // in.
    EXPECT_FALSE(articleWithSyncId(f, QStringLiteral("lost")).has_value());
    EXPECT_EQ(f.refreshCounter(), 1);
}

TEST(LibraryPull, TwoPullsStartedTogetherBindEachFolderOnce)
{
    SyncFixture f;
    serveLibrary(f, Json::array({ { { "id", 80 }, { "name", "New" } } }), {});
    // Both pulls are started before either is awaited, so they can overlap. If each looked for
    // "New" before the other had inserted it, two rows would be made.
    auto first = syncRemoteToLocal(*f.container);
    auto second = syncRemoteToLocal(*f.container);
    EXPECT_TRUE(await(std::move(first)).allDone());
    EXPECT_TRUE(await(std::move(second)).allDone());
    EXPECT_EQ(folderRows(f).size(), 1u);
    // Both pulls really ran to the end, each raising the counter once; the second was not simply
    // dropped.
    EXPECT_EQ(f.refreshCounter(), 2);
}

} // namespace
