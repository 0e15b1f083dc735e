// The AI actions of the editor column against the service stub: card texts, limits, the sign-in
// rule, the annotation row, the analysis dialog, and results dropped after a note switch.
#include "editor/notes_column_fixture.h"

#include "core/persistence/tables/note_annotation_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"
#include "features/notes/presentation/column/notes_ai_actions.h"
#include "features/notes/presentation/column/notes_ai_cards.h"
#include "features/notes/presentation/column/notes_ai_dialogs.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Each fixture test scripts the stub's answers, opens a note with a selection, runs one AI action
// to its end, and then reads the outcome from the editor text, the recorded requests, the state
// flags, the snack bar, the top dialog and the database. Answers have to be registered before the
// action starts. The two card tests call the text helpers directly and need no fixture. The paths
// here leave out the "/api" prefix: fixture.reply takes them bare, while direct stub calls add it.
const std::string kChunks = "/articles/sentences/reading-chunks";
const std::string kAnalyze = "/articles/sentences/analyze";
const std::string kDeep = "/articles/sentences/deep-analysis";

// Opens note "a" holding `text` (row 1) with `selection` selected in the edit field.
void selectIn(NotesColumnFixture& fixture, const QString& text, NoteCursor selection, bool withRow = true)
{
    // Without a row the note still has text and a selection, but it is opened with no row id.
    // Tests use this to check what must not be stored for such a note.
    if (withRow) {
        fixture.addNote(QStringLiteral("a"));
    }
    fixture.writeNote(QStringLiteral("a"), text);
    // The row id given here comes back in later expectations: as articleId in stored words and in
    // the deep analysis request, and as documentId "1" in the annotation row.
    fixture.open(QStringLiteral("a"), withRow ? std::optional<qint64>(1) : std::nullopt);
    NotesEditorView* editor = fixture.column->editor();
    // The selection is set last because its offsets refer to the text of the note that was just
    // opened.
    editor->setPreview(false);
    editor->editField()->setNoteCursor(selection);
}

std::vector<LocalVocabulary> columnWords(NotesColumnFixture& fixture)
{
    return await(fixture.db->select<LocalVocabulariesTable>({}));
}

TEST(NotesColumnAiCardsTest, TargetTypes)
{
    // Letters with single inner apostrophes, straight or curly, make a WORD, and several such
    // words parted by spaces make a PHRASE. Surrounding whitespace is ignored. A hyphen, a digit,
    // an accented letter, a full stop or a doubled apostrophe turns the text into a SENTENCE, even
    // when it is only one word long.
    const std::vector<std::pair<QString, QString>> cases {
        { "don't", "WORD" },
        { "don\u2019t", "WORD" },
        { "  word  ", "WORD" },
        { "take off", "PHRASE" },
        { "make up one's mind", "PHRASE" },
        { "well-known", "SENTENCE" },
        { "3D", "SENTENCE" },
        { "caf\u00e9", "SENTENCE" },
        { "word\n", "WORD" },
        { "It is.", "SENTENCE" },
        { "a''b", "SENTENCE" },
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(notesDeepAnalysisTargetType(text), type) << text.toStdString();
    }
}

TEST(NotesColumnAiCardsTest, CardTexts)
{
    SentenceWordInfo take;
    take.word = QStringLiteral("take");
    take.phonetic = QStringLiteral("teɪk");
    take.meaningCn = QStringLiteral("拿");
    SentenceWordInfo off;
    off.word = QStringLiteral("off");
    // Phonetic and meaning are set to empty strings here, which is not the same as leaving them
    // out. Set but empty, they still print their marks, "//" and the dash. A candidate whose
    // answer lacks both keys prints as a bare "- **off**", as the stored-words test shows.
    off.phonetic = QString();
    off.meaningCn = QString();
    // The default entry in the middle has no word and must be skipped, so three entries give two
    // bullets.
    const std::vector<SentenceWordInfo> words { take, SentenceWordInfo {}, off };
    EXPECT_EQ(notesVocabularyCard(words, { "take off", "now" }),
        QStringLiteral("\n:::card vocabulary\n\n> take off / now\n\n- **take** /teɪk/ — 拿\n- **off** // — \n:::\n"));
    // With no words the blank line after the quoted chunks remains, so the closing fence is still
    // set apart from the quote.
    EXPECT_EQ(notesVocabularyCard({}, { "x" }), QStringLiteral("\n:::card vocabulary\n\n> x\n\n:::\n"));
    // Unlike the vocabulary card, this one puts no dash before the meaning, so an empty meaning
    // leaves a trailing space after the slashes.
    EXPECT_EQ(notesTranslationCard(QStringLiteral("你好"), words),
        QStringLiteral("\n:::card translation\n\n你好\n\n- **take** /teɪk/ 拿\n- **off** // \n:::\n"));
}

TEST(NotesColumnAiTest, VocabularyCardAndWordsStoredOncePerArticle)
{
    NotesColumnFixture fixture;
    // "off" and "Off" differ only in case and must end up as two stored words.
    fixture.reply("POST", kChunks,
        Json { { "candidates",
                   Json::array({ Json { { "word", "take" }, { "phonetic", "teɪk" }, { "meaningCn", "拿" } },
                       Json { { "word", "off" } }, Json { { "word", "Off" } } }) },
            { "chunks", Json::array({ "take off" }) } });
    selectIn(fixture, QStringLiteral("I take off now"), NoteCursor { 2, 10 });
    await(fixture.column->aiActions()->recognizeVocabulary());
    const QString card
        = QStringLiteral("\n:::card vocabulary\n\n> take off\n\n- **take** /teɪk/ — 拿\n- **off**\n- **Off**\n:::\n");
    // The card goes in at the end of the selection, offset 10. The selected text stays in place
    // and " now" follows the closing fence.
    EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("I take off") + card + QStringLiteral(" now"));
    EXPECT_EQ(fixture.stub.requestsTo("/api" + kChunks).front().json()["sentence"], "take off");
    EXPECT_FALSE(fixture.state->_recognizingVocabulary);
    // Polls for the rows instead of reading them once, so the test does not depend on the words
    // being written by the time the action returns.
    ASSERT_TRUE(waitUntil([&] { return columnWords(fixture).size() == 3; }));

    // The first card was inserted behind offset 10, so the same range still selects "take off".
    fixture.column->editor()->editField()->setNoteCursor(NoteCursor { 2, 10 });
    await(fixture.column->aiActions()->recognizeVocabulary());
    EXPECT_EQ(fixture.column->editor()->currentContent().count(QStringLiteral(":::card vocabulary")), 2);
    ASSERT_TRUE(waitUntil([&] { return fixture.stub.requestsTo("/api" + kChunks).size() == 2; }));
    // The second run should add no rows, so there is no change to wait for. Turning the event loop
    // gives a late duplicate insert the chance to show up before the rows are counted.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    const std::vector<LocalVocabulary> words = columnWords(fixture);
    ASSERT_EQ(words.size(), size_t(3)) << "each word once per article, case kept apart";
    EXPECT_EQ(words[0].ownerId, userIdOf(*signedInSession().user));
    EXPECT_EQ(words[0].articleId, 1);
    EXPECT_EQ(words[0].phonetic, QStringLiteral("teɪk"));
}

TEST(NotesColumnAiTest, VocabularyLimitAndSelectionWarnings)
{
    // Checks both sides of the limit: 2000 characters send one request and show no message, 2001
    // send none and show the warning. A new fixture per length keeps the request count and the
    // snack bar from carrying over.
    for (const int length : { 2000, 2001 }) {
        NotesColumnFixture fixture;
        fixture.reply("POST", kChunks, Json { { "candidates", Json::array() } });
        selectIn(fixture, QString(length, QLatin1Char('x')), NoteCursor { 0, length });
        await(fixture.column->aiActions()->recognizeVocabulary());
        EXPECT_EQ(fixture.stub.requestsTo("/api" + kChunks).size(), length == 2000 ? size_t(1) : size_t(0));
        EXPECT_EQ(fixture.snackText(),
            length == 2000 ? QString() : QStringLiteral("选中文本过长（超过2000字符），请减少选中内容后重试"));
    }
    NotesColumnFixture fixture;
    // A collapsed cursor selects nothing, so the action must stop with a warning before it sends a
    // request.
    selectIn(fixture, QStringLiteral("abc"), NoteCursor::collapsed(1));
    await(fixture.column->aiActions()->deepAnalysis());
    EXPECT_EQ(fixture.snackText(), QStringLiteral("请先选中文章内容"));
    EXPECT_TRUE(fixture.stub.requests().empty());
}

TEST(NotesColumnAiTest, VocabularyErrorGoesToTheStripAndANoteWithoutRowStoresNoWords)
{
    NotesColumnFixture fixture;
    // Uses the stub directly because the error code sits in the response envelope, whereas
    // fixture.reply is handed only the payload.
    fixture.stub.onJson("POST", "/api" + kChunks, Json { { "code", 500 }, { "message", "忙" } });
    selectIn(fixture, QStringLiteral("word"), NoteCursor { 0, 4 }, false);
    await(fixture.column->aiActions()->recognizeVocabulary());
    ASSERT_TRUE(fixture.state->_aiError.has_value());
    EXPECT_TRUE(fixture.state->_aiError->startsWith(QStringLiteral("词库识别失败: ")))
        << fixture.state->_aiError->toStdString();
    EXPECT_TRUE(fixture.column->errorStrip()->isVisibleTo(fixture.column));

    // The new answer takes the place of the failing one for the same path, and a successful run
    // must also clear the error left by the first.
    fixture.reply("POST", kChunks, Json { { "candidates", Json::array({ Json { { "word", "word" } } }) } });
    await(fixture.column->aiActions()->recognizeVocabulary());
    EXPECT_FALSE(fixture.state->_aiError.has_value());
    EXPECT_TRUE(fixture.column->editor()->currentContent().contains(QStringLiteral("- **word**")));
    // The card still reaches the editor, but with no row id there is no article to store the words
    // under.
    EXPECT_TRUE(columnWords(fixture).empty());
}

TEST(NotesColumnAiTest, TranslationNeedsAnAccount)
{
    NotesColumnFixture fixture(SessionSnapshot::local());
    selectIn(fixture, QStringLiteral("hello"), NoteCursor { 0, 5 });
    await(fixture.column->aiActions()->translate());
    auto* dialog = qobject_cast<AlertDialog*>(fixture.topDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(fixture.stub.requests().empty());
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !fixture.navigator->pushes.empty(); }));
    EXPECT_EQ(fixture.navigator->pushes.front().first, QStringLiteral("/login"));

    // A fixture with no session value at all must lead to the same dialog as a local session.
    NotesColumnFixture loading(std::nullopt);
    selectIn(loading, QStringLiteral("hello"), NoteCursor { 0, 5 });
    await(loading.column->aiActions()->translate());
    EXPECT_NE(qobject_cast<AlertDialog*>(loading.topDialog()), nullptr);
}

TEST(NotesColumnAiTest, TranslationCardEmptyAnswerAndFailure)
{
    NotesColumnFixture fixture(signedInSession());
    fixture.reply("POST", kAnalyze,
        Json { { "text", "hello" }, { "translation", "你好" },
            { "words",
                Json::array({ Json { { "word", "hello" }, { "phonetic", "həˈləʊ" }, { "meaningCn", "喂" } } }) } });
    selectIn(fixture, QStringLiteral("hello there"), NoteCursor { 0, 5 });
    await(fixture.column->aiActions()->translate());
    EXPECT_EQ(fixture.column->editor()->currentContent(),
        QStringLiteral("hello\n:::card translation\n\n你好\n\n- **hello** /həˈləʊ/ 喂\n:::\n there"));
    EXPECT_EQ(fixture.snackText(), QStringLiteral("AI翻译完成"));
    EXPECT_FALSE(fixture.state->_translating);

    // Removes the success message of the first run, so that the empty snack text checked below can
    // only describe the second run.
    fixture.overlays->clearSnackBars();
    // An empty translation without words is not an error: the text stays as it was and no
    // completion message appears.
    fixture.reply("POST", kAnalyze, Json { { "text", "hello" }, { "translation", "" } });
    const QString before = fixture.column->editor()->currentContent();
    fixture.column->editor()->editField()->setNoteCursor(NoteCursor { 0, 5 });
    await(fixture.column->aiActions()->translate());
    EXPECT_EQ(fixture.column->editor()->currentContent(), before);
    EXPECT_EQ(fixture.snackText(), QString());

    // A success code with null data does count as a failure and must set the error, unlike the
    // empty translation above.
    fixture.stub.onJson("POST", "/api" + kAnalyze, Json { { "code", 200 }, { "data", nullptr } });
    fixture.column->editor()->editField()->setNoteCursor(NoteCursor { 0, 5 });
    await(fixture.column->aiActions()->translate());
    ASSERT_TRUE(fixture.state->_aiError.has_value());
    EXPECT_TRUE(fixture.state->_aiError->startsWith(QStringLiteral("AI翻译失败: ")));
}

TEST(NotesColumnAiTest, DeepAnalysisDialogIsTitledByTheAnswer)
{
    NotesColumnFixture fixture;
    fixture.reply("POST", kDeep,
        Json { { "target", "take off" }, { "targetType", "PHRASE" }, { "meaningCn", "起飞" }, { "pos", "" },
            { "examples", Json::array({ "The plane took off." }) }, { "usageNotes", Json::array() } });
    // The selection includes the outer spaces, ten characters in all, while the request must carry
    // the trimmed "take off".
    selectIn(fixture, QStringLiteral(" take off "), NoteCursor { 0, 10 });
    await(fixture.column->aiActions()->deepAnalysis());
    const Json sent = fixture.stub.requestsTo("/api" + kDeep).front().json();
    EXPECT_EQ(sent["target"], "take off");
    EXPECT_EQ(sent["targetType"], "PHRASE");
    EXPECT_EQ(sent["articleId"], 1);
    auto* dialog = qobject_cast<NotesDeepAnalysisDialog*>(fixture.topDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("短语解析"));
    // The empty "pos" and the empty usage notes add neither a line nor a heading, which leaves the
    // meaning, the examples heading and one bullet.
    EXPECT_EQ(dialog->lines(), (QStringList { "中文释义：起飞", "例句", "• The plane took off." }));
    EXPECT_FALSE(fixture.state->_deepAnalyzing);
}

TEST(NotesColumnAiTest, AnnotationRowAndPanel)
{
    NotesColumnFixture fixture;
    selectIn(fixture, QStringLiteral("keep this"), NoteCursor { 5, 9 });
    // Hides the panel first, so that finding it shown at the end proves the action opened it.
    fixture.state->update([&] { fixture.state->_showRightPanel = false; });
    // The action stays pending while its dialog is open, so its result is kept and awaited only
    // after the save button is clicked. Awaiting it here would block the test before it could fill
    // in the dialog.
    auto adding = fixture.column->aiActions()->addAnnotation();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<NotesAnnotationDialog*>(fixture.topDialog()) != nullptr; }));
    auto* dialog = qobject_cast<NotesAnnotationDialog*>(fixture.topDialog());
    dialog->field()->setPlainText(QStringLiteral("  my note "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    await(std::move(adding));
    const std::vector<NoteAnnotationRow> rows = await(fixture.db->select<NoteAnnotationsTable>({}));
    ASSERT_EQ(rows.size(), size_t(1));
    EXPECT_EQ(rows[0].documentId, QStringLiteral("1"));
    EXPECT_EQ(rows[0].ownerId, 0);
    EXPECT_EQ(rows[0].type, QStringLiteral("note"));
    // The value does not fit a signed 32-bit integer, so the literal and the column value have to
    // be compared at 64 bits.
    EXPECT_EQ(rows[0].colorValue, 4294951175LL);
    EXPECT_EQ(rows[0].selectedText, QStringLiteral("this"));
    EXPECT_EQ(rows[0].startOffset, 0);
    EXPECT_EQ(rows[0].endOffset, 4);
    EXPECT_EQ(rows[0].note, QStringLiteral("my note"));
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("localOnly"));
    EXPECT_EQ(fixture.snackText(), QStringLiteral("批注已添加"));
    EXPECT_TRUE(fixture.state->_showRightPanel);

    // Saving a note of spaces only must close the action without a second row, so the table still
    // holds one.
    auto blank = fixture.column->aiActions()->addAnnotation();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<NotesAnnotationDialog*>(fixture.topDialog()) != nullptr; }));
    dialog = qobject_cast<NotesAnnotationDialog*>(fixture.topDialog());
    dialog->field()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    await(std::move(blank));
    EXPECT_EQ(await(fixture.db->select<NoteAnnotationsTable>({})).size(), size_t(1));
}

TEST(NotesColumnAiTest, AnnotationNeedsARow)
{
    NotesColumnFixture fixture;
    selectIn(fixture, QStringLiteral("keep this"), NoteCursor { 5, 9 }, false);
    // Can be awaited directly because the missing row ends the action before a dialog opens.
    await(fixture.column->aiActions()->addAnnotation());
    EXPECT_EQ(fixture.snackText(), QStringLiteral("请先保存笔记，再进行批注"));
    EXPECT_EQ(fixture.topDialog(), nullptr);
}

TEST(NotesColumnAiTest, LateResultsAreDroppedAfterANoteSwitch)
{
    // Runs vocabulary, translation and deep analysis in turn. The first two get usable answers and
    // the third a failure, so both a late result and a late error have to be dropped.
    for (int action = 0; action < 3; ++action) {
        NotesColumnFixture fixture(signedInSession());
        fixture.reply("POST", kChunks, Json { { "candidates", Json::array({ Json { { "word", "late" } } }) } });
        fixture.reply("POST", kAnalyze, Json { { "translation", "迟" } });
        fixture.stub.onJson("POST", "/api" + kDeep, Json { { "code", 500 }, { "message", "late failure" } });
        fixture.addNote(QStringLiteral("b"));
        // Both notes hold the same text, so one expected value reveals a card written into either
        // of them.
        fixture.writeNote(QStringLiteral("b"), QStringLiteral("late"));
        selectIn(fixture, QStringLiteral("late"), NoteCursor { 0, 4 });
        NotesAiActions* ai = fixture.column->aiActions();
        auto running = action == 0 ? ai->recognizeVocabulary() : action == 1 ? ai->translate() : ai->deepAnalysis();
        // Switches notes after the action has started but before it is awaited, so it finishes
        // while another note is open.
        fixture.open(QStringLiteral("b"), 2);
        // Sets the flags as if the new note had requests of its own running. The old action must
        // not reset them when it ends.
        fixture.state->update([&] { fixture.state->_translating = fixture.state->_deepAnalyzing = true; });
        await(std::move(running));
        // Every check below expects that nothing happened, so late writes and dialogs get some
        // event loop turns to appear first.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(fixture.column->editor()->currentContent(), QStringLiteral("late")) << action;
        EXPECT_EQ(fixture.readNote(QStringLiteral("a")), QStringLiteral("late")) << action;
        EXPECT_EQ(fixture.readNote(QStringLiteral("b")), QStringLiteral("late")) << action;
        EXPECT_TRUE(columnWords(fixture).empty()) << action;
        EXPECT_FALSE(fixture.state->_aiError.has_value()) << action;
        EXPECT_TRUE(fixture.state->_translating && fixture.state->_deepAnalyzing) << "the new note's flags stay";
        EXPECT_EQ(fixture.topDialog(), nullptr);
    }
}

} // namespace
