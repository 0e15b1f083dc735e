// Import, attachments and image insertion of the editor column on a temporary storage root and the
// service stub: the routes and the appended blank line, the rows of local and uploaded attachments,
// the image line and its stored name, refusals of a locked note and late results after a switch.
#include "editor/notes_column_fixture.h"

#include "core/async/completion.h"
#include "core/persistence/tables/sync_tables.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/domain/note_image_style.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_attachments_dialog.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/column/notes_image_insertion.h"
#include "features/notes/presentation/column/notes_import_dialog.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"
#include "support/wait.h"
#include "support/zip_builder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <atomic>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Opens the import dialog and hands it back typed. The result is null when the top modal is
// missing or is of another type, so the refusal helper can use the null itself as proof that
// nothing opened.
NotesImportDialog* openImport(NotesColumnFixture& fixture)
{
    fixture.column->showImportDialog();
    return qobject_cast<NotesImportDialog*>(fixture.topDialog());
}

// The empty filter reads the whole table. That is enough because a fixture has its own database,
// so the rows can only come from the test at hand.
std::vector<Attachment> columnAttachments(NotesColumnFixture& fixture)
{
    return await(fixture.db->select<AttachmentsTable>({}));
}

QByteArray columnPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before it is encoded.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name from which Qt could pick one.
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the cipher text of "secret" as the body of the note's file, so loading the note gives a
// locked session. It goes through the container's own crypto provider, the one the column's side
// of the container also reads.
void lockNote(NotesColumnFixture& fixture, const QString& noteId)
{
    fixture.writeNote(noteId, await(fixture.container->read(noteCryptoProvider)->encrypt("secret", "pw")));
}

// Runs each file type through choose and import, and compares the whole editor text, so both the
// decoding and the joint with the old text are checked.
TEST(NotesColumnImportTest, FileRoutesAppendAfterABlankLine)
{
    struct Case {
        QString name;
        QByteArray bytes;
        QString before;
        QString expected;
    };
    // The smallest document the import has to cope with here: a content types part and a body with
    // one paragraph of one run, whose text is what should arrive.
    const QByteArray docx = buildZip({ { "[Content_Types].xml", "<Types/>" },
        { "word/document.xml",
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
            "<w:p><w:r><w:t>From Word</w:t></w:r></w:p></w:body></w:document>" } });
    // The joint is two newlines put after the old text as it stands: "x\n" becomes "x\n\n\nFrom
    // Word", since its own newline is kept, while an empty note gets no joint at all. The lone
    // bytes e9 and e8 are not valid UTF-8 and must come out as é and è, whereas the Chinese text
    // is valid UTF-8 and must stay so. The upper-case NOTES.MD checks that the extension is
    // matched without regard to case.
    const std::vector<Case> cases {
        { "latin.txt", QByteArray("caf\xe9 cr\xe8me"), "abc", "abc\n\ncafé crème" },
        { "NOTES.MD", QString("中文 **md**").toUtf8(), "", "中文 **md**" },
        { "doc.docx", docx, "x\n", "x\n\n\nFrom Word" },
        { "paper.pdf", QByteArray("%PDF-1.4"), "x", "x\n\nPDF text" },
        { "n.markdown", QByteArray("caf\xe9"), "x", "x\n\ncafé" },
    };
    for (const Case& test : cases) {
        NotesColumnFixture fixture;
        // The route is registered for every case, so the request count at the end of the loop
        // shows a choice made by the dialog and not a missing answer.
        fixture.reply("POST", "/articles/import/pdf", "PDF text");
        fixture.writeNote("n", test.before);
        fixture.open("n", std::nullopt);
        NotesImportDialog* dialog = openImport(fixture);
        ASSERT_NE(dialog, nullptr);
        // The fake picker answers from this list, so it has to be filled before chooseFile() runs.
        fixture.files->next = { fixture.tempFile(test.name, test.bytes) };
        await(dialog->chooseFile());
        await(dialog->runImport());
        EXPECT_EQ(fixture.column->editor()->currentContent(), test.expected) << test.name.toStdString();
        EXPECT_EQ(fixture.topDialog(), nullptr) << "closed after the import";
        // The import changes the editor's text and leaves the writing to the session's delayed
        // save, so a save is still pending here.
        EXPECT_TRUE(fixture.column->editor()->session()->isSavePending());
        EXPECT_EQ(fixture.stub.requestsTo("/api/articles/import/pdf").size(), test.name.endsWith(".pdf") ? 1u : 0u);
    }
}

// Takes one dialog through its failures in turn, then imports twice. A failed import has to leave
// the dialog open, because the following steps go on using the same pointer.
TEST(NotesColumnImportTest, UrlModeMessagesAndTwoImports)
{
    NotesColumnFixture fixture;
    fixture.writeNote("n", "start");
    fixture.open("n", std::nullopt);
    NotesImportDialog* dialog = openImport(fixture);
    dialog->setUrlMode(true);
    // Blanks alone count as no input, and the check comes before the network: the dialog is idle
    // again and the stub has seen no request.
    dialog->urlField()->setText("   ");
    await(dialog->runImport());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("请输入 URL"));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(fixture.stub.requests().empty());

    fixture.reply("POST", "/articles/crawl", Json { { "title", "T" }, { "content", "" } });
    // The blanks around the text are cut only for the request. The field keeps them, which the
    // "inputs stay" check further down relies on.
    dialog->urlField()->setText(" https://example.com/a ");
    await(dialog->runImport());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("抓取内容为空"));
    EXPECT_EQ(fixture.stub.requestsTo("/api/articles/crawl").front().json()["url"], "https://example.com/a");

    // No file was ever chosen in this dialog, so file mode has to complain about that and not fall
    // back on the text still in the URL field.
    dialog->setUrlMode(false);
    await(dialog->runImport());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("请选择文件"));

    // The failure is in the body's own code, which reply() cannot produce because it wraps its
    // data in code 200. Only the end of the label is compared, which leaves room for words before
    // the service's message.
    fixture.stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "抓取失败" } });
    dialog->setUrlMode(true);
    await(dialog->runImport());
    EXPECT_TRUE(dialog->errorLabel()->text().endsWith(QStringLiteral("抓取失败")))
        << dialog->errorLabel()->text().toStdString();
    EXPECT_EQ(dialog->urlField()->text(), QStringLiteral(" https://example.com/a ")) << "inputs stay";

    fixture.reply("POST", "/articles/crawl", Json { { "content", "web text" } });
    await(dialog->runImport());
    // The successful import closed the first dialog, so the old pointer must not be used again and
    // a new dialog is fetched.
    dialog = openImport(fixture);
    dialog->setUrlMode(true);
    dialog->urlField()->setText("https://example.com/b");
    await(dialog->runImport());
    // The second import lands after the first one, with its own blank line, and does not replace
    // it.
    EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("start\n\nweb text\n\nweb text"));
}

namespace {

// Import, attachments and image insertion all stop before any dialog, picker or row; `message` is
// what they say ("" for nothing).
void expectToolbarWritesRefused(NotesColumnFixture& fixture, const QString& message)
{
    EXPECT_EQ(openImport(fixture), nullptr);
    EXPECT_EQ(fixture.snackText(), message);
    // Awaiting the call works here because a refusal ends it without a dialog. The tests that
    // expect a dialog don't await it, since they have to work on the open dialog next.
    await(fixture.column->showAttachmentDialog());
    EXPECT_EQ(fixture.topDialog(), nullptr);
    // A valid picture is on offer, so an empty attachments table can't be put down to an empty
    // choice.
    fixture.files->next = { fixture.tempFile("p.png", columnPng(4, 4)) };
    await(fixture.column->pickAndInsertImage());
    EXPECT_EQ(fixture.files->opened, 0) << "refused before the picker";
    EXPECT_TRUE(columnAttachments(fixture).empty());
    EXPECT_EQ(fixture.snackText(), message);
}

} // namespace

// Covers two ways an import may not touch a note: the note is locked from the start, or the
// learner has moved on to another note by the time the text arrives.
TEST(NotesColumnImportTest, LockedNoteIsRefusedAndALateImportIsDropped)
{
    NotesColumnFixture fixture;
    lockNote(fixture, "locked");
    fixture.open("locked", std::nullopt);
    ASSERT_TRUE(fixture.column->editor()->session()->isLocked());
    expectToolbarWritesRefused(fixture, QStringLiteral("此文章已加密，请先解锁"));

    fixture.reply("POST", "/articles/crawl", Json { { "content", "late text" } });
    fixture.writeNote("a", "A");
    fixture.writeNote("b", "B");
    fixture.open("a", std::nullopt);
    NotesImportDialog* dialog = openImport(fixture);
    dialog->setUrlMode(true);
    dialog->urlField()->setText("https://example.com");
    // The task is started but not awaited, so the dialog can be closed and the note switched
    // before the import is brought to its end.
    auto importing = dialog->runImport();
    fixture.overlays->closeTop();
    fixture.open("b", std::nullopt);
    await(std::move(importing));
    // The late text belongs to neither place: note b in the editor is unchanged, and note a's file
    // is not written behind the learner's back.
    EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("B"));
    EXPECT_EQ(fixture.readNote("a"), QStringLiteral("A"));
}

TEST(NotesColumnImportTest, ANoteThatFailedToLoadIsRefusedWithoutTheLockedWarning)
{
    NotesColumnFixture fixture(signedInSession());
    // The note has no local file, and its request to the service fails with status 500, so the
    // session ends up with a load error and no text.
    fixture.stub.onJson("GET", "/api/library/remote", Json { { "message", "down" } }, 500);
    fixture.open("remote", std::nullopt);
    ASSERT_TRUE(fixture.column->editor()->session()->loadError().has_value());
    // Without this the test could pass through the locked path. The refusal has to come from the
    // load error, and it is silent, hence the empty message.
    ASSERT_FALSE(fixture.column->editor()->session()->isLocked());
    expectToolbarWritesRefused(fixture, QString());
}

// With a local session, attaching copies the files into the note's own storage and adds rows
// marked localOnly, without a single request.
TEST(NotesColumnAttachmentsTest, LocalFilesAndRowsShowInTheTab)
{
    NotesColumnFixture fixture(SessionSnapshot::local());
    const qint64 article = fixture.addNote("n");
    fixture.writeNote("n", "x");
    fixture.open("n", article);
    // The next line reads the top dialog at once, so the dialog has to be up by the time this call
    // returns to the test.
    fixture.column->showAttachmentDialog();
    auto* dialog = qobject_cast<NotesAttachmentsDialog*>(fixture.topDialog());
    ASSERT_NE(dialog, nullptr);
    // Nothing has been chosen yet, so there is nothing to upload.
    EXPECT_FALSE(dialog->uploadButton()->isEnabled());
    fixture.files->next = { fixture.tempFile("a.txt", "aaa"), fixture.tempFile("b c.pdf", "bbbb") };
    await(dialog->chooseFiles());
    ASSERT_EQ(dialog->chosenFiles().size(), 2);
    await(dialog->attach());
    EXPECT_EQ(fixture.topDialog(), nullptr);
    EXPECT_EQ(fixture.snackText(), QStringLiteral("已上传 2 个附件"));
    const std::vector<Attachment> rows = columnAttachments(fixture);
    ASSERT_EQ(rows.size(), size_t(2));
    for (const Attachment& row : rows) {
        EXPECT_EQ(row.docId, QStringLiteral("n"));
        EXPECT_EQ(row.articleId, article);
        EXPECT_EQ(row.syncStatus, QStringLiteral("localOnly"));
    }
    // The second row is the second file chosen, with its blank kept in the name; "bbbb" gives the
    // size of 4. Image insertion, by contrast, rewrites such names.
    EXPECT_EQ(rows[1].fileName, QStringLiteral("b c.pdf"));
    EXPECT_EQ(rows[1].fileSize, 4);
    LocalNoteFileStore store(fixture.notesFolder());
    EXPECT_EQ(await(store.readAttachment("n", "b c.pdf")), QByteArray("bbbb"));
    // The list is looked up by the note's id and not by the article's, so a row without the right
    // docId would be missing from it.
    const std::vector<AttachmentInfo> listed = await(fixture.container->future(localArticleAttachmentsProvider("n")));
    EXPECT_EQ(listed.size(), size_t(2));
    EXPECT_TRUE(fixture.stub.requests().empty());
}

// The row's syncId "57" is what turns into the article in the upload path. The test also picks the
// same file name twice.
TEST(NotesColumnAttachmentsTest, SignedInUploadsToTheServiceArticle)
{
    NotesColumnFixture fixture(signedInSession());
    const qint64 article = await(fixture.db->insert(ArticlesCompanion::insert({ .sourceType = "NOTE" },
        { .title = std::optional<QString>("N"),
            .fileName = std::optional<QString>("n.md"),
            .syncId = std::optional<QString>("57") })));
    fixture.writeNote("n", "x");
    fixture.open("n", article);
    // The ids count up from 900, so a row's serverAttachmentId tells which upload's answer it
    // kept.
    std::atomic<int> next = 900;
    fixture.stub.on("POST", "/api/articles/57/attachments", [&next](const StubRequest&) {
        return StubResponse::json(Json { { "code", 200 }, { "data", { { "id", next++ } } } });
    });
    fixture.column->showAttachmentDialog();
    auto* dialog = qobject_cast<NotesAttachmentsDialog*>(fixture.topDialog());
    ASSERT_NE(dialog, nullptr);
    fixture.files->next = { fixture.tempFile("a.txt", "one"), fixture.tempFile("b.txt", "two") };
    await(dialog->chooseFiles());
    // A second choice adds to the first. tempFile() overwrites the earlier a.txt, so the same path
    // now holds "three!".
    fixture.files->next = { fixture.tempFile("a.txt", "three!") };
    await(dialog->chooseFiles());
    await(dialog->attach());
    // The message counts the three choices (a, b and a again), while uploads and rows go by name
    // and come to two. The size of 6 is that of "three!".
    EXPECT_EQ(fixture.snackText(), QStringLiteral("已上传 3 个附件"));
    EXPECT_EQ(fixture.stub.requestsTo("/api/articles/57/attachments").size(), size_t(2)) << "one upload per name";
    const std::vector<Attachment> rows = columnAttachments(fixture);
    ASSERT_EQ(rows.size(), size_t(2));
    EXPECT_EQ(rows[0].fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(rows[0].fileSize, 6);
    EXPECT_EQ(rows[0].serverAttachmentId, 900);
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(rows[0].docId, QStringLiteral("n")) << "the note's id, so the tab lists it";
    const std::vector<AttachmentInfo> listed = await(fixture.container->future(localArticleAttachmentsProvider("n")));
    EXPECT_EQ(listed.size(), size_t(2));
}

// The dialog closed while its upload waits, on the note's row or on the service: the files the
// learner chose still reach the service and the note's list, and nothing reads the gone dialog.
TEST(NotesColumnAttachmentsTest, ADialogClosedWhileItsUploadWaitsStillStoresTheFiles)
{
    for (const bool heldAtTheService : { false, true }) {
        SCOPED_TRACE(heldAtTheService ? "held at the service" : "held on the note's row");
        NotesColumnFixture fixture(signedInSession());
        const qint64 article = await(fixture.db->insert(ArticlesCompanion::insert({ .sourceType = "NOTE" },
            { .fileName = std::optional<QString>("n.md"), .syncId = std::optional<QString>("57") })));
        fixture.writeNote("n", "x");
        fixture.open("n", article);
        fixture.stub.on("POST", "/api/articles/57/attachments", [](const StubRequest&) {
            return StubResponse::json(Json { { "code", 200 }, { "data", { { "id", 900 } } } });
        });
        fixture.column->showAttachmentDialog();
        // A QPointer turns null when the dialog is deleted, which is how the test can tell that it
        // is really gone.
        QPointer<NotesAttachmentsDialog> dialog = qobject_cast<NotesAttachmentsDialog*>(fixture.topDialog());
        ASSERT_NE(dialog, nullptr);
        dialog->addFiles({ fixture.tempFile("a.txt", "one") });

        // Declared ahead of the transaction that refers to it, so it outlives that task.
        Completion<> release;
        std::optional<QCoro::Task<>> rowHeld;
        std::shared_ptr<StubHold> serviceHeld;
        if (heldAtTheService) {
            serviceHeld = fixture.stub.hold("POST", "/api/articles/57/attachments");
        } else {
            // This transaction stays open until `release` completes, so attach() gets stuck behind
            // it at its first database step, before it has reached the service.
            rowHeld.emplace(fixture.db->transaction([&release](Executor&) -> QCoro::Task<> { co_await release; }));
        }
        QCoro::Task<> attaching = dialog->attach();
        if (serviceHeld) {
            // The dialog may only be closed once the request has reached the stub; closing earlier
            // would test a different moment of the upload.
            ASSERT_TRUE(waitUntil([&] { return serviceHeld->waiting() == 1; }));
        }
        ASSERT_TRUE(dialog->isUploading());
        OverlayHost::close(dialog);
        // Waits for the deletion itself and not just the closing, so that the rest of attach()
        // runs without its dialog.
        ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        if (serviceHeld) {
            serviceHeld->release();
        } else {
            release.complete();
            await(std::move(*rowHeld));
        }
        await(std::move(attaching));
        const std::vector<Attachment> rows = columnAttachments(fixture);
        ASSERT_EQ(rows.size(), size_t(1));
        // The id comes from the service's answer, so it shows that the answer was still handled
        // after the dialog had gone.
        EXPECT_EQ(rows[0].serverAttachmentId, 900);
        EXPECT_EQ(fixture.stub.requestsTo("/api/articles/57/attachments").size(), size_t(1));
    }
}

// Two different gaps: a note without an article row is refused before the dialog, while a row
// whose syncId is no number lets the dialog open and fails only on attach.
TEST(NotesColumnAttachmentsTest, NoRowOrNoServiceId)
{
    NotesColumnFixture fixture(signedInSession());
    fixture.writeNote("n", "x");
    fixture.open("n", std::nullopt);
    await(fixture.column->showAttachmentDialog());
    EXPECT_EQ(fixture.topDialog(), nullptr);
    EXPECT_EQ(fixture.snackText(), QStringLiteral("请先保存文章到服务器"));

    const qint64 article = await(fixture.db->insert(ArticlesCompanion::insert({ .sourceType = "NOTE" },
        { .fileName = std::optional<QString>("m.md"), .syncId = std::optional<QString>("abc") })));
    fixture.writeNote("m", "y");
    fixture.open("m", article);
    fixture.column->showAttachmentDialog();
    auto* dialog = qobject_cast<NotesAttachmentsDialog*>(fixture.topDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->addFiles({ fixture.tempFile("a.txt", "a") });
    await(dialog->attach());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("无法获取服务端文章ID"));
    // The dialog must leave its uploading state after the error, or the learner could not try
    // again.
    EXPECT_FALSE(dialog->isUploading());
    EXPECT_TRUE(fixture.stub.requests().empty());
}

// A blank or a parenthesis inside the target would break the Markdown image line, so each becomes
// an underscore: "my photo (1).png" gives "my_photo__1_.png". The row, the stored file and the
// line must all carry that same name.
TEST(NotesColumnImageTest, NameWithSpacesAndParenthesesGivesAValidImageLine)
{
    EXPECT_EQ(notesImageFileName("my photo (1).png"), QStringLiteral("my_photo__1_.png"));
    EXPECT_EQ(notesImageFileName(""), QStringLiteral("image.jpg"));
    NotesColumnFixture fixture;
    const qint64 article = fixture.addNote("n");
    fixture.writeNote("n", "ab");
    fixture.open("n", article);
    fixture.column->editor()->setPreview(false);
    // The cursor stands between a and b, so the image line has to split the text and get a newline
    // on both sides.
    fixture.column->editor()->editField()->setNoteCursor(NoteCursor::collapsed(1));
    fixture.files->next = { fixture.tempFile("my photo (1).png", columnPng(8, 6)) };
    await(fixture.column->pickAndInsertImage());
    const QString content = fixture.column->editor()->currentContent();
    EXPECT_EQ(content, QStringLiteral("a\n![图片](my_photo__1_.png)\nb"));
    const std::vector<NoteImageBlock> blocks = parseNoteImageBlocks(content, {});
    ASSERT_EQ(blocks.size(), size_t(1));
    const std::vector<Attachment> rows = columnAttachments(fixture);
    ASSERT_EQ(rows.size(), size_t(1));
    EXPECT_EQ(rows[0].fileName, blocks[0].src);
    EXPECT_EQ(rows[0].docId, QStringLiteral("n"));
    EXPECT_EQ(rows[0].articleId, article);
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("localOnly"));
    EXPECT_FALSE(await(LocalNoteFileStore(fixture.notesFolder()).readAttachment("n", blocks[0].src)).isEmpty());
    EXPECT_EQ(fixture.snackText(), QStringLiteral("正在插入图片..."));
    // The session is signed in, but addNote() gives the row neither a syncId nor a server id, so
    // there is nowhere to upload to and the row stays localOnly.
    EXPECT_TRUE(fixture.stub.requests().empty());
}

// A picture 2400 wide is brought down to 2000 and its height follows in proportion, 300 * 2000 /
// 2400 = 250. It is stored as JPEG, so the name changes from wide.png to wide.jpg in the row and
// in the line. This time the article is found by serverArticleId.
TEST(NotesColumnImageTest, WidePictureIsScaledAndASignedInRowIsSynced)
{
    NotesColumnFixture fixture(signedInSession());
    const qint64 article = await(fixture.db->insert(ArticlesCompanion::insert(
        { .sourceType = "NOTE" }, { .fileName = std::optional<QString>("n.md"), .serverArticleId = 31 })));
    fixture.stub.onJson("POST", "/api/articles/31/attachments", Json { { "code", 200 }, { "data", { { "id", 77 } } } });
    fixture.writeNote("n", "text");
    fixture.open("n", article);
    fixture.files->next = { fixture.tempFile("wide.png", columnPng(2400, 300)) };
    await(fixture.column->pickAndInsertImage());
    EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("text\n![图片](wide.jpg)"));
    const std::vector<Attachment> rows = columnAttachments(fixture);
    ASSERT_EQ(rows.size(), size_t(1));
    EXPECT_EQ(rows[0].fileName, QStringLiteral("wide.jpg"));
    EXPECT_EQ(rows[0].serverAttachmentId, 77);
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    const QByteArray stored = await(LocalNoteFileStore(fixture.notesFolder()).readAttachment("n", "wide.jpg"));
    QBuffer buffer;
    buffer.setData(stored);
    QImageReader reader(&buffer);
    // The reader works out the format from the bytes, as a buffer has no name, so this checks the
    // real encoding and not just the new suffix.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(2000, 250));
}

// Unlike a late import, a late image is not dropped: its row stays with note a, for which it was
// chosen. Only the line is left out, as the editor now shows note b.
TEST(NotesColumnImageTest, ALateImageKeepsItsNoteAndGetsNoLine)
{
    NotesColumnFixture fixture(signedInSession());
    const qint64 article = await(fixture.db->insert(ArticlesCompanion::insert(
        { .sourceType = "NOTE" }, { .fileName = std::optional<QString>("a.md"), .serverArticleId = 5 })));
    fixture.stub.onJson("POST", "/api/articles/5/attachments", Json { { "code", 200 }, { "data", { { "id", 1 } } } });
    fixture.writeNote("a", "A");
    fixture.writeNote("b", "B");
    fixture.open("a", article);
    fixture.files->next = { fixture.tempFile("p.png", columnPng(4, 4)) };
    auto inserting = fixture.column->pickAndInsertImage();
    // Switches notes while the insertion is still under way; the insertion has to remember its own
    // note and not ask the editor for the current one at the end.
    fixture.open("b", std::nullopt);
    await(std::move(inserting));
    EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("B"));
    EXPECT_EQ(fixture.readNote("a"), QStringLiteral("A"));
    const std::vector<Attachment> rows = columnAttachments(fixture);
    ASSERT_EQ(rows.size(), size_t(1));
    EXPECT_EQ(rows[0].docId, QStringLiteral("a"));
    EXPECT_EQ(rows[0].articleId, article);
}

} // namespace
