// Notes work keeps to the account it began for when the session passes from Anna to Ben while the
// work waits: the AI actions on a selection of her note (its word list, a translation, an
// analysis), a page imported into her note, the bytes of her note's attachments, the single-note
// page (its load, its save, a word for the vocabulary book and the share link of its text), the
// share link of the column's note, a new folder, and edits of her words in the vocabulary book.
// The stub answers every request by the token it carries, each answer marked with its account.
#include "sync/account_switch_fixture.h"

#include "features/notes/presentation/column/notes_ai_actions.h"
#include "features/notes/presentation/column/notes_ai_dialogs.h"
#include "features/notes/presentation/column/notes_import_dialog.h"
#include "features/notes/presentation/column/notes_share.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_book_page.h"
#include "features/vocabulary/presentation/vocabulary_grid_view.h"
#include "features/vocabulary/presentation/vocabulary_note_dialog.h"
#include "features/vocabulary/presentation/vocabulary_word_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

// Named apart from the other switch tables, which the unity build compiles in the same unit.
namespace kestrine::test::notes_switch {

enum class Entry {
    aiWords,
    aiTranslation,
    aiAnalysis,
    noteImport,
    attachmentPreview,
    attachmentSave,
    pageLoad,
    pageSave,
    pageWord,
    pageShare,
    columnShare,
    folderCreate,
    wordNote,
    wordDelete,
};

// Where the work waits while the session passes on: a request the stub holds (method and path), a
// screen the learner has open (a dialog, a sheet, the page), or the restore pause.
enum class Wait { request, screen, restorePause };

struct NotesSwitchCase {
    const char* name;
    Entry entry;
    Wait wait;
    const char* method = "";
    const char* path = "";
    // What the screen says once the work ended ("" for nothing).
    const char* shown = "";
    // The session passes to nobody instead of to Ben.
    bool toNobody = false;
};

std::ostream& operator<<(std::ostream& out, const NotesSwitchCase& c)
{
    return out << c.name;
}

constexpr const char* kWords = "/api/articles/sentences/reading-chunks";
constexpr const char* kTranslate = "/api/articles/sentences/analyze";
constexpr const char* kAnalyse = "/api/articles/sentences/deep-analysis";
constexpr const char* kCrawl = "/api/articles/crawl";
constexpr const char* kDoc = "/api/library/anna-doc";
constexpr const char* kShareLink = "/api/share/article";
constexpr const char* kDownload = "/api/articles/900/attachments/1/download";
const QString kAwayFile = QStringLiteral("anna-away.txt");

// The AI endpoints, Anna's library document and the vocabulary book, each answering by the token
// (nothing for any other).
void serveNotesWork(ServiceStub& stub)
{
    const auto answer = [&stub](const char* method, const char* path, std::function<Json(const Holdings&)> data) {
        stub.on(method, path, [data](const StubRequest& request) {
            const Holdings* holdings = holdingsOf(request);
            return StubResponse::json(envelopeOf(holdings ? data(*holdings) : Json::object()));
        });
    };
    answer("POST", kWords, [](const Holdings& h) {
        return Json { { "candidates", Json::array({ { { "word", marked(h, "-ai-word") } } }) },
            { "chunks", Json::array({ marked(h, " chunk") }) } };
    });
    answer("POST", kTranslate, [](const Holdings& h) {
        return Json { { "translation", marked(h, " translation") }, { "words", Json::array() } };
    });
    answer("POST", kAnalyse, [](const Holdings& h) {
        return Json { { "target", marked(h, " target") }, { "targetType", "WORD" } };
    });
    answer("POST", kCrawl, [](const Holdings& h) {
        return Json { { "title", marked(h, " page") }, { "content", marked(h, " crawled") } };
    });
    answer("GET", kDoc, [](const Holdings& h) {
        return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") }, { "content", marked(h, " doc text") } };
    });
    answer("PUT", kDoc, [](const Holdings& h) { return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") } }; });
    answer("POST", "/api/vocabulary", [](const Holdings&) { return Json::object(); });
    answer("POST", kShareLink, [](const Holdings& h) { return Json("https://share.example/" + marked(h, "-link")); });
}

// The single-note page over the test's container.
struct PageScreen {
    PageScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->resize(window.size());
        page = new NoteEditorPage(PageContext { container, &navigator, overlays }, QStringLiteral("anna-doc"), &window);
        page->resize(window.size());
        overlays->raise();
        window.show();
    }

    RecordingNavigator navigator;
    QWidget window;
    OverlayHost* overlays = nullptr;
    NoteEditorPage* page = nullptr;
};

// The vocabulary book over the test's container.
struct BookScreen {
    BookScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->resize(window.size());
        page = new VocabularyBookPage(PageContext { container, &navigator, overlays }, &window);
        page->resize(window.size());
        QObject::connect(page, &VocabularyBookPage::editEnded, page, [this] { ++edits; });
        overlays->raise();
        window.show();
    }
    VocabularyActionRow* actionsOf(int index) { return page->gridView()->cards().at(size_t(index))->actions(); }

    RecordingNavigator navigator;
    int edits = 0;
    QWidget window;
    OverlayHost* overlays = nullptr;
    VocabularyBookPage* page = nullptr;
};

class NotesScreensTest : public AccountSwitchTest {
protected:
    // The words stored for Anna's note.
    std::vector<std::string> noteWords()
    {
        std::vector<std::string> words;
        for (const LocalVocabulary& row :
            await(db()->select<LocalVocabulariesTable>({ .where = LocalVocabulariesTable::articleId == note }))) {
            words.push_back(row.word.toStdString() + " of " + std::to_string(row.ownerId));
        }
        return words;
    }
    // Every file of the downloads folder, with what it holds.
    std::vector<std::string> downloads()
    {
        std::vector<std::string> found;
        QDirIterator files(await(container->read(appPathsProvider)->downloads()), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            found.push_back(
                file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : file.fileName().toStdString());
        }
        return found;
    }
    std::optional<QString> annasWordNote()
    {
        const std::optional<LocalVocabulary> row = await(db()->selectFirst<LocalVocabulariesTable>(
            { .where = LocalVocabulariesTable::word == QStringLiteral("anna-book-word") }));
        return row ? std::optional<QString>(row->note) : std::nullopt;
    }
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
};

class NotesSwitchTableTest : public NotesScreensTest, public ::testing::WithParamInterface<NotesSwitchCase> { };

TEST_P(NotesSwitchTableTest, NothingOfOneAccountGoesOutOrLandsForTheOther)
{
    const NotesSwitchCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    serveNotesWork(stub);
    acceptFolderCreations(stub, folderIds);
    seedAnnasNote();
    // An attachment of her note that is only at her service, and a word of her vocabulary book.
    await(db()->insert(AttachmentsCompanion::insert({ .fileName = kAwayFile, .fileSize = 10 },
        { .articleId = std::optional<qint64>(note),
            .docId = optionalText("anna-note"),
            .serverAttachmentId = std::optional<qint64>(kAnnasHoldings.attachmentId),
            .syncStatus = QStringLiteral("synced") })));
    await(db()->insert(LocalVocabulariesCompanion::insert(
        { .ownerId = kAnna.id, .articleId = 0, .word = QStringLiteral("anna-book-word") },
        { .note = QStringLiteral("anna note") })));

    std::unique_ptr<LibraryScreen> library;
    std::unique_ptr<PageScreen> pageScreen;
    std::unique_ptr<BookScreen> book;
    NotesAttachmentsTab* tab = nullptr;
    std::optional<RestorePause::Pass> restore;
    const AttachmentInfo away { .id = kAnnasHoldings.attachmentId, .articleId = note, .fileName = kAwayFile };
    const std::shared_ptr<StubHold> held = c.wait == Wait::request ? stub.hold(c.method, c.path, 1) : nullptr;
    const size_t mark = stub.requests().size();

    // Starts the work; it then waits where the case says.
    std::optional<QCoro::Task<>> running;
    switch (c.entry) {
    case Entry::aiWords:
    case Entry::aiTranslation:
    case Entry::aiAnalysis: {
        library = std::make_unique<LibraryScreen>(container.get(), clock);
        library->open(QString::fromUtf8(kAnnasHoldings.noteKey), note);
        NotesEditorView* editor = library->column->editor();
        editor->setPreview(false);
        editor->editField()->setNoteCursor(NoteCursor { 0, 4 });
        NotesAiActions* ai = library->column->aiActions();
        running.emplace(c.entry == Entry::aiWords ? ai->recognizeVocabulary()
                : c.entry == Entry::aiTranslation ? ai->translate()
                                                  : ai->deepAnalysis());
        break;
    }
    case Entry::noteImport: {
        library = std::make_unique<LibraryScreen>(container.get(), clock);
        library->open(QString::fromUtf8(kAnnasHoldings.noteKey), note);
        library->column->showImportDialog();
        auto* dialog = qobject_cast<NotesImportDialog*>(library->overlays->topModalContent());
        ASSERT_NE(dialog, nullptr);
        dialog->setUrlMode(true);
        dialog->urlField()->setText(QStringLiteral("https://example.com/anna"));
        running.emplace(dialog->runImport());
        break;
    }
    case Entry::attachmentPreview:
    case Entry::attachmentSave:
        library = std::make_unique<LibraryScreen>(container.get(), clock);
        tab = new NotesAttachmentsTab(
            PageContext { container.get(), &library->navigator, library->overlays }, &library->window);
        tab->setSource(QStringLiteral("anna-note"), note, false);
        if (c.wait == Wait::screen) {
            running.emplace(tab->openOptions(away));
        } else {
            running.emplace(c.entry == Entry::attachmentPreview ? tab->preview(away) : tab->saveCopy(away));
        }
        break;
    case Entry::pageLoad:
    case Entry::pageSave:
    case Entry::pageWord:
    case Entry::pageShare:
        pageScreen = std::make_unique<PageScreen>(container.get(), clock);
        if (c.entry == Entry::pageLoad) {
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !pageScreen->page->isLoading(); }));
        ASSERT_EQ(pageScreen->page->text(), QStringLiteral("anna doc text"));
        pageScreen->page->setText(QStringLiteral("anna doc edited"));
        if (c.entry == Entry::pageWord) {
            running.emplace(pageScreen->page->saveToVocab());
        } else if (c.wait == Wait::request) {
            running.emplace(pageScreen->page->save());
        }
        break;
    case Entry::columnShare:
        library = std::make_unique<LibraryScreen>(container.get(), clock);
        library->open(QString::fromUtf8(kAnnasHoldings.noteKey), note);
        break;
    case Entry::folderCreate: {
        library = std::make_unique<LibraryScreen>(container.get(), clock);
        if (c.wait == Wait::restorePause) {
            restore.emplace(await(container->read(restorePauseProvider)->hold()));
        }
        running.emplace(library->state->operations()->createFolder(std::nullopt));
        NotesFieldsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (dialog = qobject_cast<NotesFieldsDialog*>(library->overlays->topModalContent())); }));
        dialog->field(0)->setText(QStringLiteral("anna drafts"));
        if (c.wait != Wait::screen) {
            dialog->confirmButton()->click();
        }
        break;
    }
    case Entry::wordNote:
    case Entry::wordDelete:
        book = std::make_unique<BookScreen>(container.get(), clock);
        ASSERT_TRUE(waitUntil([&] { return book->page->shownItems().size() == 1; }));
        click(c.entry == Entry::wordNote ? book->actionsOf(0)->noteButton() : book->actionsOf(0)->deleteButton());
        break;
    }

    // At the wait: the session passes on, then the work goes on.
    const auto passOn = [&] {
        if (c.toNobody) {
            endTheSession();
        } else {
            switchToBen();
        }
    };
    switch (c.wait) {
    case Wait::request:
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the work waits on " << c.path;
        passOn();
        held->release();
        break;
    case Wait::restorePause:
        ASSERT_TRUE(waitUntil([&] { return container->read(restorePauseProvider)->waitingWriters() == 1; }))
            << "the work waits for the restore pause";
        passOn();
        restore.reset();
        break;
    case Wait::screen:
        passOn();
        switch (c.entry) {
        case Entry::attachmentPreview: {
            QWidget* sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (sheet = library->overlays->topModalContent()) != nullptr; }));
            click(sheet->findChild<QPushButton*>(QStringLiteral("attachmentPreview")));
            break;
        }
        case Entry::pageSave:
            running.emplace(pageScreen->page->save());
            break;
        case Entry::pageShare:
        case Entry::columnShare: {
            // The text still on screen is shared to WeChat, which asks the service for a link.
            OverlayHost* overlays = library ? library->overlays : pageScreen->overlays;
            if (library) {
                library->column->onShare();
            } else {
                pageScreen->page->onShare();
            }
            NotesShareSheet* sheet = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (sheet = qobject_cast<NotesShareSheet*>(overlays->topModalContent())); }));
            running.emplace(sheet->shareToWechat(false));
            break;
        }
        case Entry::folderCreate: {
            // The dialog she opened is confirmed after her session ended.
            auto* dialog = qobject_cast<NotesFieldsDialog*>(library->overlays->topModalContent());
            ASSERT_NE(dialog, nullptr);
            dialog->confirmButton()->click();
            break;
        }
        case Entry::pageWord: {
            NotesFieldsDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (dialog = qobject_cast<NotesFieldsDialog*>(pageScreen->overlays->topModalContent())); }));
            dialog->field(0)->setText(QStringLiteral("anna-page-word"));
            dialog->confirmButton()->click();
            break;
        }
        case Entry::wordNote: {
            VocabularyNoteDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (dialog = qobject_cast<VocabularyNoteDialog*>(book->overlays->topModalContent())); }));
            dialog->field()->setPlainText(QStringLiteral("anna changed"));
            click(dialog->saveButton());
            break;
        }
        case Entry::wordDelete: {
            AlertDialog* dialog = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (dialog = qobject_cast<AlertDialog*>(book->overlays->topModalContent())); }));
            click(dialog->button(1));
            break;
        }
        default:
            break;
        }
        break;
    }
    if (running) {
        await(std::move(*running));
    }

    // What the screen says, and that nothing of what came for Anna is stored, shown or sent on.
    switch (c.entry) {
    case Entry::aiWords:
    case Entry::aiTranslation:
    case Entry::aiAnalysis:
        EXPECT_EQ(library->state->_aiError.value_or(QString()).toStdString(), c.shown);
        EXPECT_EQ(library->column->editor()->currentContent(), QStringLiteral("anna text"))
            << "her answer was written into her note after her session ended";
        EXPECT_EQ(qobject_cast<NotesDeepAnalysisDialog*>(library->overlays->topModalContent()), nullptr)
            << "her analysis was shown to the next account";
        EXPECT_EQ(noteWords(), std::vector<std::string>()) << "her words were stored after her session ended";
        break;
    case Entry::noteImport: {
        auto* dialog = qobject_cast<NotesImportDialog*>(library->overlays->topModalContent());
        ASSERT_NE(dialog, nullptr) << "the dialog stays open with the failure";
        EXPECT_EQ(dialog->errorLabel()->text().toStdString(), c.shown);
        EXPECT_EQ(library->column->editor()->currentContent(), QStringLiteral("anna text"))
            << "her page was written into her note after her session ended";
        break;
    }
    case Entry::attachmentPreview:
    case Entry::attachmentSave:
        EXPECT_EQ(library->overlays->currentSnackBarText().toStdString(), c.shown);
        EXPECT_EQ(library->overlays->topModalContent(), nullptr) << "an attachment was shown to the next account";
        EXPECT_EQ(downloads(), std::vector<std::string>()) << "an attachment was saved for the next account";
        break;
    case Entry::pageLoad:
        ASSERT_TRUE(waitUntil([&] { return !pageScreen->page->isLoading(); }));
        EXPECT_EQ(pageScreen->page->loadError().value_or(QString()).toStdString(), c.shown);
        EXPECT_FALSE(pageScreen->page->text().contains(QStringLiteral("anna")));
        // Nothing the page holds can go out for the next account.
        await(pageScreen->page->save());
        break;
    case Entry::pageSave:
    case Entry::pageWord:
        EXPECT_EQ(pageScreen->overlays->currentSnackBarText().toStdString(), c.shown);
        break;
    case Entry::pageShare:
    case Entry::columnShare:
        EXPECT_EQ(stub.requestsTo(kShareLink).size(), 0u) << "a link was asked for her text after her session ended";
        break;
    case Entry::folderCreate: {
        const std::vector<Folder> drafts
            = await(db()->select<FoldersTable>({ .where = FoldersTable::name == QStringLiteral("anna drafts") }));
        ASSERT_EQ(drafts.size(), 1u);
        EXPECT_EQ(drafts.front().userId, optionalText("11")) << "the folder is hers, who made it";
        break;
    }
    case Entry::wordNote:
    case Entry::wordDelete:
        ASSERT_TRUE(waitUntil([&] { return book->edits == 1; })) << "the edit ends";
        EXPECT_EQ(annasWordNote(), std::optional<QString>(QStringLiteral("anna note")))
            << "her word was changed after her session ended";
        break;
    }
    settle();
    EXPECT_EQ(requestsNotFor(mark, kAnna), std::vector<std::string>()) << "Anna's work went out for another";
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed for Anna, or hers for Ben";

    // The next account's run sends nothing of Anna's; her next session sends hers with her token.
    if (!c.toNobody) {
        const size_t beforeBen = stub.requests().size();
        flush();
        for (const StubRequest& request : requestsSince(beforeBen)) {
            EXPECT_FALSE(carries(request, "anna")) << "Ben's run sent Anna's " << request.path;
        }
    }
    signIn(kAnna);
    const size_t beforeAnna = stub.requests().size();
    flush();
    EXPECT_EQ(requestsNotFor(beforeAnna, kAnna), std::vector<std::string>());
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "");
    if (c.entry == Entry::folderCreate) {
        const std::vector<StubRequest> creations = stub.requestsTo("/api/folders");
        EXPECT_TRUE(std::any_of(creations.begin(), creations.end(), [](const StubRequest& request) {
            return request.method == "POST" && carries(request, "anna drafts")
                && request.header("satoken") == kAnna.token;
        })) << "her folder went out for her";
    }
    library.reset();
    pageScreen.reset();
    book.reset();
    settle();
}

INSTANTIATE_TEST_SUITE_P(EveryEntryAndWait, NotesSwitchTableTest,
    ::testing::Values(NotesSwitchCase { "ai_words", Entry::aiWords, Wait::request, "POST", kWords,
                          "词库识别失败: 登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase { "ai_translation", Entry::aiTranslation, Wait::request, "POST", kTranslate,
            "AI翻译失败: 登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase { "ai_analysis", Entry::aiAnalysis, Wait::request, "POST", kAnalyse,
            "AI深度解析失败: 登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase {
            "note_import", Entry::noteImport, Wait::request, "POST", kCrawl, "登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase { "attachment_download", Entry::attachmentSave, Wait::request, "GET", kDownload,
            "下载失败: 登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase { "attachment_sheet", Entry::attachmentPreview, Wait::screen, "", "",
            "预览失败: 登录的账号已切换，请求未发送" },
        NotesSwitchCase {
            "page_load", Entry::pageLoad, Wait::request, "GET", kDoc, "加载失败：登录的账号已切换，收到的内容未保存" },
        NotesSwitchCase { "page_save_request", Entry::pageSave, Wait::request, "PUT", kDoc, "已保存" },
        NotesSwitchCase {
            "page_save_after_switch", Entry::pageSave, Wait::screen, "", "", "保存失败：登录的账号已切换，请求未发送" },
        NotesSwitchCase { "page_word", Entry::pageWord, Wait::screen, "", "", "失败：登录的账号已切换，请求未发送" },
        NotesSwitchCase { "page_share", Entry::pageShare, Wait::screen },
        NotesSwitchCase { "column_share", Entry::columnShare, Wait::screen },
        NotesSwitchCase { "folder_create", Entry::folderCreate, Wait::restorePause },
        NotesSwitchCase { "folder_create_dialog", Entry::folderCreate, Wait::screen },
        NotesSwitchCase { "word_note", Entry::wordNote, Wait::screen },
        NotesSwitchCase { "word_delete", Entry::wordDelete, Wait::screen },
        NotesSwitchCase { "word_note_signed_out", Entry::wordNote, Wait::screen, "", "", "", true },
        NotesSwitchCase { "word_delete_signed_out", Entry::wordDelete, Wait::screen, "", "", "", true }),
    [](const ::testing::TestParamInfo<NotesSwitchCase>& info) { return std::string(info.param.name); });

// The screen a learner closes while its work waits for the service (or for the note's row).
enum class Closed { aiWords, aiTranslation, aiAnalysis, importDialog, shareSheet, shareLink };

struct NotesClosedCase {
    const char* name;
    Closed closed;
    // The request held while the screen closes ("" for none: the work waits for the note's row).
    const char* path = "";
    // The page state's busy flag of an AI action.
    bool NotesLibraryPageState::*busy = nullptr;
    // What the note holds once the work ended ("" when the column went with the screen).
    const char* noteText = "";
};

std::ostream& operator<<(std::ostream& out, const NotesClosedCase& c)
{
    return out << c.name;
}

class NotesClosedTableTest : public NotesScreensTest, public ::testing::WithParamInterface<NotesClosedCase> { };

TEST_P(NotesClosedTableTest, AScreenClosedWhileItsWorkWaitsShowsNothingAndKeepsWhatItMust)
{
    const NotesClosedCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    serveNotesWork(stub);
    seedAnnasNote();
    QGuiApplication::clipboard()->clear();
    LibraryScreen library(container.get(), clock);
    library.open(QString::fromUtf8(kAnnasHoldings.noteKey), note);
    const std::shared_ptr<StubHold> held = *c.path ? stub.hold("POST", c.path, 1) : nullptr;

    QPointer<QWidget> screen;
    std::optional<QCoro::Task<>> running;
    switch (c.closed) {
    case Closed::aiWords:
    case Closed::aiTranslation:
    case Closed::aiAnalysis: {
        NotesEditorView* editor = library.column->editor();
        editor->setPreview(false);
        editor->editField()->setNoteCursor(NoteCursor { 0, 4 });
        NotesAiActions* ai = library.column->aiActions();
        running.emplace(c.closed == Closed::aiWords ? ai->recognizeVocabulary()
                : c.closed == Closed::aiTranslation ? ai->translate()
                                                    : ai->deepAnalysis());
        screen = library.column;
        break;
    }
    case Closed::importDialog: {
        library.column->showImportDialog();
        auto* dialog = qobject_cast<NotesImportDialog*>(library.overlays->topModalContent());
        ASSERT_NE(dialog, nullptr);
        dialog->setUrlMode(true);
        dialog->urlField()->setText(QStringLiteral("https://example.com/anna"));
        running.emplace(dialog->runImport());
        screen = dialog;
        break;
    }
    case Closed::shareSheet:
        // Waits for the note's row, which tells whose link the text may get.
        running.emplace(library.column->onShare());
        screen = library.column;
        break;
    case Closed::shareLink: {
        library.column->onShare();
        NotesShareSheet* sheet = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (sheet = qobject_cast<NotesShareSheet*>(library.overlays->topModalContent())); }));
        running.emplace(sheet->shareToWechat(false));
        screen = sheet;
        break;
    }
    }
    if (held) {
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the work waits on " << c.path;
    }
    ASSERT_FALSE(running->isReady()) << "the work ended before its screen closed";

    // The column goes as a change of layout takes it; a dialog or sheet as the learner closes it.
    if (screen.data() == library.column) {
        delete library.column;
        library.column = nullptr;
    } else {
        OverlayHost::close(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
    if (held) {
        held->release();
    }
    await(std::move(*running));
    settle();

    EXPECT_EQ(library.overlays->topModalContent(), nullptr) << "something was shown for a closed screen";
    EXPECT_EQ(library.overlays->currentSnackBarText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()) << "a closed sheet shared the text";
    EXPECT_EQ(noteWords(), std::vector<std::string>()) << "the words of a closed column's answer were stored";
    if (c.busy) {
        EXPECT_FALSE(library.state.get()->*c.busy) << "the next column shows the action busy for good";
    }
    if (library.column) {
        EXPECT_EQ(library.column->editor()->currentContent().toStdString(), c.noteText);
    }
    if (held) {
        EXPECT_EQ(stub.requestsTo(c.path).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, NotesClosedTableTest,
    ::testing::Values(
        NotesClosedCase { "ai_words", Closed::aiWords, kWords, &NotesLibraryPageState::_recognizingVocabulary },
        NotesClosedCase { "ai_translation", Closed::aiTranslation, kTranslate, &NotesLibraryPageState::_translating },
        NotesClosedCase { "ai_analysis", Closed::aiAnalysis, kAnalyse, &NotesLibraryPageState::_deepAnalyzing },
        // The learner closed the dialog, not the note: the page still goes into it.
        NotesClosedCase { "import_dialog", Closed::importDialog, kCrawl, nullptr, "anna text\n\nanna crawled" },
        NotesClosedCase { "share_sheet_opening", Closed::shareSheet },
        NotesClosedCase { "share_link", Closed::shareLink, kShareLink, nullptr, "anna text" }),
    [](const ::testing::TestParamInfo<NotesClosedCase>& info) { return std::string(info.param.name); });

} // namespace kestrine::test::notes_switch
