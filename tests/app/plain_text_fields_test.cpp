// Every plain text field of the product that may be handed a long run with no break (a pasted hash,
// a separator line, a minified line) shows it broken anywhere, which Qt does in linear time: each
// field as its screen or dialog makes it, beside the real root view offscreen, for the local learner
// (a note's replies for a signed-in member).
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/community/presentation/detail/note_comments_column.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/note_publish_page.h"
#include "features/documents/presentation/text_import_page.h"
#include "features/notes/presentation/column/notes_ai_dialogs.h"
#include "features/notes/presentation/library/notes_add_sentence_dialog.h"
#include "features/notes/presentation/library/notes_attachment_preview.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/reader/presentation/reader_form_field.h"
#include "features/study/presentation/import_page.h"
#include "features/study/presentation/study_card_detail.h"
#include "features/study/presentation/study_chapter_dialogs.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/capture_page.h"
#include "features/vocabulary/presentation/vocabulary_note_dialog.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/recording_navigator.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Its parts are open to the rows below.
class PlainTextFieldsTest : public ::testing::Test {
public:
    // The root view for the local learner, or for a signed-in member; the service is not needed (a
    // port nobody answers).
    void start(bool member)
    {
        // Called again when the kind of session changes, so whatever the previous call built is
        // taken down first.
        end();
        // The stub is started to obtain a real origin and then stopped, so requests to that
        // address find no listener.
        ServiceStub gone;
        const QString closed = gone.origin() + QStringLiteral("/api");
        gone.stop();
        const SessionSnapshot session = member ? signedInSession() : SessionSnapshot::local();
        service = std::make_unique<ServiceSession>(closed, storage.path(QStringLiteral("preferences.ini")), session);
        // The service's overrides come first, then the temporary storage and the fixed session are
        // added; the harness takes the whole list when it is built.
        std::vector<ProviderOverride> overrides = service->overrides();
        overrides.insert(overrides.end(), { storage.override(), fixedSession(session) });
        harness = std::make_unique<AppHarness>(std::move(overrides), QSize(400, 800));
        // The router starts on the splash location and leaves it once the session is known. Fields
        // opened earlier would meet a session that is still loading.
        ASSERT_TRUE(waitUntil([this] { return harness->router().location() != QStringLiteral("/splash"); }));
        holder = std::make_unique<QWidget>();
        holder->resize(400, 800);
        holder->show();
    }
    // The order matters. Open overlays are closed first and the harness settles, so flows waiting
    // on a dialog can finish. The holder goes before the harness, because the pages in it were
    // given pointers to the harness's container and overlays, and the service goes last because
    // the harness was built on its overrides. The first `start` gets here with nothing built,
    // hence the check.
    void end()
    {
        if (harness) {
            while (harness->app().overlays()->closeTop()) { }
            harness->settle();
        }
        holder.reset();
        harness.reset();
        service.reset();
    }
    void TearDown() override { end(); }

    // Points into the current harness, so a context must not outlive it; rows ask for a new one as
    // they open. Navigation goes to the fixture's recording navigator, which keeps a page from
    // moving the harness's own router.
    PageContext context() { return PageContext { &harness->container(), &navigator, harness->app().overlays() }; }

    // The field of the dialog a study flow opened, found by its name; the flow is let go once the
    // dialog is closed.
    QPlainTextEdit* inStudyDialog(QCoro::Task<bool> flow, const QString& name)
    {
        // The task is kept in the fixture while its dialog is open, and settling gives the flow
        // the chance to open that dialog before it is looked for.
        flows.push_back(std::move(flow));
        harness->settle();
        QWidget* content = harness->app().overlays()->topModalContent();
        // Null when no dialog opened or no field has that name; the loop over the rows reports
        // either as a missing field.
        return content ? content->findChild<QPlainTextEdit*>(name) : nullptr;
    }

    // Read under the key of the learner now signed in to the container, so it follows the session
    // `start` was given.
    std::shared_ptr<StudyRepository> studyRepository()
    {
        return harness->container().read(studyRepositoryProvider(learnerKeyOf(harness->container())));
    }

    // One storage serves the whole test, so both sessions it starts use the same preferences file.
    TemporaryStorage storage;
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<AppHarness> harness;
    RecordingNavigator navigator;
    // Where the dialogs made apart from a screen stand.
    std::unique_ptr<QWidget> holder;
    // Filled by `inStudyDialog`, one task for each study dialog a row opens.
    std::vector<QCoro::Task<bool>> flows;
};

// One field under test. `open` receives the fixture so that it can use the session running at that
// moment. The field it returns belongs to a page in the holder or to an open dialog, so the
// pointer is good until those are taken down.
struct FieldRow {
    const char* name;
    std::function<QPlainTextEdit*(PlainTextFieldsTest&)> open;
    // Shown to a signed-in member only.
    bool member = false;
};

// Opens the fields one after another, puts the same long run into each and checks the wrap mode,
// the resulting lines and the unchanged text. A new plain text field in the product needs a row
// here to be covered.
TEST_F(PlainTextFieldsTest, EachShowsALongRunBrokenAnywhere)
{
    // Pasted hashes, separator lines and minified lines: one run with no break opportunity.
    const QString run = QString(6000, QLatin1Char('&'));
    const FieldRow rows[] = {
        { "the page capture's transcript",
            [](PlainTextFieldsTest& t) {
                // The page is built straight on the holder instead of through a route; the holder
                // is its parent and destroys it in `end`.
                return (new CapturePage(t.context(), QStringLiteral("nb"), t.holder.get()))->transcriptField();
            } },
        { "a note to publish",
            [](PlainTextFieldsTest& t) {
                return (new NotePublishPage(t.context(), std::nullopt, std::nullopt, std::nullopt, t.holder.get()))
                    ->contentField();
            } },
        { "the note editor page",
            [](PlainTextFieldsTest& t) {
                return (new NoteEditorPage(t.context(), QStringLiteral("doc"), t.holder.get()))->editor();
            } },
        { "an import's pasted text",
            [](PlainTextFieldsTest& t) {
                return (new ImportPage(QStringLiteral("nb"), t.context(), t.holder.get()))->textField();
            } },
        { "an import's original text",
            [](PlainTextFieldsTest& t) {
                // The import page has two text fields: the previous row reaches one through its
                // accessor, this one finds the other by object name.
                return (new ImportPage(QStringLiteral("nb"), t.context(), t.holder.get()))
                    ->findChild<QPlainTextEdit*>(QStringLiteral("originalText"));
            } },
        { "a plain-text import's body",
            [](PlainTextFieldsTest& t) {
                return (new TextImportPage(QStringLiteral("nb"), t.context(), t.holder.get()))->bodyField();
            } },
        { "a word's note",
            [](PlainTextFieldsTest& t) {
                return (new VocabularyNoteDialog(QStringLiteral("word"), QString(), t.holder.get()))->field();
            } },
        { "a note's annotation",
            [](PlainTextFieldsTest& t) {
                return (new NotesAnnotationDialog(QStringLiteral("a sentence"), t.holder.get()))->field();
            } },
        { "a sentence added to the library",
            [](PlainTextFieldsTest& t) { return (new NotesAddSentenceDialog(400, t.holder.get()))->sentenceField(); } },
        { "a sentence's remark",
            [](PlainTextFieldsTest& t) { return (new NotesAddSentenceDialog(400, t.holder.get()))->remarkField(); } },
        { "a text attachment",
            [](PlainTextFieldsTest& t) {
                return (new NotesTextPreview(QStringLiteral("text"), QStringLiteral("a.txt"), 400, t.holder.get()))
                    ->textView();
            } },
        { "a reader dialog's text area",
            [](PlainTextFieldsTest& t) {
                // The helper adds its field to a layout, so the holder is given one. Qt accepts a
                // single layout per widget, which is why another row cannot do the same on this
                // holder.
                auto* column = new QVBoxLayout(t.holder.get());
                return readerTextArea(QStringLiteral("笔记"), 4, 0, QString(), column, t.holder.get());
            } },
        { "a material's description",
            [](PlainTextFieldsTest& t) {
                return (new ImportMaterialDialog(t.context(), std::nullopt, t.holder.get()))->descriptionField();
            } },
        { "a chapter shown to be split",
            [](PlainTextFieldsTest& t) {
                // The end offset 4 is the length of "text", so the chapter reaches to the end of
                // the text passed with it.
                ChapterInfo chapter;
                chapter.id = QStringLiteral("c1");
                chapter.endOffset = 4;
                // The flow hands back a task and no widget, so the field is found in the dialog on
                // top of the overlays.
                return t.inStudyDialog(study_dialogs::split(*t.harness->app().overlays(), t.studyRepository(), chapter,
                                           QStringLiteral("text")),
                    QStringLiteral("splitText"));
            } },
        { "a document revised",
            [](PlainTextFieldsTest& t) {
                return t.inStudyDialog(study_dialogs::revise(*t.harness->app().overlays(), t.studyRepository(),
                                           QStringLiteral("doc"), QStringLiteral("title"), QStringLiteral("text")),
                    QStringLiteral("reviseBody"));
            } },
        { "a study card's answer",
            [](PlainTextFieldsTest& t) {
                // A card with little more than an id and a quote; the field wanted is the answer
                // in its detail dialog.
                CardInfo card;
                card.id = QStringLiteral("card");
                card.quote = QStringLiteral("a quote");
                return t.inStudyDialog(
                    openStudyCardDetail(*t.harness->app().overlays(), &t.navigator, t.studyRepository(), card),
                    QStringLiteral("detailAnswer"));
            } },
        { "a shared note's reply",
            [](PlainTextFieldsTest& t) {
                // The note's column as its page makes it once the note has loaded.
                auto* detail = new NoteDetailState(t.context(), 1, t.holder.get());
                // The comments take their account from the detail state, so that one has to be
                // made first, and both then speak for the same account.
                auto* comments = new NoteCommentsState(t.context(), 1, detail->account(), t.holder.get());
                return (new NoteCommentsColumn(comments, detail, t.holder.get()))->input();
            },
            true },
    };
    // Starts empty, which compares unequal to true as well as false, so the first row starts a
    // session whichever kind it needs.
    std::optional<bool> member;
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A session is started when the needed kind changes and is shared by the rows that follow.
        // The sixteen local rows stand together with the member's row after them, so the test
        // starts two sessions.
        if (member != row.member) {
            member = row.member;
            start(row.member);
        }
        QPlainTextEdit* field = row.open(*this);
        if (!field) {
            // A missing field fails its own row and the loop goes on, so one broken screen does
            // not hide the rest.
            ADD_FAILURE() << "no field";
            continue;
        }
        // The spaces in the short lead-in are the only word boundaries in the text. Wrapping at
        // words could break there but would leave the 6000 characters on one far too wide line.
        field->setPlainText(QStringLiteral("Before it: ") + run);
        EXPECT_EQ(field->wordWrapMode(), QTextOption::WrapAnywhere);
        // Laid out as the field lays it out (hidden fields included) at 300 pixels: the run goes on
        // over lines, none wider than that.
        const QTextBlock block = field->document()->firstBlock();
        // A separate layout makes the result independent of the field's size and visibility. The
        // field's font and its document's default option, which carries the wrap mode, are what
        // tie it to the field.
        QTextLayout layout(block.text(), field->font());
        layout.setTextOption(field->document()->defaultTextOption());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how many characters the line takes, so it has to be set before the
            // next line is created. Creating a line after the text is used up gives an invalid
            // one, which ends the loop.
            line.setLineWidth(300);
            EXPECT_LE(line.naturalTextWidth(), 300) << "line " << lines;
            ++lines;
        }
        layout.endLayout();
        // More than one line proves that the text really wrapped.
        EXPECT_GT(lines, 1);
        // Breaking must be a matter of display: no line breaks may have been put into the text.
        EXPECT_EQ(field->toPlainText(), QStringLiteral("Before it: ") + run);
        // The next row's dialog is looked up as the topmost one, so this row's must be gone before
        // it.
        while (harness->app().overlays()->closeTop()) { }
        harness->settle();
    }
}

} // namespace
