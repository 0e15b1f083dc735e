// The ink notes page: its states, locating quotes after edits, previews, editing and deleting.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_note_card.h"
#include "features/tablet/presentation/ink_notes_page.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/pending_result.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Tests write notes through the repository and then call `open()`, which builds an app over the
// same database, clock and storage. `page()` searches the widget tree on each call, so it gives
// null until the page has been built.
class InkNotesPageTest : public TabletTest {
protected:
    InkNotesPageTest() { data.addDocument(s("doc"), s("nb"), 7, s("the quick brown fox")); }
    // Left to member order, `pushed` would go before `harness`, because it is declared later. The
    // reset takes the app down first, while the task is still held.
    ~InkNotesPageTest() override { harness.reset(); }

    void note(const QString& quote, qint64 offset, QColor colour = Qt::darkBlue)
    {
        // No earlier note is passed, so each call creates one. The offsets used by the tests are
        // positions in "the quick brown fox": "quick" at 4, "brown" at 10, "fox" at 16.
        await(repo->saveInk(s("doc"), quote, offset, drawing(), plainPicture(450, 292, colour), std::nullopt));
    }
    void open(QSize size = QSize(1280, 800))
    {
        harness = std::make_unique<AppHarness>(
            std::vector<ProviderOverride> { appDatabaseProvider.overrideWithValue(data.db), data.storage.override(),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(data.clock)),
                studyRemoteProvider.overrideWith(
                    [](Ref&, const LearnerKey&) { return std::shared_ptr<StudyRemote>(); }),
                fixedSession(signedInSession()) },
            size);
        harness->settle();
        harness->router().go(locations::notebook(s("nb")));
        harness->settle();
        // The task finishes with the page's result when the page closes, so it is kept for a test
        // to await later.
        pushed.emplace(harness->router().pushView(inkNotesPage(s("doc"))));
        // A failed assertion here only returns from `open()`; the test body would still go on.
        ASSERT_TRUE(waitUntil([this] { return page() && page()->state() != s("loading"); }));
        harness->settle();
    }
    InkNotesPage* page() { return harness->app().findChild<InkNotesPage*>(); }
    OverlayHost* overlays() { return harness->app().findChild<OverlayHost*>(); }
    void saveShot(const char* name)
    {
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        // Pictures are written only when the environment variable names a folder, so an ordinary
        // run leaves no files.
        if (!folder.isEmpty()) {
            harness->settle();
            harness->app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + s(name));
        }
    }

    std::unique_ptr<AppHarness> harness;
    std::optional<QCoro::Task<std::optional<std::any>>> pushed;
};

TEST_F(InkNotesPageTest, ADocumentWithoutNotesSaysHowToMakeOne)
{
    open();
    EXPECT_EQ(page()->state(), s("empty"));
    EXPECT_EQ(page()->message(), s("阅读时选择引文，再选择“手写批注”。"));
}

TEST_F(InkNotesPageTest, TappingALocatedNoteAnswersWithItsOffset)
{
    note(s("brown"), 10);
    note(s("quick"), 4, Qt::darkRed);
    open();
    ASSERT_EQ(page()->state(), s("list"));
    ASSERT_EQ(page()->cards().size(), 2u);
    ASSERT_TRUE(waitUntil([this] { return page()->cards()[1]->previewState() == s("picture"); }));
    saveShot("ink_notes_page.png");
    // The card is chosen by its quote, so the test does not depend on the order of the list.
    InkNoteCard* quick = page()->cards()[0]->note().quote == s("quick") ? page()->cards()[0] : page()->cards()[1];
    EXPECT_EQ(quick->subtitle(), s("点击定位引文"));
    quick->row()->click();
    // Clicking the row closes the page with the quote's offset. The task is moved out because its
    // result is taken only once.
    EXPECT_EQ(resultAs<qint64>(await(std::move(*pushed))), 4);
}

TEST_F(InkNotesPageTest, OnAPhoneTheCardsTakeThePageWidth)
{
    note(s("brown"), 10);
    note(s("quick"), 4, Qt::darkRed);
    open(QSize(390, 844));
    ASSERT_EQ(page()->cards().size(), 2u);
    ASSERT_TRUE(waitUntil([this] {
        return page()->cards()[0]->previewState() == s("picture") && page()->cards()[1]->previewState() == s("picture");
    }));
    harness->settle();
    for (InkNoteCard* card : page()->cards()) {
        // The upper bound catches a card wider than the window, the lower one a card that shrank
        // to its content.
        EXPECT_LE(card->width(), 390);
        EXPECT_GT(card->width(), 300);
    }
    saveShot("ink_notes_page-390.png");
}

TEST_F(InkNotesPageTest, AfterAnEditOnlyASingleOccurrenceLocates)
{
    note(s("fox"), 16);
    // "fox" now stands at 16 and 32, and version 5 differs from the one the note was saved
    // against.
    revise(s("doc"), s("the quick brown fox and another fox"), 5);
    open();
    ASSERT_EQ(page()->cards().size(), 1u);
    InkNoteCard* card = page()->cards()[0];
    // "fox" still stands at 16, but the document changed and the quote now occurs twice.
    EXPECT_EQ(card->subtitle(), s("引文已变更，暂时无法定位"));
    EXPECT_FALSE(card->row()->isEnabled());
    // Only locating depends on the text, so the other two actions have to stay available.
    EXPECT_TRUE(card->editButton()->isEnabled());
    EXPECT_TRUE(card->deleteButton()->isEnabled());
    // "fox" now occurs once, at 2. The test keeps its old card pointer, so the card has to follow
    // the new text in place instead of being rebuilt.
    revise(s("doc"), s("a fox"), 6);
    ASSERT_TRUE(waitUntil([card] { return card->located() == std::optional<qint64>(2); }));
}

TEST_F(InkNotesPageTest, AMissingPreviewStillOpensTheEditor)
{
    note(s("quick"), 4);
    const InkNote stored = inkRows().at(0);
    // Only the preview goes. The strokes are in a separate file under `vectorKey`, which is what
    // the editor needs.
    ASSERT_TRUE(QFile::remove(data.storage.documents() + s("/kestrine/assets/7/") + stored.previewKey));
    open();
    InkNoteCard* card = page()->cards().at(0);
    ASSERT_TRUE(waitUntil([card] { return card->previewState() == s("unavailable"); }));
    card->editButton()->click();
    ASSERT_TRUE(waitUntil([this] {
        InkEditor* editor = harness->app().findChild<InkEditor*>();
        return editor && !editor->isLoading();
    }));
    // `drawing()` holds one stroke, so a count of 1 shows that the stored drawing was loaded, not
    // an empty canvas.
    EXPECT_EQ(harness->app().findChild<InkEditor*>()->state().strokes().size(), 1u);
}

TEST_F(InkNotesPageTest, DeletingAsksThenRemovesTheCardOrReportsAFailure)
{
    note(s("quick"), 4);
    note(s("brown"), 10);
    open();
    ASSERT_EQ(page()->cards().size(), 2u);
    // The spy is attached before the first deletion so that its signal cannot be missed. It counts
    // both deletions of this test.
    QSignalSpy ended(page(), &InkNotesPage::removeEnded);
    page()->cards()[0]->deleteButton()->click();
    ASSERT_TRUE(waitUntil([this] { return overlays()->modalCount() == 1; }));
    // Closing the dialog with true is the confirming answer; the deletion waits for it.
    ASSERT_TRUE(OverlayHost::close(overlays()->topModalContent(), true));
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return page()->cards().size() == 1; }));
    EXPECT_EQ(inkRows().size(), 2u); // soft-deleted rows stay
    // The remaining note is deleted elsewhere first: the page's deletion fails.
    const InkNote remaining = page()->cards()[0]->note();
    // The note was copied out of its card, because the card may vanish when the list follows the
    // deletion below.
    page()->remove(remaining);
    ASSERT_TRUE(waitUntil([this] { return overlays()->modalCount() == 1; }));
    // This runs while the dialog is still open. The page's own attempt then meets a note that is
    // already deleted, which the repository refuses.
    await(repo->deleteInk(remaining.id));
    ASSERT_TRUE(OverlayHost::close(overlays()->topModalContent(), true));
    // The signal also comes after a failed deletion, so the count reaches 2 and the snack bar
    // tells the outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
    EXPECT_EQ(overlays()->currentSnackBarText(), s("删除失败，请重试"));
}

} // namespace
} // namespace kestrine::test
