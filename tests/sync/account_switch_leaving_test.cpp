// What Anna leaves when her session passes on (rows of the switch runner). What speaks her content
// stops: the document reader reading her text aloud falls silent when Ben signs in or when it
// closes, and a pace change in Ben's reader speaks his text, never hers. What she had in hand and
// had not saved goes from the screen, is kept as her draft (Ben is told so, and nothing is saved as
// his) and is offered back in her next session: the ink editor's strokes, the settings page's
// profile (her passwords are never kept, and that is said), a file waiting in the notes import
// dialog. And a route that removes her pages (the expiry prompt's "登录", another page's `go`) lets
// each keep its work first: saved as hers while she still holds the session (the strokes), else kept
// as her draft.
#include "sync/account_switch_runner.h"

#include "app/app_router.h"
#include "app/login_expired_prompt.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "core/persistence/tables/app_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "features/documents/presentation/text_import_page.h"
#include "features/notes/presentation/column/notes_import_dialog.h"
#include "features/reader/presentation/reader_app_bar.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/reader_providers.h"
#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_page.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/tablet_providers.h"
#include "shared/held_work/held_drafts_notice.h"
#include "shared/widgets/elided_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Named apart from the other switch tables, which the unity build compiles in the same unit.
namespace kestrine::test::leaving_switch {

const QString kQuote = QStringLiteral("anna reads");

// A notebook and a learning document of whoever uses the application, their text marked `mark`.
QString seedDocument(SwitchRun& run, const char* mark)
{
    const QString notebook = QString::fromUtf8(mark) + QStringLiteral("-nb");
    await(run.db()->insert(NotebooksCompanion::insert({ .id = notebook,
        .ownerId = run.signedInAccount(),
        .name = notebook,
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
    const QString text = QString::fromUtf8(mark) + QStringLiteral(" reads a book every evening. She likes it.");
    return await(run.container->read(studyRepositoryProvider(learnerKeyOf(*run.container)))
                     ->importDocument(notebook, QString::fromUtf8(mark) + QStringLiteral(" doc"), text, text,
                         QStringLiteral("text")));
}

// The keys of the drafts kept in the metadata, one a line.
std::vector<std::string> draftKeys(SwitchRun& run)
{
    return rowsOf(run, QStringLiteral("SELECT key FROM app_metadata WHERE key LIKE 'draft%' ORDER BY key"));
}

// ---- reading aloud ---------------------------------------------------------------------------------

FakeTextToSpeech& engineOf(SwitchRun& run)
{
    return dynamic_cast<FakeTextToSpeech&>(*run.container->read(textToSpeechProvider));
}

// Whether any utterance from the `from`-th on holds `mark`.
bool spoke(SwitchRun& run, size_t from, const char* mark)
{
    const auto& said = engineOf(run).utterances;
    return std::any_of(said.begin() + std::ptrdiff_t(std::min(from, said.size())), said.end(),
        [mark](const FakeTextToSpeech::Utterance& utterance) { return utterance.text.contains(QLatin1String(mark)); });
}

ReaderPage* openReader(SwitchScreen& screen, const QString& document)
{
    auto* page = screen.place(new ReaderPage(document, std::nullopt, std::nullopt, screen.context, screen.page));
    EXPECT_TRUE(
        waitUntil([page] { return page->openedAt().has_value() && !page->appBar()->titleLabel()->text().isEmpty(); }));
    return page;
}

// Anna's reader reads her document aloud when the session passes on (to Ben, or the reader closes):
// the speech stops and the read-aloud state forgets her text. Ben's own reader, at a change of pace,
// speaks nothing of hers, and his text once he reads aloud.
void startReadAloud(SwitchRun& run)
{
    const QString annas = seedDocument(run, "anna");
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    QPointer<ReaderPage> reader = openReader(*screen, annas);
    ASSERT_TRUE(reader);
    Q_EMIT reader->appBar()->readAloudPressed();
    ASSERT_TRUE(waitUntil([&run] { return engineOf(run).isSpeaking() && spoke(run, 0, "anna"); }));
    const auto said = std::make_shared<size_t>(0);
    run.close = [reader] { delete reader.data(); };
    run.passed = [&run, said] { *said = engineOf(run).utterances.size(); };
    run.ended = [&run] { return !engineOf(run).isSpeaking() && !run.container->read(readerTtsProvider).speaking; };
    run.expect = [&run, screen, said] {
        EXPECT_EQ(run.container->read(readerTtsProvider).text, QString()) << "the read-aloud state keeps her text";
        if (run.signedInAccount() != kBen.id) {
            return;
        }
        ReaderPage* bens = openReader(*screen, seedDocument(run, "BEN"));
        Q_EMIT bens->appBar()->menuChosen(QStringLiteral("rate"));
        run.settle();
        EXPECT_FALSE(spoke(run, *said, "anna")) << "Ben's pace change spoke Anna's text";
        Q_EMIT bens->appBar()->readAloudPressed();
        ASSERT_TRUE(waitUntil([&run, said] { return spoke(run, *said, "BEN"); }));
        Q_EMIT bens->appBar()->menuChosen(QStringLiteral("rate"));
        EXPECT_TRUE(waitUntil([&run] { return run.container->read(readerTtsProvider).speaking; }));
        EXPECT_FALSE(spoke(run, *said, "anna")) << "Ben's reader spoke Anna's text";
        run.bensOwn = true;
        run.container->notifier(readerTtsProvider).stop();
    };
}

// ---- unsaved work on her screens ---------------------------------------------------------------------

void drawOn(InkEditor* editor)
{
    InkCanvas* canvas = editor->canvas();
    const QRectF box = canvas->canvasRect();
    const auto at
        = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    const auto send = [canvas](QEvent::Type type, QPointF local) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, canvas->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, at(0.2, 0.2));
    send(QEvent::MouseMove, at(0.5, 0.4));
    send(QEvent::MouseButtonRelease, at(0.6, 0.6));
}

InkEditor* openInk(SwitchScreen& screen, const QString& document)
{
    auto* editor = screen.place(new InkEditor(screen.context, document, kQuote, 0, std::nullopt, screen.page));
    EXPECT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    return editor;
}

// With KESTRINE_SHOT_DIR set, pictures of the screen at the two sizes the screens are looked at.
void saveShots(SwitchScreen& screen, const char* name)
{
    const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    const QSize was = screen.window.size();
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        screen.window.resize(size);
        screen.page->setGeometry(QRect(QPoint(0, 0), size));
        screen.overlays->setGeometry(QRect(QPoint(0, 0), size));
        for (QWidget* shown : screen.page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            shown->setGeometry(screen.page->rect());
        }
        waitUntil([] { return false; }, 100);
        screen.window.grab().save(QStringLiteral("%1/%2-%3x%4.png")
                                      .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(name))
                                      .arg(size.width())
                                      .arg(size.height()));
    }
    screen.window.resize(was);
}

// Anna writes on a passage of her document and has not saved when the session passes on: the
// strokes go from the editor, which closes for Ben (nothing to save, nothing of hers shown), and she
// is offered them back when she opens the passage in her next session.
void startInk(SwitchRun& run)
{
    const QString document = seedDocument(run, "anna");
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    InkEditor* editor = openInk(*screen, document);
    drawOn(editor);
    ASSERT_TRUE(editor->isDirty());
    const InkDrawing drawn = editor->state().drawing();
    ASSERT_FALSE(drawn.strokes.empty());
    run.ended = [editor] { return editor->isClosed(); };
    run.expect = [&run, editor, screen] {
        EXPECT_TRUE(editor->state().strokes().empty()) << "Ben sees Anna's strokes";
        EXPECT_FALSE(editor->saveButton()->isEnabled()) << "Ben is offered a save that cannot succeed";
        EXPECT_FALSE(editor->isDirty());
        EXPECT_TRUE(waitUntil([screen] {
            return heldWorkSaid(screen->overlays).find("手写笔迹") != std::string::npos;
        })) << heldWorkSaid(screen->overlays);
        saveShots(*screen, "ink-editor-closed");
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT id FROM ink_notes")), std::vector<std::string>());
        const std::vector<std::string> kept = draftKeys(run);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept.front().rfind("draft.11.ink:", 0), 0u) << kept.front();
        EXPECT_EQ(kept.back(), "drafts.11");
    };
    run.after = [screen, document, drawn] {
        InkEditor* again = openInk(*screen, document);
        answerDraftOffer(screen->overlays, true);
        EXPECT_TRUE(waitUntil([again] { return again->isDirty(); }));
        EXPECT_EQ(again->state().drawing(), drawn);
    };
}

// Anna changes her nickname and level on the settings page and types a password, and saves none of
// it: Ben finds his own values and no password, and is told what was kept for her and what never is;
// her next session offers her profile back.
void startSettings(SwitchRun& run)
{
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new SettingsPage(screen->context, screen->page));
    ASSERT_TRUE(waitUntil([page] { return page->hasLoaded(); }));
    page->profileSection()->nicknameField()->setText(QStringLiteral("anna nick"));
    page->levelSection()->setLevel(5);
    page->passwordSection()->oldPasswordField()->setText(QStringLiteral("anna-secret"));
    QTest::keyClicks(page->llmSection()->apiKeyField(), QStringLiteral("anna-key"));
    run.ended = [page] { return page->profileSection()->nicknameField()->text().isEmpty(); };
    run.expect = [&run, page, screen] {
        EXPECT_TRUE(page->passwordSection()->oldPasswordField()->text().isEmpty()) << "Ben finds Anna's password";
        EXPECT_TRUE(page->llmSection()->apiKeyField()->text().isEmpty()) << "Ben finds the key Anna typed";
        EXPECT_TRUE(waitUntil([screen] {
            const std::string said = heldWorkSaid(screen->overlays);
            return said.find("个人资料") != std::string::npos && said.find("密码") != std::string::npos;
        })) << heldWorkSaid(screen->overlays);
        for (const std::string& key : draftKeys(run)) {
            EXPECT_EQ(key.find("secret"), std::string::npos);
        }
        EXPECT_EQ(rowsOf(run,
                      QStringLiteral("SELECT value FROM app_metadata WHERE value LIKE '%anna-secret%' "
                                     "OR value LIKE '%anna-key%'")),
            std::vector<std::string>());
    };
    run.after = [page, screen] {
        answerDraftOffer(screen->overlays, true);
        EXPECT_TRUE(waitUntil(
            [page] { return page->profileSection()->nicknameField()->text() == QStringLiteral("anna nick"); }));
        EXPECT_EQ(page->levelSection()->level(), 5);
    };
}

NotesImportDialog* openImport(LibraryScreen& library)
{
    library.column->showImportDialog();
    NotesImportDialog* dialog = nullptr;
    EXPECT_TRUE(
        waitUntil([&] { return (dialog = qobject_cast<NotesImportDialog*>(library.overlays->topModalContent())); }));
    return dialog;
}

// Anna picks a file to import into her open note and has not imported it: the dialog closes for
// Ben, and opening it on her note in her next session offers her file back.
void startNotesImport(SwitchRun& run)
{
    run.seedAnnasNote();
    auto* library = run.keep(std::make_unique<LibraryScreen>(run.container.get(), run.clock));
    library->open(QStringLiteral("anna-note"), run.note);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    QPointer<NotesImportDialog> dialog = openImport(*library);
    ASSERT_TRUE(dialog);
    dialog->setFile(QStringLiteral("anna-words.txt"), QByteArray("anna words"));
    run.ended = [dialog] { return dialog.isNull(); };
    run.expect = [library] {
        EXPECT_EQ(library->overlays->topModalContent(), nullptr) << "Ben is shown Anna's import";
        EXPECT_TRUE(
            waitUntil([library] { return heldWorkSaid(library->overlays).find("待导入") != std::string::npos; }));
    };
    run.after = [&run, library] {
        library->open(QStringLiteral("anna-note"), run.note);
        NotesImportDialog* again = openImport(*library);
        ASSERT_NE(again, nullptr);
        answerDraftOffer(library->overlays, true);
        EXPECT_TRUE(waitUntil([again] {
            return again->findChild<QLabel*>(QStringLiteral("importFileName"))->text()
                == QStringLiteral("anna-words.txt");
        }));
    };
}

// ---- routes that remove her pages --------------------------------------------------------------------

// The whole application for Anna, with the plain-text import of her notebook holding her typing and
// the ink editor over it holding her strokes.
struct WholeApp {
    explicit WholeApp(SwitchRun& run)
    {
        app = run.keep(std::make_unique<VellumixApp>(*run.container));
        app->resize(1280, 800);
        app->show();
        EXPECT_TRUE(waitUntil([this] { return app->router().location() != locations::splash(); }))
            << app->router().location().toStdString();
        document = seedDocument(run, "anna");
        app->router().push(locations::notebook(QStringLiteral("anna-nb")).importText());
        EXPECT_TRUE(waitUntil([this] { return textImport() != nullptr; })) << app->router().location().toStdString();
        if (!textImport()) {
            return;
        }
        textImport()->titleField()->setText(QStringLiteral("anna title"));
        textImport()->bodyField()->setPlainText(QStringLiteral("anna typed a page."));
        app->router().pushView(inkEditorPage(document, kQuote, 0, std::nullopt));
        EXPECT_TRUE(waitUntil([this] { return ink() && !ink()->isLoading(); }));
        if (ink()) {
            drawOn(ink());
        }
    }
    TextImportPage* textImport() const { return app->findChild<TextImportPage*>(); }
    InkEditor* ink() const { return app->findChild<InkEditor*>(); }
    std::string said() const { return heldWorkSaid(app->overlays()); }
    // In Anna's next session: the plain-text import of her notebook again, her typing offered back.
    void typingOfferedBack()
    {
        app->router().push(locations::notebook(QStringLiteral("anna-nb")).importText());
        ASSERT_TRUE(waitUntil([this] { return textImport() != nullptr; }));
        answerDraftOffer(app->overlays(), true);
        EXPECT_TRUE(waitUntil([this] { return textImport()->titleField()->text() == QStringLiteral("anna title"); }));
        EXPECT_EQ(textImport()->bodyField()->toPlainText(), QStringLiteral("anna typed a page."));
    }

    VellumixApp* app = nullptr;
    QString document;
};

// The application's own loads for whoever holds the session (the notes tab, the checks at start) are
// not Anna's work.
bool applicationLoad(const StubRequest& request)
{
    return request.method == "GET";
}

// Her session expires and she chooses "登录" on the prompt: the route to the sign-in page removes
// her pages, nothing of hers is saved for the device's learner, and her next session is told of her
// drafts and offered them back.
void startExpiryLogin(SwitchRun& run)
{
    auto whole = std::make_shared<WholeApp>(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    run.aside = applicationLoad;
    run.passed = [whole] {
        AlertDialog* prompt = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            prompt = qobject_cast<AlertDialog*>(whole->app->overlays()->topModalContent());
            const auto* title = prompt ? prompt->findChild<QLabel*>(QStringLiteral("alertTitle")) : nullptr;
            return title && title->text() == LoginExpiredPrompt::kTitle;
        }));
        prompt->button(1)->click();
    };
    run.ended = [whole] {
        return whole->app->router().location() == locations::login() && !whole->ink() && !whole->textImport();
    };
    run.expect = [&run, whole] {
        EXPECT_TRUE(waitUntil([whole] {
            const std::string said = whole->said();
            return said.find("手写笔迹") != std::string::npos && said.find("导入的文本") != std::string::npos;
        })) << whole->said();
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT id FROM ink_notes")), std::vector<std::string>());
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT title FROM documents WHERE title = 'anna title'")),
            std::vector<std::string>());
    };
    run.after = [whole] {
        auto* notice = whole->app->findChild<HeldDraftsNotice*>();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(waitUntil([notice] { return notice->lastSaid().contains(QStringLiteral("草稿")); }));
        whole->typingOfferedBack();
    };
}

// A route Anna did not ask of her pages (another page's `go`, as opening a word's note does) removes
// them while she still holds the session: the strokes are saved as her ink note, the typing kept as
// her draft, and she is told both; the plain-text import offers her typing back.
void startRouteAway(SwitchRun& run)
{
    auto whole = std::make_shared<WholeApp>(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    run.aside = applicationLoad;
    run.close = [whole] { whole->app->router().go(locations::notes()); };
    run.ended = [whole] { return !whole->ink() && !whole->textImport(); };
    run.expect = [&run, whole] {
        EXPECT_TRUE(waitUntil([whole] {
            const std::string said = whole->said();
            return said.find("手写笔迹已保存") != std::string::npos && said.find("导入的文本") != std::string::npos;
        })) << whole->said();
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT quote || ' of ' || owner_id FROM ink_notes")),
            std::vector<std::string>({ "anna reads of 11" }));
    };
    run.after = [whole] { whole->typingOfferedBack(); };
}

SwitchRow leavingRow(const char* name, std::function<void(SwitchRun&)> start, SwitchPass pass = SwitchPass::toBen)
{
    return SwitchRow {
        .name = name,
        .pass = pass,
        .serve =
            [](SwitchRun& run) {
                serveBothAccounts(run.stub);
                // Both chose their level on this device: the whole application opens on its tabs.
                for (const Account* who : { &kAnna, &kBen }) {
                    await(run.db()->insert(LocalUsersCompanion::insert(
                        { .username = QString::fromUtf8(who->email) }, { .id = who->id, .onboardingComplete = true })));
                }
            },
        .start = start,
    };
}

} // namespace kestrine::test::leaving_switch

namespace kestrine::test {

std::vector<SwitchRow> leavingSwitchRows()
{
    using namespace leaving_switch;
    return {
        leavingRow("leaving_read_aloud", startReadAloud),
        leavingRow("leaving_read_aloud_reader_closes", startReadAloud, SwitchPass::screenCloses),
        leavingRow("leaving_ink_strokes", startInk),
        leavingRow("leaving_ink_strokes_signed_out", startInk, SwitchPass::toNobody),
        leavingRow("leaving_settings_profile", startSettings),
        leavingRow("leaving_notes_import_file", startNotesImport),
        leavingRow("leaving_expiry_prompt_sign_in", startExpiryLogin, SwitchPass::toNobody),
        leavingRow("leaving_route_away", startRouteAway, SwitchPass::screenCloses),
    };
}

} // namespace kestrine::test
