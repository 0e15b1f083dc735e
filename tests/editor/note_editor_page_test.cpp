// The single-note page against the service stub: loading plain and locked documents, saving with
// the loaded salt, refusing a save of a document it does not hold, and the image style edit.
#include "notes/notes_fixture.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/column/notes_share.h"
#include "features/notes/presentation/editor/note_password_dialog.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The page under an overlay layer in a plain window, without the rest of the app. It takes the
// container and the clock from the fixture, so it has to be declared after the fixture and is then
// destroyed before it.
struct PageHost {
    PageHost(NotesFixture& f, const QString& docId, QSize size = QSize(1280, 800))
    {
        host.resize(size);
        overlays = new OverlayHost(f.clock, &host);
        overlays->resize(size);
        page = new NoteEditorPage(PageContext { f.container.get(), nullptr, overlays }, docId, &host);
        page->resize(size);
        // The page was created after the overlays and would be stacked above them; raised, dialogs
        // and snack bars lie on top of it.
        overlays->raise();
        host.show();
    }
    // Waits for a dialog to come up, since it is opened by a coroutine and not by the call the
    // test just made. The modal content is searched for a child of type T first, then tried
    // itself. Null comes back if none appeared, so callers assert before using it.
    template <class T> T* dialog()
    {
        T* found = nullptr;
        waitUntil([&] {
            return (found = overlays->topModalContent() ? overlays->topModalContent()->findChild<T*>()
                               ?: qobject_cast<T*>(overlays->topModalContent())
                                                        : nullptr)
                != nullptr;
        });
        return found;
    }
    void shoot(const QString& name)
    {
        // Pictures are written just when the variable names a folder; in a normal run the method
        // returns here.
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        // A dialog that has just changed relays itself out over a few turns of the event loop.
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::processEvents();
        }
        host.grab().save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    // Owns the two widgets below as their Qt parent; they are raw pointers and are not deleted by
    // hand.
    QWidget host;
    OverlayHost* overlays = nullptr;
    NoteEditorPage* page = nullptr;
};

// Serves one document for loading and accepts its saves. The GET answer is fixed at this point: a
// later PUT does not change what a second page loads.
void serveDoc(NotesFixture& f, const QString& content)
{
    f.reply("GET", "/library/d1", Json { { "id", "d1" }, { "name", "Doc" }, { "content", content.toStdString() } });
    f.reply("PUT", "/library/d1", Json { { "id", "d1" }, { "name", "Doc" } });
}

// The text of the newest save. Loads and saves share one path, so the list is walked from the end
// and filtered by method. The result is empty if nothing was saved, which a test expecting an
// empty text could not tell apart.
QString sentContent(NotesFixture& f)
{
    const std::vector<StubRequest> puts = f.stub.requestsTo("/api/library/d1");
    for (auto it = puts.rbegin(); it != puts.rend(); ++it) {
        if (it->method == "PUT") {
            return QString::fromStdString(it->json().at("content").get<std::string>());
        }
    }
    return QString();
}

TEST(NoteEditorPage, PlainDocumentLoadsAndSaves)
{
    NotesFixture f;
    serveDoc(f, QStringLiteral("# Doc\nbody"));
    PageHost h(f, QStringLiteral("d1"));
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    EXPECT_EQ(h.page->text(), QStringLiteral("# Doc\nbody"));
    EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("加密"));
    h.shoot(QStringLiteral("note_page_plain.png"));
    h.page->togglePreview();
    h.shoot(QStringLiteral("note_page_plain_preview.png"));
    // The host has no layout, so window, page and overlays are each given the phone size by hand.
    h.host.resize(390, 844);
    h.page->resize(390, 844);
    h.overlays->resize(390, 844);
    h.shoot(QStringLiteral("note_page_plain_phone.png"));
    // Back from the preview to the editor before the text is changed.
    h.page->togglePreview();
    h.page->setText(QStringLiteral("changed"));
    await(h.page->save());
    EXPECT_EQ(sentContent(f), QStringLiteral("changed"));
}

TEST(NoteEditorPage, LockedDocumentKeepsItsSaltAndCancelLeavesNothingToSave)
{
    NotesFixture f;
    const std::shared_ptr<NoteCrypto> crypto = f.container->read(noteCryptoProvider);
    // A real envelope made with the app's own crypto, so the page has to derive the key from the
    // password and the salt stored in it.
    const QString envelope = await(crypto->encrypt(QStringLiteral("hidden"), QStringLiteral("pw")));
    serveDoc(f, envelope);
    {
        PageHost h(f, QStringLiteral("d1"));
        NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
        ASSERT_NE(dialog, nullptr);
        h.shoot(QStringLiteral("note_page_locked_dialog.png"));
        // A wrong password is announced and the dialog stays for another try.
        dialog->field()->setText(QStringLiteral("nope"));
        dialog->confirmButton()->click();
        // The password check runs asynchronously, so the error is waited for and not read straight
        // after the click.
        ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }));
        EXPECT_EQ(*dialog->error(), QStringLiteral("密码错误"));
        EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("密码错误"));
        EXPECT_EQ(h.dialog<NotePasswordDialog>(), dialog) << "the same dialog stays open";
        // Loading is not over until the password question is answered, by the right password or by
        // cancelling.
        EXPECT_TRUE(h.page->isLoading());
        h.shoot(QStringLiteral("note_page_locked_dialog_wrong.png"));
        // Typed with a stray space, the password still opens it (as typed, then trimmed).
        dialog->field()->setText(QStringLiteral(" pw"));
        dialog->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
        EXPECT_EQ(h.page->text(), QStringLiteral("hidden"));
        EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("解除加密"));
        h.shoot(QStringLiteral("note_page_unlocked.png"));
        await(h.page->save());
        const QString sent = sentContent(f);
        EXPECT_TRUE(NoteCrypto::isEnvelope(sent));
        // A save encrypts again but keeps the document's salt and does not draw a new one.
        EXPECT_EQ(NoteCrypto::extractSalt(sent), NoteCrypto::extractSalt(envelope)) << "the loaded salt";
        // Opens with "pw", which shows that the page kept the trimmed password that worked and not
        // " pw" as it was typed.
        EXPECT_EQ(await(crypto->decrypt(sent, QStringLiteral("pw"))), QStringLiteral("hidden"));
    }
    // Counted before the second page exists, because its GET goes to the same path and has to fall
    // into the difference checked below.
    const size_t before = f.stub.requestsTo("/api/library/d1").size();
    PageHost h(f, QStringLiteral("d1"));
    NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    h.shoot(QStringLiteral("note_page_locked.png"));
    // After cancelling, the empty editor does not stand for an empty document: saving it would
    // overwrite the locked text, so the page reports that it holds none.
    EXPECT_FALSE(h.page->holdsText());
    EXPECT_TRUE(h.page->text().isEmpty());
    EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("解除加密"));
    await(h.page->save());
    EXPECT_EQ(f.stub.requestsTo("/api/library/d1").size(), before + 1) << "only the GET: the save is refused";

    // "解除加密" first asks again, then sends the plain text.
    QCoro::Task<> unlocking = h.page->removeEncryption();
    dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("pw"));
    dialog->confirmButton()->click();
    await(std::move(unlocking));
    EXPECT_EQ(sentContent(f), QStringLiteral("hidden"));
    EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("加密"));
}

TEST(NoteEditorPage, LockingAsksTwiceThenUnlockingSendsPlainText)
{
    NotesFixture f;
    serveDoc(f, QStringLiteral("plain body"));
    PageHost h(f, QStringLiteral("d1"));
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    QCoro::Task<> locking = h.page->setEncryption();
    NotePasswordDialog* dialog = h.dialog<NotePasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->confirmField(), nullptr) << "the password is typed twice";
    dialog->field()->setText(QStringLiteral(" secret "));
    // Differs from the first field by the trailing space alone: the two are compared as typed,
    // without trimming.
    dialog->confirmField()->setText(QStringLiteral(" secret"));
    dialog->confirmButton()->click();
    // Read without waiting, as the comparison needs no decryption and is done within the click.
    EXPECT_EQ(dialog->error().value_or(QString()), QStringLiteral("密码不一致或为空"));
    EXPECT_EQ(h.dialog<NotePasswordDialog>(), dialog) << "a mismatch keeps the dialog";
    h.shoot(QStringLiteral("note_page_lock_mismatch.png"));
    dialog->confirmField()->setText(QStringLiteral(" secret "));
    dialog->confirmButton()->click();
    await(std::move(locking));
    const QString locked = sentContent(f);
    ASSERT_TRUE(NoteCrypto::isEnvelope(locked));
    const std::shared_ptr<NoteCrypto> crypto = f.container->read(noteCryptoProvider);
    EXPECT_EQ(await(crypto->decrypt(locked, QStringLiteral(" secret "))), QStringLiteral("plain body"))
        << "a new lock keeps the password exactly as typed";
    EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("解除加密"));

    // No dialog is answered here, unlike after a cancelled load: the page still has the password
    // it was locked with.
    await(h.page->removeEncryption());
    EXPECT_EQ(sentContent(f), QStringLiteral("plain body"));
    EXPECT_EQ(h.page->lockButton()->text(), QStringLiteral("加密"));
}

TEST(NoteEditorPage, SaveBeforeOrAfterAFailedLoadIsRefused)
{
    NotesFixture f;
    // The failure is in the body's code field; no HTTP status is passed here, unlike in the
    // vocabulary test.
    f.stub.onJson("GET", "/api/library/d1", Json { { "code", 500 }, { "message", "down" } });
    // A save would be accepted if one were sent, so its absence comes from the page and not from
    // the service.
    f.reply("PUT", "/library/d1", Json { { "id", "d1" }, { "name", "Doc" } });
    PageHost h(f, QStringLiteral("d1"));
    // Called before the load has been waited for, while the page does not yet know the document's
    // text.
    await(h.page->save());
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    // The failure stands in place of the editor, in the theme's error colour, in words.
    ASSERT_TRUE(h.page->loadError().has_value());
    QLabel* shown = h.page->loadErrorLabel();
    // isVisible is true only if the parents are visible too, which is why the host is shown in its
    // constructor.
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(h.page->editor()->isVisible());
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("加载失败："))) << shown->text().toStdString();
    // Something has to follow the prefix, but the wording of the reason is left open.
    EXPECT_GT(shown->text().size(), QStringLiteral("加载失败：").size());
    EXPECT_EQ(shown->palette().color(QPalette::WindowText), AppColors::color(ColorScheme::light().error));
    h.shoot(QStringLiteral("note_page_failed.png"));
    h.page->setText(QStringLiteral("typed after a failed load"));
    await(h.page->save());
    // Looks at the recorded requests of both attempts, the one before the load ended and the one
    // after it failed.
    for (const StubRequest& request : f.stub.requestsTo("/api/library/d1")) {
        EXPECT_NE(request.method, "PUT");
    }
}

TEST(NoteEditorPage, StyleEditRewritesOnlyTheFirstMatchingImageLine)
{
    NotesFixture f;
    serveDoc(f, QStringLiteral("a\n![x](p.png)\nb\n![y](p.png)\n"));
    PageHost h(f, QStringLiteral("d1"));
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    NoteImageStyle style;
    style.widthFactor = 0.5;
    // Both images have the same source; the edit is asked for the one with the alt text "x", and
    // the line of "y" must come out untouched.
    QCoro::Task<> editing = h.page->editImageStyle(QStringLiteral("p.png"), QStringLiteral("x"), NoteImageStyle {});
    NoteImageEditorSheet* sheet = h.dialog<NoteImageEditorSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->setStyle(style);
    sheet->doneButton()->click();
    await(std::move(editing));
    // Built with the same toMarkdown the app uses, so the test checks which line is rewritten and
    // does not pin down how a style is spelled.
    const QString expected = QStringLiteral("a\n")
        + NoteImageBlock { .alt = QStringLiteral("x"), .src = QStringLiteral("p.png") }.toMarkdown(style)
        + QStringLiteral("\nb\n![y](p.png)\n");
    EXPECT_EQ(h.page->text(), expected);
    ASSERT_TRUE(waitUntil([&] { return sentContent(f) == expected; })) << "saved at once";
    // A source that is not in the text changes nothing.
    h.page->deleteImage(QStringLiteral("missing.png"));
    EXPECT_EQ(h.page->text(), expected);
}

// The message is compared as a prefix, because a reason may follow it; an empty one means that no
// snack bar may appear.
struct VocabCase {
    const char* name;
    const char* word;
    int status; // 0: nothing reaches the service
    const char* message;
};

TEST(NoteEditorPage, SavingAWordSendsItTrimmedAndReportsTheOutcome)
{
    for (const VocabCase& c : { VocabCase { "added", "  serendipity ", 200, "已加入生词本" },
             VocabCase { "refused", "serendipity", 500, "失败：" }, VocabCase { "blank word", "   ", 0, "" } }) {
        // A new fixture for every row, so that requests counted in one row cannot come from
        // another.
        NotesFixture f;
        serveDoc(f, QStringLiteral("body"));
        // The blank word takes the second branch as well. It is not meant to reach the service,
        // and if it did, the count of posts below would show it.
        if (c.status == 200) {
            f.reply("POST", "/vocabulary", nullptr);
        } else {
            f.stub.onJson("POST", "/api/vocabulary", Json { { "code", 500 }, { "message", "down" } }, 500);
        }
        PageHost h(f, QStringLiteral("d1"));
        ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
        // Whatever loading announced is cleared, so the text read at the end comes from saving the
        // word.
        h.overlays->clearSnackBars();
        QCoro::Task<> saving = h.page->saveToVocab();
        NotesFieldsDialog* dialog = h.dialog<NotesFieldsDialog>();
        ASSERT_NE(dialog, nullptr) << c.name;
        dialog->field(0)->setText(QString::fromUtf8(c.word));
        dialog->field(1)->setText(QStringLiteral(" 意外发现 "));
        dialog->confirmButton()->click();
        await(std::move(saving));
        const std::vector<StubRequest> posts = f.stub.requestsTo("/api/vocabulary");
        // Asserted before posts[0] is read. For the blank word the dialog is confirmed and the
        // task still ends, with no request made.
        ASSERT_EQ(posts.size(), c.status ? 1u : 0u) << c.name;
        if (!posts.empty()) {
            EXPECT_EQ(posts[0].json().at("word"), "serendipity") << c.name;
            EXPECT_EQ(posts[0].json().at("meaningCn"), "意外发现") << c.name;
        }
        const QString shown = h.overlays->currentSnackBarText();
        EXPECT_TRUE(*c.message ? shown.startsWith(QString::fromUtf8(c.message)) : shown.isEmpty())
            << c.name << ": " << shown.toStdString();
    }
}

TEST(NoteEditorPage, ShareSheetCopiesTheTextAsItStands)
{
    NotesFixture f;
    serveDoc(f, QStringLiteral("body"));
    PageHost h(f, QStringLiteral("d1"));
    ASSERT_TRUE(waitUntil([&] { return !h.page->isLoading(); }));
    // Left unsaved on purpose: the copied text has to be the editor's, not the one the service
    // returned.
    h.page->setText(QStringLiteral("edited, not saved"));
    QCoro::Task<> sharing = h.page->onShare();
    NotesShareSheet* sheet = h.dialog<NotesShareSheet>();
    ASSERT_NE(sheet, nullptr);
    // Rows count from 0; the fourth one copies the full text.
    sheet->row(3)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("edited, not saved"));
    EXPECT_EQ(h.overlays->currentSnackBarText(), QStringLiteral("已复制全文"));
    EXPECT_EQ(h.dialog<NotesShareSheet>(), sheet) << "copying leaves the sheet open";
    // Sharing lasts as long as the sheet is open. It is closed first, or the await below would not
    // return, and the task is finished before the page goes away.
    h.overlays->closeTop();
    await(std::move(sharing));
}

} // namespace
