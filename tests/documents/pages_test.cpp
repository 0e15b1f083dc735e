// The notebook page, its editor and the text import page, on the real root view offscreen.
#include "documents/learning_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/documents/presentation/text_import_page.h"
#include "features/notebooks/presentation/document_card.h"
#include "features/notebooks/presentation/notebook_detail_page.h"
#include "features/notebooks/presentation/notebook_editor.h"
#include "features/notebooks/presentation/notebook_reading_list.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/reader_providers.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Drives the notebook page, its editor dialog and the text import page through a running app and
// checks visible labels, widget identity and stored rows. PageFixture adds an AppHarness to the
// database and clock of LearningFixture. A test first puts rows into the database, then calls
// start(), goes to a route and waits with waitUntil until the page shows the expected state.
// window(), overlays() and find() reach into the harness, so start() has to come before them.
struct PageFixture : LearningFixture {
    std::unique_ptr<AppHarness> harness;

    // The overrides give the app the database and clock that the test holds. Rows added through
    // the fixture therefore reach the pages, and rows the pages write can be read back by the
    // test. The default session is the local learner, whose rows carry owner -1.
    void start(std::optional<SessionSnapshot> session = SessionSnapshot::local())
    {
        harness
            = std::make_unique<AppHarness>(std::vector<ProviderOverride> { appDatabaseProvider.overrideWithValue(db),
                clockProvider.overrideWithValue(clock), fixedSession(std::move(session)) });
        harness->settle();
    }
    // The app goes first, while the database and clock in the base class still exist.
    ~PageFixture() { harness.reset(); }

    QWidget& window() { return harness->app(); }
    OverlayHost& overlays() { return *harness->app().overlays(); }
    // With the name left out, the null QString matches by type alone. isVisible() is also false
    // when an ancestor is hidden, so a match on a hidden page is passed over. The result is null
    // when nothing visible matches, which lets a wait poll until the widget appears.
    template <class W> W* find(const QString& name = {})
    {
        for (W* widget : window().findChildren<W*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // A missing label gives a null QString, so a polling comparison stays false instead of
    // dereferencing null. Qt compares null and empty strings as equal, so the result does not tell
    // a missing label from a blank one.
    QString labelText(const QString& name)
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // The texts come in the order findChildren walks the object tree, not by position on screen.
    // The tests also use the size of the list as the number of visible cards.
    QStringList subtitles()
    {
        QStringList texts;
        for (QLabel* label : window().findChildren<QLabel*>(QStringLiteral("documentSubtitle"))) {
            if (label->isVisible()) {
                texts << label->text();
            }
        }
        return texts;
    }
};

TEST(NotebookDetailPage, ReadPercentRoundsHalvesUpAndClamps)
{
    // 1 of 3 is 33.3 and gives 33; 1 of 200 is exactly 0.5 and goes up to 1; 9 of 5 would be 180
    // and is held at 100. Length 0 has to give 0 without a division.
    const struct {
        qint64 length;
        qint64 offset;
        int percent;
    } cases[] { { 3, 1, 33 }, { 200, 1, 1 }, { 5, 9, 100 }, { 0, 0, 0 }, { 8, 4, 50 } };
    for (const auto& c : cases) {
        EXPECT_EQ(NotebookDetailPage::readPercent({ .contentLength = c.length, .readingOffset = c.offset }), c.percent);
    }
}

TEST(NotebookDetailPage, ShowsTheSummaryLineAndOneCardPerDocument)
{
    PageFixture f;
    // After the owner come the deleted flag, the level, the archived flag, the name and the
    // description. Level 3 shows as L3 and the archived flag as the last part of the summary line.
    f.addNotebook(s("nb"), -1, false, 3, true, s("Reading"), s("Short stories"));
    f.addDocument(s("d-third"), s("nb"), -1, s("abc"), s("A <b>third</b>"));
    f.addDocument(s("d-one"), s("nb"), -1, QString(200, QLatin1Char('x')), s("One percent"));
    f.addDocument(s("d-all"), s("nb"), -1, s("abcd"), s("All of it"));
    // The read times fall by 100 seconds from row to row, which gives the expected order of the
    // cards. Offset 9 lies past the four characters of d-all and has to show as 100%, not 225%.
    f.addPosition(s("d-third"), -1, 1, 1'700'000'300);
    f.addPosition(s("d-one"), -1, 1, 1'700'000'200);
    f.addPosition(s("d-all"), -1, 9, 1'700'000'100);
    f.addAnnotation(s("a1"), s("d-third"), -1, 0, 1, s("a"));
    f.addAnnotation(s("a2"), s("d-all"), -1, 0, 2, s("ab"));
    f.start();
    f.harness->router().go(s("/notebooks/nb"));
    ASSERT_TRUE(waitUntil([&] { return f.subtitles().size() == 3; }));
    EXPECT_EQ(f.labelText(s("summaryLine")), s("L3 · 3 篇资料 · 2 条批注 · 已归档"));
    EXPECT_EQ(f.labelText(s("notebookDescription")), s("Short stories"));
    EXPECT_EQ(
        f.subtitles(), (QStringList { s("已读 33% · 1 条批注"), s("已读 1% · 0 条批注"), s("已读 100% · 1 条批注") }));
    EXPECT_EQ(f.labelText(s("appBarTitle")), s("Reading"));

    // Deleting through the confirmation removes the card and lowers the counts.
    auto* remove = f.find<QToolButton>(s("deleteDocumentButton"));
    // find() returns the first visible match. The question checked below names the title of
    // d-third, so this button has to belong to that card.
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), s("删除资料"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.overlays().modalCount() == 1; }));
    // The title is the learner's text: shown as written, markup and all.
    auto* question = f.overlays().topModalContent()->findChild<QLabel*>(s("alertMessage"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), s("删除“A <b>third</b>”及其批注？"));
    // Under QLabel's default AutoText the tags could be taken for rich text and the title drawn in
    // bold with the tags gone.
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    QPushButton* confirm = nullptr;
    for (QPushButton* button : f.overlays().topModalContent()->findChildren<QPushButton*>()) {
        if (button->text() == s("删除")) {
            confirm = button;
        }
    }
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.subtitles().size() == 2; }));
    // Annotation a1 belonged to the deleted d-third, so the annotation count falls from 2 to 1
    // along with the document count.
    EXPECT_EQ(f.labelText(s("summaryLine")), s("L3 · 2 篇资料 · 1 条批注 · 已归档"));
    // Deletion is soft: the row stays in the table and carries a deletion time.
    EXPECT_TRUE(f.documentRow(s("d-third")).deletedAt);
}

TEST(NotebookDetailPage, AChangeBelowKeepsTheListItsCardsAndTheScrollPosition)
{
    PageFixture f;
    f.addNotebook(s("nb"), -1);
    QStringList ids;
    // Thirty cards make the list taller than its viewport, so there is a scroll position to keep.
    for (int i = 0; i < 30; ++i) {
        ids << s("d") + QString::number(i);
        f.addDocument(ids.back(), s("nb"), -1, s("abcd"), s("Document ") + QString::number(i));
    }
    f.start();
    f.harness->router().go(s("/notebooks/nb"));
    ASSERT_TRUE(waitUntil([&] { return f.subtitles().size() == 30; }));
    auto* page = f.find<NotebookDetailPage>();
    ASSERT_TRUE(page);
    NotebookReadingList* list = page->readingList();
    QScrollBar* bar = list->verticalScrollBar();
    // QScrollBar::setValue clamps to the current maximum, so setting 200 before the cards are laid
    // out would leave the bar at a smaller value.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 200; }));
    bar->setValue(200);
    // A QPointer turns null when its widget is destroyed. A card that was deleted and built again
    // is noticed even if the new one happens to get the old address.
    std::map<QString, QPointer<DocumentCard>> cards;
    for (const QString& id : ids) {
        cards[id] = list->card(id);
        ASSERT_TRUE(cards[id]) << id.toStdString();
    }
    QPointer<QLabel> line = f.find<QLabel>(s("summaryLine"));
    // An update in place never moves the list, so nothing has to put it back.
    std::vector<int> moves;
    // Connected after setValue(200), so the test's own scroll is not recorded. The list of moves
    // also catches a jump that is undone at once, which the final value alone would hide.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [&moves](int value) { moves.push_back(value); });
    const auto sameWidgets = [&] {
        EXPECT_EQ(page->readingList(), list);
        EXPECT_EQ(list->verticalScrollBar(), bar);
        EXPECT_EQ(f.find<QLabel>(s("summaryLine")), line.data());
        for (const QString& id : ids) {
            EXPECT_TRUE(cards[id]) << id.toStdString();
            EXPECT_EQ(list->card(id), cards[id].data()) << id.toStdString();
        }
        EXPECT_EQ(bar->value(), 200);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(moves.empty()) << moves.front();
    };

    // The reader saves a position: the document moves to the top with its new percentage.
    auto store = f.harness->container().read(readingStoreProvider(learnerKeyOf(f.harness->container())));
    // Offset 2 of the four characters in "abcd" is 50%. No other document has a position yet, so
    // d7 goes ahead of the unread ones.
    await(store->save(s("d7"), 2));
    ASSERT_TRUE(waitUntil([&] { return f.subtitles().contains(s("已读 50% · 0 条批注")); }));
    // The place on screen is waited for separately, as the layout may follow the changed text
    // later.
    ASSERT_TRUE(waitUntil([&] { return cards[s("d7")]->y() < cards[s("d0")]->y(); }));
    sameWidgets();

    // An annotation and a new document: one card changes, one is added, the rest stay as they are.
    f.addAnnotation(s("a1"), s("d3"), -1, 0, 1, s("a"));
    f.addDocument(s("d-new"), s("nb"), -1, s("abcd"), s("New"));
    ASSERT_TRUE(
        waitUntil([&] { return f.subtitles().size() == 31 && f.labelText(s("summaryLine")).contains(s("1 条批注")); }));
    EXPECT_TRUE(list->card(s("d-new")));
    // d3 has an annotation but no saved position, so its count rises while its percentage stays 0.
    EXPECT_EQ(cards[s("d3")]->findChild<QLabel*>(s("documentSubtitle"))->text(), s("已读 0% · 1 条批注"));
    sameWidgets();
}

TEST(NotebookDetailPage, UnknownForeignAndEmptyNotebooks)
{
    PageFixture f;
    f.addNotebook(s("nb-empty"), -1);
    f.addNotebook(s("nb-seven"), 7);
    f.start();
    // The session is the local learner, so the notebook of owner 7 gets the same message as an id
    // that does not exist. A notebook that is present but has no documents gets its own hint.
    const struct {
        const char* location;
        const char* labelName;
        const char* text;
    } cases[] {
        { "/notebooks/nb-seven", "", "笔记本不存在或无权访问" },
        { "/notebooks/unknown", "", "笔记本不存在或无权访问" },
        { "/notebooks/nb-empty", "emptyNotebook", "还没有内容，点击“导入资料”开始学习。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        f.harness->router().go(s(c.location));
        ASSERT_TRUE(waitUntil([&] {
            for (QLabel* label : f.window().findChildren<QLabel*>(s(c.labelName))) {
                if (label->isVisible() && label->text() == s(c.text)) {
                    return true;
                }
            }
            return false;
        }));
    }
    // The last case leaves the empty notebook open, so its summary line can be read here. It is
    // not archived, and the line ends after the counts.
    EXPECT_EQ(f.labelText(s("summaryLine")), s("L3 · 0 篇资料 · 0 条批注"));
}

TEST(NotebookEditor, KeepsTheDialogOpenForABlankNameAndSavesAChosenChip)
{
    PageFixture f;
    f.addNotebook(s("nb"), -1, false, 2, false, s("Name"), s("Desc"));
    f.start();
    f.harness->router().go(s("/notebooks/nb"));
    QToolButton* edit = nullptr;
    // The lambda assigns while it tests, so the pointer that ended the wait is the one used
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return (edit = f.find<QToolButton>(s("editNotebookButton"))) != nullptr; }));
    EXPECT_EQ(edit->toolTip(), s("编辑笔记本"));
    QTest::mouseClick(edit, Qt::LeftButton);
    NotebookEditorForm* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = f.find<NotebookEditorForm>()) != nullptr; }));
    auto* dialog = qobject_cast<EditDialog*>(f.overlays().topModalContent());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(form->levelBox()->currentText(), s("L2"));
    // The chosen chip is labelled 已选 and the others 封面; the notebook starts with chip 0 chosen.
    EXPECT_EQ(form->colorChip(0)->text(), s("已选"));
    EXPECT_EQ(form->colorChip(2)->text(), s("封面"));

    // A name of spaces counts as blank. The same form and dialog are used again after the refusal,
    // so the failed save must not close them.
    form->nameField()->setText(s("   "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }));
    EXPECT_EQ(*dialog->error(), s("请填写笔记本名称"));

    form->nameField()->setText(s("  Renamed "));
    form->descriptionField()->setText(s(" New description  "));
    // The choice is exclusive: choosing chip 2 has to give chip 0 its plain label back.
    QTest::mouseClick(form->colorChip(2), Qt::LeftButton);
    EXPECT_EQ(form->colorChip(2)->text(), s("已选"));
    EXPECT_EQ(form->colorChip(0)->text(), s("封面"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.overlays().modalCount() == 0; }));
    const Notebook row = f.notebookRow(s("nb"));
    EXPECT_EQ(row.name, s("Renamed"));
    EXPECT_EQ(row.description, s("New description"));
    // This is the colour of chip 2, chosen above. The level was not touched in the form and has to
    // come through the save as 2.
    EXPECT_EQ(row.colorValue, 0xFFC9DDF0);
    EXPECT_EQ(row.englishLevel, 2);
    // The title of the open page follows the saved row without a new navigation, possibly a little
    // after the dialog closes.
    ASSERT_TRUE(waitUntil([&] { return f.labelText(s("appBarTitle")) == s("Renamed"); }));
}

TEST(TextImportPage, RefusesMissingInputSavesTrimmedTextAndOpensTheReader)
{
    PageFixture f;
    f.addNotebook(s("nb"), -1);
    f.start();
    f.harness->router().go(s("/notebooks/nb"));
    // Pushing on top of the notebook route leaves an entry beneath, which the pop at the end
    // returns to.
    f.harness->router().push(s("/notebooks/nb/import/text"));
    TextImportPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = f.find<TextImportPage>()) != nullptr; }));

    // The body is filled in, so the blank title alone has to cause the refusal, and no row may be
    // written.
    page->titleField()->setText(s("   "));
    page->bodyField()->setPlainText(s("Some text"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.overlays().currentSnackBarText() == s("请填写标题和正文"); }));
    EXPECT_TRUE(await(f.db->select<DocumentsTable>()).empty());

    page->titleField()->setText(s(" My text "));
    // A no-break space and a line separator pasted from the web stay as they were.
    page->bodyField()->setPlainText(s("\n\n  Hello\u00a0reader.\u2028Two\nlines  \n\n"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton); // the second press finds the save running
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location().endsWith(s("/read")); }));
    const auto documents = await(f.db->select<DocumentsTable>());
    // Two presses must still create a single document.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].title, s("My text"));
    // Only the outer blanks and newlines are trimmed. QTextDocument::toPlainText() turns a
    // no-break space into a space and U+2028 into a newline, so a body read through it would not
    // match.
    EXPECT_EQ(documents[0].content, s("Hello\u00a0reader.\u2028Two\nlines"));
    EXPECT_EQ(documents[0].originalContent, documents[0].content);
    EXPECT_EQ(f.harness->router().location(), s("/documents/") + documents[0].id + s("/read"));
    // The import page was replaced: going back returns to the notebook.
    f.harness->router().pop();
    EXPECT_EQ(f.harness->router().location(), s("/notebooks/nb"));
}

TEST(TextImportPage, KeepsBothTextsWhenTheNotebookIsGone)
{
    PageFixture f;
    // The third argument marks the notebook as deleted. The import page still opens on it, and the
    // failure comes only when saving.
    f.addNotebook(s("nb"), -1, true);
    f.start();
    f.harness->router().go(s("/notebooks/nb/import/text"));
    TextImportPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = f.find<TextImportPage>()) != nullptr; }));
    page->titleField()->setText(s("Title"));
    page->bodyField()->setPlainText(s("Body"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.overlays().currentSnackBarText() == s("保存失败，内容已保留，请重试"); }));
    EXPECT_EQ(page->titleField()->text(), s("Title"));
    EXPECT_EQ(page->bodyField()->toPlainText(), s("Body"));
    // The button has to work again after the failure, or the kept text could not be submitted a
    // second time.
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(await(f.db->select<DocumentsTable>()).empty());
}

} // namespace
