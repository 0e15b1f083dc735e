// An unlock belongs to the learner who entered the password (rows of the switch runner): Anna's
// locked note, unlocked in the notes tab's column or on the single-note page, is shown locked again
// once Ben signs in. Ben sees none of her plain text, and nothing he types is written under her key;
// what Anna typed before the switch is written under her key, for her.
#include "sync/account_switch_runner.h"

#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_locked_overlay.h"
#include "features/notes/presentation/editor/note_password_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Named apart from the other switch tables, which the unity build compiles in the same unit.
namespace kestrine::test::unlock_switch {

const QString kAnnasPassword = QStringLiteral("anna-pw");
const QString kAnnasNote = QStringLiteral("anna-note");
constexpr const char* kLockedDoc = "/api/library/anna-doc";

QString encrypted(const QString& text)
{
    return await(NoteCrypto().encrypt(text, kAnnasPassword));
}

// The plain text of an envelope under Anna's password ("" when it is none, or does not open).
QString openedWithAnnasPassword(const QString& envelope)
{
    if (!NoteCrypto::isEnvelope(envelope)) {
        return QString();
    }
    try {
        return await(NoteCrypto().decrypt(envelope, kAnnasPassword));
    } catch (...) {
        return QString();
    }
}

// Anna's note locked with her password, opened in the notes tab's column and unlocked there; with
// `typing`, she has typed a line that waits for its save when the session passes on. Ben then types
// into the same editor, at once (while the session changes) and afterwards.
void startColumn(SwitchRun& run, bool typing)
{
    run.seedAnnasNote();
    await(LocalNoteFileStore(run.notesFolder()).save(kAnnasNote, encrypted(QStringLiteral("anna text"))));
    auto* library = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    library->open(kAnnasNote, run.note);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    NotesEditorView* editor = library->column->editor();
    NoteEditorSession* session = editor->session();
    ASSERT_TRUE(session->isLocked());
    ASSERT_EQ(await(session->unlock(kAnnasPassword)), std::nullopt);
    ASSERT_EQ(editor->currentContent(), QStringLiteral("anna text"));
    const QString annasText = typing ? QStringLiteral("anna text, typed") : QStringLiteral("anna text");
    if (typing) {
        ASSERT_TRUE(session->edit(annasText));
        ASSERT_TRUE(session->isSavePending());
    }
    // Ben's keys the moment the session is his, before any screen has heard of it.
    auto refusedAtOnce = std::make_shared<std::optional<bool>>();
    run.keep(std::make_unique<ProviderSubscription>(run.container->listen(learnerGuardProvider,
        [session = QPointer<NoteEditorSession>(session), refusedAtOnce](const auto&, const auto&) {
            if (session && !*refusedAtOnce) {
                *refusedAtOnce = !session->edit(QStringLiteral("BEN typed at once"));
            }
        })));
    run.answer = [editor] {
        editor->session()->edit(QStringLiteral("BEN typed"));
        editor->triggerSave();
    };
    run.ended = [session] { return session->isLocked() && !session->isLoading() && !session->isSavePending(); };
    run.expect = [&run, editor, session, annasText, refusedAtOnce] {
        EXPECT_EQ(*refusedAtOnce, std::optional<bool>(true)) << "Ben's edit was taken under Anna's key";
        EXPECT_TRUE(editor->lockedOverlay()->isVisible()) << "Ben sees Anna's note open";
        EXPECT_FALSE(session->isDecryptedHere()) << "the editor keeps Anna's key";
        EXPECT_FALSE(editor->currentContent().contains(QStringLiteral("anna text"))) << "Ben sees Anna's text";
        EXPECT_FALSE(session->edit(QStringLiteral("BEN typed later")));
        EXPECT_EQ(run.container->read(noteUnlockRegistryProvider)->validPassword(kAnnasNote), std::nullopt);
        // What she typed is hers, under her key; nothing of his is.
        EXPECT_EQ(openedWithAnnasPassword(run.noteText(kAnnasNote)), annasText);
    };
    run.after = [&run, annasText] { EXPECT_EQ(openedWithAnnasPassword(run.noteText(kAnnasNote)), annasText); };
}

// Anna's document on the service, locked with her password, unlocked on the single-note page.
void serveLockedDoc(SwitchRun& run)
{
    const std::string annas = encrypted(QStringLiteral("anna doc text")).toStdString();
    const std::string bens
        = await(NoteCrypto().encrypt(QStringLiteral("BEN doc text"), QStringLiteral("ben-pw"))).toStdString();
    serveBothAccounts(run.stub);
    serveByToken(run.stub, "GET", kLockedDoc, [annas, bens](const Holdings& h) {
        return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") },
            { "content", h.account == &kAnna ? annas : bens } };
    });
    serveByToken(run.stub, "PUT", kLockedDoc, [](const Holdings& h) {
        return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") } };
    });
}

void startPage(SwitchRun& run)
{
    auto* screen = run.keep(std::make_unique<PageScreen>(run.container.get(), run.clock));
    NotePasswordDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = qobject_cast<NotePasswordDialog*>(screen->overlays->topModalContent())) != nullptr; }));
    dialog->field()->setText(kAnnasPassword);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->page->isLoading(); }));
    ASSERT_EQ(screen->page->text(), QStringLiteral("anna doc text"));
    ASSERT_TRUE(screen->page->holdsText());
    run.answer = [&run, screen] {
        screen->page->setText(screen->page->text() + QStringLiteral(" BEN typed"));
        run.running.emplace(screen->page->save());
    };
    run.ended = [screen] { return !screen->page->holdsText(); };
    run.expect = [&run, screen] {
        EXPECT_FALSE(screen->page->text().contains(QStringLiteral("anna"))) << "Ben sees Anna's text";
        EXPECT_TRUE(screen->page->isEncrypted()) << "the page shows her document open";
        EXPECT_EQ(run.stub.requestsTo(kLockedDoc).size(), 1u) << "only her load: nothing was saved for Ben";
    };
}

SwitchRow unlockRow(const char* name, std::function<void(SwitchRun&)> start, SwitchPass pass = SwitchPass::toBen,
    std::function<void(SwitchRun&)> serve = {})
{
    return SwitchRow { .name = name,
        .pass = pass,
        .serve = serve ? serve : std::function<void(SwitchRun&)>([](SwitchRun& run) { serveBothAccounts(run.stub); }),
        .start = start };
}

} // namespace kestrine::test::unlock_switch

namespace kestrine::test {

std::vector<SwitchRow> unlockSwitchRows()
{
    using namespace unlock_switch;
    return {
        unlockRow("unlock_column_note", [](SwitchRun& run) { startColumn(run, false); }),
        unlockRow("unlock_column_note_typed", [](SwitchRun& run) { startColumn(run, true); }),
        unlockRow(
            "unlock_column_note_signed_out", [](SwitchRun& run) { startColumn(run, false); }, SwitchPass::toNobody),
        unlockRow("unlock_page_document", startPage, SwitchPass::toBen, serveLockedDoc),
    };
}

} // namespace kestrine::test
