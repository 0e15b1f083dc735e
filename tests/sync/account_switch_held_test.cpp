// Screens that hold what one learner typed, or show what is theirs, follow the learner (rows of the
// switch runner): the import page, the plain-text import, the page capture and the title of a note
// being renamed in the notes tab take Anna's unsaved input from the page once Ben signs in, keep it
// as her draft and say so (Ben's writes on the import pages are refused: the notebook is hers); her
// next session offers it back on the same page, and "恢复" puts it there. The photo log shows Ben's
// day instead of hers, and the sync centre shows each account its own last sync. Her next session
// finds what is hers as she left it.
#include "sync/account_switch_runner.h"

#include "core/persistence/tables/learning_tables.h"
#include "features/documents/presentation/text_import_page.h"
#include "features/quickcapture/presentation/shoot_log_cards.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/study/presentation/import_page.h"
#include "features/sync/sync_providers.h"
#include "features/tablet/presentation/capture_page.h"
#include "features/tablet/tablet_providers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Named apart from the other switch tables, which the unity build compiles in the same unit.
namespace kestrine::test::held_switch {

const QString kAnnasNotebook = QStringLiteral("anna-nb");

void seedAnnasNotebook(SwitchRun& run)
{
    await(run.db()->insert(NotebooksCompanion::insert({ .id = kAnnasNotebook,
        .ownerId = kAnna.id,
        .name = QStringLiteral("anna notebook"),
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
}

std::vector<std::string> documentTitles(SwitchRun& run)
{
    return rowsOf(run, QStringLiteral("SELECT title || ' of ' || owner_id FROM documents ORDER BY title"));
}

// What one of the import forms shows, its fields joined.
struct Form {
    std::function<QString()> shown;
    std::function<void(const QString&)> type;
    std::function<void()> save;
    std::function<bool()> busy;
};

// Anna types into an import form of her notebook; Ben finds it empty and is told it was kept for
// her, and what he then types and saves there is refused (the notebook is hers) and stored nowhere.
// Anna's next session offers her what she typed, and restores it.
void startForm(SwitchRun& run, std::function<Form(SwitchScreen&)> open)
{
    seedAnnasNotebook(run);
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto form = std::make_shared<Form>(open(*screen));
    form->type(QStringLiteral("anna"));
    ASSERT_TRUE(form->shown().contains(QStringLiteral("anna")));
    run.answer = [form, screen] {
        ASSERT_TRUE(waitUntil([form] { return !form->shown().contains(QStringLiteral("anna")); }))
            << "Ben finds what Anna typed: " << form->shown().toStdString();
        EXPECT_TRUE(waitUntil([screen] {
            return heldWorkSaid(screen->overlays).find("原用户的草稿") != std::string::npos;
        })) << "Ben is told: "
            << heldWorkSaid(screen->overlays);
        form->type(QStringLiteral("BEN"));
        form->save();
    };
    run.ended = [form] { return !form->busy(); };
    run.expect = [&run, form] {
        EXPECT_EQ(documentTitles(run), std::vector<std::string>()) << "a document was stored in her notebook";
    };
    run.after = [form, screen] {
        answerDraftOffer(screen->overlays, true);
        EXPECT_TRUE(waitUntil([form] {
            return form->shown().contains(QStringLiteral("anna reads a book every evening."))
                && !form->shown().contains(QStringLiteral("BEN"));
        })) << "Anna's next session finds: "
            << form->shown().toStdString();
    };
}

Form importPage(SwitchScreen& screen)
{
    auto* page = screen.place(new ImportPage(kAnnasNotebook, screen.context, screen.page));
    return Form { .shown
        = [page] { return page->urlField()->text() + page->titleField()->text() + page->textField()->toPlainText(); },
        .type =
            [page](const QString& who) {
                page->urlField()->setText(QStringLiteral("https://example.com/") + who);
                page->titleField()->setText(who + QStringLiteral(" title"));
                page->textField()->setPlainText(who + QStringLiteral(" reads a book every evening."));
            },
        .save = [page] { page->saveButton()->click(); },
        .busy = [page] { return page->isBusy(); } };
}

Form textImportPage(SwitchScreen& screen)
{
    auto* page = screen.place(new TextImportPage(kAnnasNotebook, screen.context, screen.page));
    return Form { .shown = [page] { return page->titleField()->text() + page->bodyField()->toPlainText(); },
        .type =
            [page](const QString& who) {
                page->titleField()->setText(who + QStringLiteral(" title"));
                page->bodyField()->setPlainText(who + QStringLiteral(" reads a book every evening."));
            },
        .save = [page] { page->saveButton()->click(); },
        .busy = [page] { return page->isSaving(); } };
}

// Anna's capture draft of her notebook, restored on the capture page, and a title she is typing
// when the session passes on: Ben finds the page empty and cannot type into it; Anna's next session
// restores her draft as it was stored.
void startCapture(SwitchRun& run)
{
    seedAnnasNotebook(run);
    await(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))
              ->saveDraft(kAnnasNotebook, QStringLiteral("anna draft"), std::make_shared<std::vector<CapturedPage>>()));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new CapturePage(screen->context, kAnnasNotebook, screen->page));
    ASSERT_TRUE(waitUntil([page] { return page->isReady() && !page->isBusy(); }));
    ASSERT_EQ(page->titleField()->text(), QStringLiteral("anna draft"));
    QTest::keyClicks(page->titleField(), QStringLiteral(" typed"));
    ASSERT_EQ(page->titleField()->text(), QStringLiteral("anna draft typed"));
    const auto drafts = [&run] {
        return rowsOf(run, QStringLiteral("SELECT key || ' ' || value FROM app_metadata WHERE key LIKE 'capture.%'"));
    };
    run.ended = [page] { return !page->isBusy() && page->titleField()->text().isEmpty(); };
    run.answer = [page] {
        ASSERT_TRUE(waitUntil([page] { return page->titleField()->text().isEmpty(); }))
            << "Ben finds Anna's draft: " << page->titleField()->text().toStdString();
        QTest::keyClicks(page->titleField(), QStringLiteral("BEN"));
    };
    run.expect = [&run, page, drafts] {
        EXPECT_TRUE(page->titleField()->text().isEmpty()) << "Ben sees Anna's draft";
        EXPECT_TRUE(page->pages().empty());
        EXPECT_FALSE(page->isReady()) << "the page takes Ben's input for Anna's draft";
        run.clock->advance(std::chrono::milliseconds(CapturePage::kTypingDelayMs));
        run.settle();
        const std::vector<std::string> stored = drafts();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored.front().rfind("capture.11.anna-nb ", 0), 0u) << stored.front();
        EXPECT_EQ(stored.front().find("BEN"), std::string::npos) << stored.front();
    };
    run.after = [page, screen] {
        // Her stored draft, and over it the title she had typed and not stored yet, offered back.
        EXPECT_TRUE(waitUntil([page] { return page->isReady() && !page->isBusy(); }));
        EXPECT_EQ(page->titleField()->text(), QStringLiteral("anna draft"));
        answerDraftOffer(screen->overlays, true);
        EXPECT_TRUE(waitUntil([page] { return page->titleField()->text() == QStringLiteral("anna draft typed"); }))
            << page->titleField()->text().toStdString();
    };
}

// The photo log of Anna's day, open when Ben signs in: it shows Ben's day (none yet), never her
// photos, and hers again in her next session.
void startPhotoLog(SwitchRun& run)
{
    const QString annas = captureToday(run, "anna-photo");
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new ShootLogPage(screen->context, annas, screen->page));
    const auto shots = [page] { return page->listColumn()->findChildren<ShootShotCard*>().size(); };
    ASSERT_TRUE(waitUntil([&] { return page->hasLoaded() && shots() == 1; }));
    run.ended = [page, annas] { return page->docId() != annas && page->meta().has_value(); };
    run.expect = [page, shots] {
        EXPECT_TRUE(page->meta()->points.empty()) << "Ben's log shows Anna's photos";
        EXPECT_TRUE(waitUntil([&] { return shots() == 0; }));
        EXPECT_NE(page->listColumn()->findChild<QLabel*>(QStringLiteral("shootLogEmpty")), nullptr);
    };
    run.after = [page, annas, shots] {
        EXPECT_TRUE(waitUntil([&] { return page->docId() == annas && shots() == 1; }))
            << "Anna's next session shows her log";
    };
}

// Anna renames her open note in the notes tab and has not confirmed the title when Ben signs in:
// Ben finds the title as stored, and nothing of what she typed is written; opening the note in her
// next session offers her title back.
void startTitle(SwitchRun& run)
{
    run.seedAnnasNote();
    auto* library = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    library->open(QStringLiteral("anna-note"), run.note);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    NotesLibraryPageState* state = library->state.get();
    state->update([state] {
        state->_editingTitle = true;
        state->_titleText = QStringLiteral("anna renamed");
    });
    run.ended = [state] { return !state->_editingTitle; };
    run.expect = [&run, state] {
        EXPECT_EQ(state->_titleText, QStringLiteral("Anna diary")) << "Ben sees the title Anna typed";
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT title FROM articles WHERE file_name = 'anna-note.md'")),
            std::vector<std::string>({ "Anna diary" }));
    };
    run.after = [&run, library, state] {
        library->open(QStringLiteral("anna-note"), run.note);
        answerDraftOffer(library->overlays, true);
        EXPECT_TRUE(waitUntil([state] { return state->_editingTitle; }));
        EXPECT_EQ(state->_titleText, QStringLiteral("anna renamed"));
    };
}

std::optional<QDateTime> lastSync(SwitchRun& run)
{
    const std::shared_ptr<SyncCenter> centre = run.container->read(syncCenterProvider);
    return centre ? await(centre->snapshot()).lastCompletedAt : std::nullopt;
}

// Anna's last sync, and Ben's later one: each account's sync centre shows its own.
void startLastSync(SwitchRun& run)
{
    await(run.container->read(syncCenterProvider)->markSyncCompleted());
    const std::optional<QDateTime> annas = lastSync(run);
    ASSERT_TRUE(annas);
    run.expect = [&run, annas] {
        EXPECT_EQ(lastSync(run), std::nullopt) << "Ben's sync centre shows Anna's last sync";
        run.clock->advance(std::chrono::minutes(5));
        await(run.container->read(syncCenterProvider)->markSyncCompleted());
        const std::optional<QDateTime> bens = lastSync(run);
        ASSERT_TRUE(bens);
        EXPECT_NE(bens, annas);
    };
    run.after = [&run, annas] { EXPECT_EQ(lastSync(run), annas) << "Anna's sync centre shows Ben's sync"; };
}

SwitchRow heldRow(const char* name, std::function<void(SwitchRun&)> start, SwitchPass pass = SwitchPass::toBen)
{
    return SwitchRow {
        .name = name, .pass = pass, .serve = [](SwitchRun& run) { serveBothAccounts(run.stub); }, .start = start
    };
}

} // namespace kestrine::test::held_switch

namespace kestrine::test {

std::vector<SwitchRow> heldInputSwitchRows()
{
    using namespace held_switch;
    return {
        heldRow("held_import_page", [](SwitchRun& run) { startForm(run, importPage); }),
        heldRow("held_text_import_page", [](SwitchRun& run) { startForm(run, textImportPage); }),
        heldRow("held_note_title", startTitle),
        heldRow("held_capture_draft", startCapture),
        heldRow("held_capture_draft_signed_out", startCapture, SwitchPass::toNobody),
        heldRow("held_photo_log", startPhotoLog),
        heldRow("held_last_sync", startLastSync),
    };
}

} // namespace kestrine::test
