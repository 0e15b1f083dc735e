// Notes work keeps to the account it began for when the session passes from Anna to Ben while the
// work waits (rows of the switch runner): the AI actions on a selection of her note (its word list, a
// translation, an analysis), a page imported into her note, the bytes of her note's attachments, the
// single-note page (its load, its save, a word for the vocabulary book and the share link of its
// text), the share link of the column's note, a new folder, and edits of her words in the vocabulary
// book. And a notes screen closed while its work waits shows nothing. The stub answers every request
// by the token it carries, each answer marked with its account.
#include "sync/account_switch_runner.h"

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

// Each path is used twice or more: as the stub's route in serveNotesWork, and in the tables below
// to name the request that is held. Both uses must read the same constant, or the hold would wait
// for a request that another route answers.
constexpr const char* kWords = "/api/articles/sentences/reading-chunks";
constexpr const char* kTranslate = "/api/articles/sentences/analyze";
constexpr const char* kAnalyse = "/api/articles/sentences/deep-analysis";
constexpr const char* kCrawl = "/api/articles/crawl";
constexpr const char* kDoc = "/api/library/anna-doc";
constexpr const char* kShareLink = "/api/share/article";
// serveNotesWork sets no answer for this path; here it only names the request that the download
// row holds.
constexpr const char* kDownload = "/api/articles/900/attachments/1/download";
// Shared by the seeded attachment row and the AttachmentInfo passed to the tab, so both speak of
// the same file.
const QString kAwayFile = QStringLiteral("anna-away.txt");

// The AI endpoints, Anna's library document and the vocabulary book, each answering by the token
// (nothing for any other).
void serveNotesWork(ServiceStub& stub)
{
    // The route handler outlives this function, so it takes data by value; only the local helper
    // keeps the stub by reference. A token that belongs to neither account gets an empty object in
    // the usual envelope, so a wrong token shows up as missing content and not as a failed
    // request.
    const auto answer = [&stub](const char* method, const char* path, std::function<Json(const Holdings&)> data) {
        stub.on(method, path, [data](const StubRequest& request) {
            const Holdings* holdings = holdingsOf(request);
            return StubResponse::json(envelopeOf(holdings ? data(*holdings) : Json::object()));
        });
    };
    // The mark tells whose token fetched the answer: for Anna, marked(h, " crawled") gives "anna
    // crawled". A leaked answer can therefore be told from one that the next account asked for
    // itself.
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
    // For Anna's token the content reads "anna doc text", which openPage compares before it edits
    // the page.
    answer("GET", kDoc, [](const Holdings& h) {
        return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") }, { "content", marked(h, " doc text") } };
    });
    // The answer to a save carries no content, only the id and the marked name.
    answer("PUT", kDoc, [](const Holdings& h) { return Json { { "id", "anna-doc" }, { "name", marked(h, " doc") } }; });
    answer("POST", "/api/vocabulary", [](const Holdings&) { return Json::object(); });
    // The data here is a bare JSON string, the link itself, where the other answers are objects.
    answer("POST", kShareLink, [](const Holdings& h) { return Json("https://share.example/" + marked(h, "-link")); });
}

// The vocabulary book over the test's container.
struct BookScreen {
    // Nothing is laid out automatically: the window, the overlay host and the page get their sizes
    // by hand. The host is made before the page because the page's context needs its pointer.
    BookScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->resize(window.size());
        page = new VocabularyBookPage(PageContext { container, &navigator, overlays }, &window);
        page->resize(window.size());
        // The page is also the context object of the connection, so the lambda is dropped together
        // with the page and cannot count into a BookScreen that is gone.
        QObject::connect(page, &VocabularyBookPage::editEnded, page, [this] { ++edits; });
        // The page was created after the host and would lie above it; raising the host puts
        // dialogs and snack bars on top, where clicks reach them.
        overlays->raise();
        window.show();
    }
    // The card is looked up anew at each call, so call this only once the book shows its words;
    // startWordEdit waits for that first.
    VocabularyActionRow* actionsOf(int index) { return page->gridView()->cards().at(size_t(index))->actions(); }

    // The navigator and the counter are declared before the window, so they are destroyed after
    // it. The page holds a pointer to the navigator and its signal writes to the counter, so keep
    // this order.
    RecordingNavigator navigator;
    int edits = 0;
    QWidget window;
    OverlayHost* overlays = nullptr;
    VocabularyBookPage* page = nullptr;
};

// The words stored for the note of row `note`.
std::vector<std::string> noteWords(AppDatabase& db, qint64 note)
{
    // The query does not filter by owner, so a word stored under the wrong account is found as
    // well. Each entry names its owner, for example "word of 11" for a row with ownerId 11, which
    // makes a failed comparison readable.
    std::vector<std::string> words;
    for (const LocalVocabulary& row :
        await(db.select<LocalVocabulariesTable>({ .where = LocalVocabulariesTable::articleId == note }))) {
        words.push_back(row.word.toStdString() + " of " + std::to_string(row.ownerId));
    }
    return words;
}

// Every file of the downloads folder, with what it holds.
std::vector<std::string> downloads(ProviderContainer& container)
{
    // Subfolders are not entered. A file that cannot be opened is listed by its name, so it still
    // makes the list non-empty and fails a check for no files. The order is whatever the directory
    // iterator gives, so compare with more than one entry only after sorting.
    std::vector<std::string> found;
    QDirIterator files(await(container.read(appPathsProvider)->downloads()), QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        found.push_back(file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : file.fileName().toStdString());
    }
    return found;
}

// Finds the row by its word alone. A missing row gives nullopt and a changed note gives the new
// text, so one comparison with the seeded "anna note" catches both a deletion and an edit.
std::optional<QString> annasWordNote(AppDatabase& db)
{
    const std::optional<LocalVocabulary> row = await(db.selectFirst<LocalVocabulariesTable>(
        { .where = LocalVocabulariesTable::word == QStringLiteral("anna-book-word") }));
    return row ? std::optional<QString>(row->note) : std::nullopt;
}

// The assertion leaves only this helper when the widget is null: the test is marked as failed, but
// the caller carries on after the call.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The rows of the notes screens: the library and the service answer by the token, and Anna's note
// holds an attachment that only her service keeps; her book holds a word of hers.
void serveNotes(SwitchRun& run)
{
    serveBothAccounts(run.stub);
    serveNotesWork(run.stub);
    acceptFolderCreations(run.stub, run.folderIds);
}

void seedNotes(SwitchRun& run)
{
    // Comes first because the attachment below is tied to run.note.
    run.seedAnnasNote();
    // The row has a server id and the status "synced" but is given no local path, so the bytes
    // have to come from the service.
    await(run.db()->insert(AttachmentsCompanion::insert({ .fileName = kAwayFile, .fileSize = 10 },
        { .articleId = std::optional<qint64>(run.note),
            .docId = optionalText("anna-note"),
            .serverAttachmentId = std::optional<qint64>(kAnnasHoldings.attachmentId),
            .syncStatus = QStringLiteral("synced") })));
    // With articleId 0 the word belongs to no note, so noteWords for her note does not list it and
    // an empty list there still means that nothing was stored.
    await(run.db()->insert(LocalVocabulariesCompanion::insert(
        { .ownerId = kAnna.id, .articleId = 0, .word = QStringLiteral("anna-book-word") },
        { .note = QStringLiteral("anna note") })));
}

// The run takes ownership of the screen and hands back a plain pointer, which the steps stored in
// the run capture. Those steps must not outlive the run. The note is opened only for the rows that
// work in the column.
LibraryScreen* openLibrary(SwitchRun& run, bool withNote)
{
    auto* library = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    if (withNote) {
        library->open(QString::fromUtf8(kAnnasHoldings.noteKey), run.note);
    }
    return library;
}

enum class Ai { words, translation, analysis };

// Starts one AI action while Anna is signed in and leaves its task in run.running, then records
// what must hold once the session has passed. The text in shown is the whole error, prefix
// included, so it differs for each action.
void startAi(SwitchRun& run, Ai action, std::string shown)
{
    seedNotes(run);
    LibraryScreen* library = openLibrary(run, true);
    // openLibrary returns a value, so a fatal failure inside it cannot end this function; without
    // this check the code below would go on with a note that did not open.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    NotesEditorView* editor = library->column->editor();
    editor->setPreview(false);
    // The actions need a selection: 0 to 4 covers "anna" in the note's "anna text".
    editor->editField()->setNoteCursor(NoteCursor { 0, 4 });
    NotesAiActions* ai = library->column->aiActions();
    run.running.emplace(action == Ai::words ? ai->recognizeVocabulary()
            : action == Ai::translation     ? ai->translate()
                                            : ai->deepAnalysis());
    // All the checks run for all three actions, though each action has its own way to leak: a
    // translation into the note, an analysis into a dialog, a word list into the table. A missing
    // error reads as an empty string and fails the comparison.
    run.expect = [&run, library, shown] {
        EXPECT_EQ(library->state->_aiError.value_or(QString()).toStdString(), shown);
        EXPECT_EQ(library->column->editor()->currentContent(), QStringLiteral("anna text"))
            << "her answer was written into her note after her session ended";
        EXPECT_EQ(qobject_cast<NotesDeepAnalysisDialog*>(library->overlays->topModalContent()), nullptr)
            << "her analysis was shown to the next account";
        EXPECT_EQ(noteWords(*run.db(), run.note), std::vector<std::string>())
            << "her words were stored after her session ended";
    };
}

void startImport(SwitchRun& run)
{
    seedNotes(run);
    LibraryScreen* library = openLibrary(run, true);
    library->column->showImportDialog();
    auto* dialog = qobject_cast<NotesImportDialog*>(library->overlays->topModalContent());
    ASSERT_NE(dialog, nullptr);
    dialog->setUrlMode(true);
    // The address is only a value to send: the crawl request goes to the stub, which answers
    // without looking at it.
    dialog->urlField()->setText(QStringLiteral("https://example.com/anna"));
    run.running.emplace(dialog->runImport());
    run.expect = [library] {
        // The dialog, opened on her note, closes for the next learner: the address she asked for is
        // kept as her draft, and the import that ran goes nowhere.
        EXPECT_EQ(qobject_cast<NotesImportDialog*>(library->overlays->topModalContent()), nullptr)
            << "her import dialog is shown to the next learner";
        // Looks for "待导入" (waiting to be imported) in what the overlay says about held work. It is
        // polled, and a timeout prints the text that was there instead.
        EXPECT_TRUE(waitUntil([library] {
            return heldWorkSaid(library->overlays).find("待导入") != std::string::npos;
        })) << heldWorkSaid(library->overlays);
        EXPECT_EQ(library->column->editor()->currentContent(), QStringLiteral("anna text"))
            << "her page was written into her note after her session ended";
    };
}

// Her note's attachment that only her service keeps: saved as a copy, or previewed from the sheet
// she opened.
void startAttachment(SwitchRun& run, bool fromSheet, std::string shown)
{
    // The column's note stays closed here; the tab is built directly over the library's window and
    // gets its note through setSource.
    seedNotes(run);
    LibraryScreen* library = openLibrary(run, false);
    auto* tab = new NotesAttachmentsTab(
        PageContext { run.container.get(), &library->navigator, library->overlays }, &library->window);
    // The guard is taken while Anna is signed in, so it stands for her session, and the tab still
    // carries it after the session has passed.
    tab->setSource(QStringLiteral("anna-note"), run.note, learnerKeyOf(*run.container).guard(), false);
    const AttachmentInfo away { .id = kAnnasHoldings.attachmentId, .articleId = run.note, .fileName = kAwayFile };
    if (fromSheet) {
        run.running.emplace(tab->openOptions(away));
        // The preview is clicked only in the answer step, after the switch, so this row expects
        // "request not sent". The copy starts before the switch and has its download held, so it
        // expects "received content not saved".
        run.answer = [library] {
            QWidget* sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (sheet = library->overlays->topModalContent()) != nullptr; }));
            click(sheet->findChild<QPushButton*>(QStringLiteral("attachmentPreview")));
        };
    } else {
        run.running.emplace(tab->saveCopy(away));
    }
    run.expect = [&run, library, shown] {
        EXPECT_EQ(library->overlays->currentSnackBarText().toStdString(), shown);
        EXPECT_EQ(library->overlays->topModalContent(), nullptr) << "an attachment was shown to the next account";
        // The folder must be wholly empty, so a partly written file counts as a failure too.
        EXPECT_EQ(downloads(*run.container), std::vector<std::string>())
            << "an attachment was saved for the next account";
    };
}

// The single-note page of her library document, loaded and edited unless `loading`.
PageScreen* openPage(SwitchRun& run, bool loading)
{
    // With loading set, the page is returned at once, while its GET may still be held. Otherwise
    // the load is awaited and the text replaced, so the caller gets a page with an edit that is
    // not saved yet. The function returns a pointer, so its checks are of the kind that do not
    // stop it.
    seedNotes(run);
    auto* screen = run.keep(std::make_unique<PageScreen>(run.container.get(), run.clock));
    if (!loading) {
        EXPECT_TRUE(waitUntil([&] { return !screen->page->isLoading(); }));
        EXPECT_EQ(screen->page->text(), QStringLiteral("anna doc text"));
        screen->page->setText(QStringLiteral("anna doc edited"));
    }
    return screen;
}

// Sets run.expect, replacing one set earlier. The text is captured by value because the check runs
// after the start function has returned.
void expectPageSays(SwitchRun& run, PageScreen* screen, std::string shown)
{
    run.expect = [screen, shown] { EXPECT_EQ(screen->overlays->currentSnackBarText().toStdString(), shown); };
}

// The text still on screen is shared to WeChat, which asks the service for a link.
void shareWhatIsShown(SwitchRun& run, OverlayHost* overlays, std::function<void()> share)
{
    // The whole share happens in the answer step: the caller's function opens the sheet, the sheet
    // is waited for, and only then does the link task start and go into run.running. The two
    // callers differ just in which screen opens the sheet.
    run.answer = [&run, overlays, share] {
        share();
        NotesShareSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = qobject_cast<NotesShareSheet*>(overlays->topModalContent())); }));
        run.running.emplace(sheet->shareToWechat(false));
    };
    run.expect = [&run] {
        // Requests are counted whatever their token, so asking under Anna's old token fails the
        // row as well as asking under Ben's.
        EXPECT_EQ(run.stub.requestsTo(kShareLink).size(), 0u)
            << "a link was asked for her text after her session ended";
    };
}

// Covers two moments of the switch. Confirmed at once, the creation is begun by Anna and then
// waits on the restore pause; confirmed later, only the dialog was opened in her session. Both
// must end with one folder that is hers.
void startFolderCreate(SwitchRun& run, bool confirmedLater)
{
    seedNotes(run);
    LibraryScreen* library = openLibrary(run, false);
    if (!confirmedLater) {
        // The pause has to be held before the dialog is confirmed, or the creation could finish
        // before the session passes.
        run.restore.emplace(await(run.container->read(restorePauseProvider)->hold()));
    }
    run.running.emplace(library->state->operations()->createFolder(std::nullopt));
    NotesFieldsDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = qobject_cast<NotesFieldsDialog*>(library->overlays->topModalContent())); }));
    dialog->field(0)->setText(QStringLiteral("anna drafts"));
    if (confirmedLater) {
        // The dialog she opened is confirmed after her session ended.
        run.answer = [dialog] { dialog->confirmButton()->click(); };
    } else {
        dialog->confirmButton()->click();
    }
    run.expect = [&run] {
        const std::vector<Folder> drafts
            = await(run.db()->select<FoldersTable>({ .where = FoldersTable::name == QStringLiteral("anna drafts") }));
        // Exactly one row is required before front() is read, which also rules out a second copy
        // of the folder. The owner is stored as text, hence "11".
        ASSERT_EQ(drafts.size(), 1u);
        EXPECT_EQ(drafts.front().userId, optionalText("11")) << "the folder is hers, who made it";
    };
    run.after = [&run] {
        const std::vector<StubRequest> creations = run.stub.requestsTo("/api/folders");
        // One matching request is enough, and it must meet all three conditions: a POST, her
        // folder's name in it, and her token. Other requests to the same path are passed over.
        EXPECT_TRUE(std::any_of(creations.begin(), creations.end(), [](const StubRequest& request) {
            return request.method == "POST" && SwitchRun::carries(request, "anna drafts")
                && request.header("satoken") == kAnna.token;
        })) << "her folder went out for her";
    };
}

// Her word in the vocabulary book: its note edited, or the word deleted, from the dialog she opened.
void startWordEdit(SwitchRun& run, bool deleting)
{
    seedNotes(run);
    auto* book = run.keep(std::make_unique<BookScreen>(run.container.get(), run.clock));
    // The seeded word is the only one expected; waiting for it makes sure that card 0 exists
    // before its buttons are used.
    ASSERT_TRUE(waitUntil([&] { return book->page->shownItems().size() == 1; }));
    click(deleting ? book->actionsOf(0)->deleteButton() : book->actionsOf(0)->noteButton());
    // The dialog was opened by the click above in Anna's session; here it is waited for, filled in
    // if it is the note, and confirmed after the session has ended.
    run.answer = [book, deleting] {
        if (deleting) {
            AlertDialog* dialog = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (dialog = qobject_cast<AlertDialog*>(book->overlays->topModalContent())); }));
            click(dialog->button(1));
        } else {
            VocabularyNoteDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (dialog = qobject_cast<VocabularyNoteDialog*>(book->overlays->topModalContent())); }));
            dialog->field()->setPlainText(QStringLiteral("anna changed"));
            click(dialog->saveButton());
        }
    };
    // The click starts the work inside the page, so there is no task to put in run.running. The
    // page's editEnded signal, counted in edits, tells that the one edit is over.
    run.ended = [book] { return book->edits == 1; };
    // Serves both kinds: a saved edit would read "anna changed", a deletion would leave no row.
    run.expect = [&run] {
        EXPECT_EQ(annasWordNote(*run.db()), std::optional<QString>(QStringLiteral("anna note")))
            << "her word was changed after her session ended";
    };
}

// Builds a row with what the notes rows share, above all serveNotes. Rows that hold no request
// pass an empty method and path; the session passes to Ben unless a row says toNobody, where she
// signs out and no one follows.
SwitchRow notesRow(const char* name, SwitchHold hold, const char* method, const char* path,
    std::function<void(SwitchRun&)> start, SwitchPass pass = SwitchPass::toBen)
{
    return SwitchRow {
        .name = name, .hold = hold, .method = method, .path = path, .pass = pass, .serve = serveNotes, .start = start
    };
}

} // namespace kestrine::test::notes_switch

namespace kestrine::test {

std::vector<SwitchRow> notesSwitchRows()
{
    using namespace notes_switch;
    // A request row holds the named call while the session passes, so where content comes back the
    // message ends in "收到的内容未保存" (received content not saved). The rows with screen hold nothing
    // and do their work in run.answer, after the switch, so a message there ends in "请求未发送"
    // (request not sent).
    const SwitchHold request = SwitchHold::request;
    const SwitchHold screen = SwitchHold::none;
    return {
        notesRow("notes_ai_words", request, "POST", kWords,
            [](SwitchRun& run) { startAi(run, Ai::words, "词库识别失败: 登录的账号已切换，收到的内容未保存"); }),
        notesRow("notes_ai_translation", request, "POST", kTranslate,
            [](SwitchRun& run) { startAi(run, Ai::translation, "AI翻译失败: 登录的账号已切换，收到的内容未保存"); }),
        notesRow("notes_ai_analysis", request, "POST", kAnalyse,
            [](SwitchRun& run) { startAi(run, Ai::analysis, "AI深度解析失败: 登录的账号已切换，收到的内容未保存"); }),
        notesRow("notes_note_import", request, "POST", kCrawl, startImport),
        notesRow("notes_attachment_download", request, "GET", kDownload,
            [](SwitchRun& run) { startAttachment(run, false, "下载失败: 登录的账号已切换，收到的内容未保存"); }),
        notesRow("notes_attachment_sheet", screen, "", "",
            [](SwitchRun& run) { startAttachment(run, true, "预览失败: 登录的账号已切换，请求未发送"); }),
        notesRow("notes_page_load", request, "GET", kDoc,
            [](SwitchRun& run) {
                PageScreen* page = openPage(run, true);
                // The page starts its load by itself, so no task is kept; the check waits for
                // isLoading to turn false before it reads the error and the text.
                run.expect = [page] {
                    ASSERT_TRUE(waitUntil([&] { return !page->page->isLoading(); }));
                    EXPECT_EQ(page->page->loadError().value_or(QString()).toStdString(),
                        "加载失败：登录的账号已切换，收到的内容未保存");
                    EXPECT_FALSE(page->page->text().contains(QStringLiteral("anna")));
                    // Nothing the page holds can go out for the next account.
                    await(page->page->save());
                };
            }),
        notesRow("notes_page_save_request", request, "PUT", kDoc,
            [](SwitchRun& run) {
                // The PUT went out in Anna's session and brings nothing of hers to the next
                // learner, so the save still ends with "已保存" (saved).
                PageScreen* page = openPage(run, false);
                run.running.emplace(page->page->save());
                expectPageSays(run, page, "已保存");
            }),
        notesRow("notes_page_save_after_switch", screen, "", "",
            [](SwitchRun& run) {
                PageScreen* page = openPage(run, false);
                // Same edit as in the row above, but the save begins only after the switch and
                // must be refused before any request leaves.
                run.answer = [&run, page] { run.running.emplace(page->page->save()); };
                expectPageSays(run, page, "保存失败：登录的账号已切换，请求未发送");
            }),
        notesRow("notes_page_word", screen, "", "",
            [](SwitchRun& run) {
                PageScreen* page = openPage(run, false);
                // Opens the word dialog in Anna's session; the task then waits for the dialog,
                // which the answer step fills in and confirms.
                run.running.emplace(page->page->saveToVocab());
                run.answer = [page] {
                    NotesFieldsDialog* dialog = nullptr;
                    ASSERT_TRUE(waitUntil([&] {
                        return (dialog = qobject_cast<NotesFieldsDialog*>(page->overlays->topModalContent()));
                    }));
                    dialog->field(0)->setText(QStringLiteral("anna-page-word"));
                    dialog->confirmButton()->click();
                };
                expectPageSays(run, page, "失败：登录的账号已切换，请求未发送");
            }),
        notesRow("notes_page_share", screen, "", "",
            [](SwitchRun& run) {
                PageScreen* page = openPage(run, false);
                shareWhatIsShown(run, page->overlays, [page] { page->page->onShare(); });
            }),
        notesRow("notes_column_share", screen, "", "",
            [](SwitchRun& run) {
                seedNotes(run);
                LibraryScreen* library = openLibrary(run, true);
                shareWhatIsShown(run, library->overlays, [library] { library->column->onShare(); });
            }),
        notesRow("notes_folder_create", SwitchHold::restorePause, "", "",
            [](SwitchRun& run) { startFolderCreate(run, false); }),
        notesRow("notes_folder_create_dialog", screen, "", "", [](SwitchRun& run) { startFolderCreate(run, true); }),
        notesRow("notes_word_note", screen, "", "", [](SwitchRun& run) { startWordEdit(run, false); }),
        notesRow("notes_word_delete", screen, "", "", [](SwitchRun& run) { startWordEdit(run, true); }),
        notesRow(
            "notes_word_note_signed_out", screen, "", "", [](SwitchRun& run) { startWordEdit(run, false); },
            SwitchPass::toNobody),
        notesRow(
            "notes_word_delete_signed_out", screen, "", "", [](SwitchRun& run) { startWordEdit(run, true); },
            SwitchPass::toNobody),
    };
}

} // namespace kestrine::test

namespace kestrine::test::notes_switch {

class NotesScreensTest : public AccountSwitchTest {
protected:
    // The member hides the free function of the same name, so the call has to be qualified.
    std::vector<std::string> noteWords() { return notes_switch::noteWords(*db(), note); }
};

// The screen a learner closes while its work waits for the service (or for the note's row).
enum class Closed { aiWords, aiTranslation, aiAnalysis, importDialog, shareSheet, shareLink };

// An aggregate whose later fields have defaults, so a case lists only what it needs. New fields
// belong at the end, or the positional values in the table below would shift.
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

// GoogleTest prints the parameter of a failed case with this operator; without it the output would
// be the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const NotesClosedCase& c)
{
    return out << c.name;
}

class NotesClosedTableTest : public NotesScreensTest, public ::testing::WithParamInterface<NotesClosedCase> { };

// Each case starts one piece of work, makes sure it is still waiting, takes its screen away, lets
// the work finish and then looks for traces. The account stays signed in throughout, so the closed
// screen is the only reason for silence.
TEST_P(NotesClosedTableTest, AScreenClosedWhileItsWorkWaitsShowsNothingAndKeepsWhatItMust)
{
    const NotesClosedCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    serveNotesWork(stub);
    seedAnnasNote();
    // The clipboard is shared by the whole process, and text left by an earlier test would look
    // like a shared link.
    QGuiApplication::clipboard()->clear();
    LibraryScreen library(container.get(), clock);
    library.open(QString::fromUtf8(kAnnasHoldings.noteKey), note);
    // The hold is set before the work starts, so the first POST to the path is caught. An empty
    // path leaves held null, and the steps for a held request are skipped.
    const std::shared_ptr<StubHold> held = *c.path ? stub.hold("POST", c.path, 1) : nullptr;

    // A QPointer turns null when its widget is deleted, which is how the test sees below that a
    // dialog or sheet is really gone.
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
        // The task of this call is not the one under test. The sheet's arrival shows that it got
        // far enough, and the link request made from the sheet is the work that is kept.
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
    // If the work were already over, the checks below would pass without testing anything.
    ASSERT_FALSE(running->isReady()) << "the work ended before its screen closed";

    // The column goes as a change of layout takes it; a dialog or sheet as the learner closes it.
    if (screen.data() == library.column) {
        delete library.column;
        // Cleared so that the check of the note's text is skipped: its editor went with the
        // column.
        library.column = nullptr;
    } else {
        OverlayHost::close(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
    if (held) {
        held->release();
    }
    // The work must still run to its end without its screen. Settling afterwards gives anything
    // shown late a chance to appear before the checks that expect nothing.
    await(std::move(*running));
    settle();

    EXPECT_EQ(library.overlays->topModalContent(), nullptr) << "something was shown for a closed screen";
    EXPECT_EQ(library.overlays->currentSnackBarText(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()) << "a closed sheet shared the text";
    EXPECT_EQ(noteWords(), std::vector<std::string>()) << "the words of a closed column's answer were stored";
    if (c.busy) {
        // The flag lives in the page state, which outlives the column, so the action has to reset
        // it even when the column that started it is gone.
        EXPECT_FALSE(library.state.get()->*c.busy) << "the next column shows the action busy for good";
    }
    if (library.column) {
        // Reached only by the dialog and sheet cases that leave the column in place. The import
        // adds its page after a blank line, "anna text\n\nanna crawled"; the share leaves "anna
        // text" as it was.
        EXPECT_EQ(library.column->editor()->currentContent().toStdString(), c.noteText);
    }
    if (held) {
        // The held request is the only one: closing the screen neither repeats it nor starts
        // another.
        EXPECT_EQ(stub.requestsTo(c.path).size(), 1u);
    }
}

// The case names become parts of the test names, so they must be unique and use only letters,
// digits and underscores. The case "share_sheet_opening" keeps all defaults: no held request, no
// busy flag, and no text to compare, since its column is deleted.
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
