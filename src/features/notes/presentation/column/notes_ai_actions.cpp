/*
 * Runs the AI actions on the text selected in the open note. Each action gets the note and its
 * text from takeSelection() and, once a wait is over, checks that this object and the note are
 * still there before touching them again. The three that ask the service also take an AccountGuard
 * before their first wait, bind it to the note's row, raise a busy flag with beginAi() and lower
 * it with endAi(), which records the failure as well. Vocabulary and translation answers go into
 * the editor as cards, a deep analysis opens a dialog, and an annotation becomes a database row.
 */
#include "features/notes/presentation/column/notes_ai_actions.h"

#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "core/persistence/tables/note_annotation_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_ai_cards.h"
#include "features/notes/presentation/column/notes_ai_dialogs.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_target.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/alert_dialog.h"

#include <algorithm>

namespace kestrine {

namespace {

const QString kAiNoSelection = QStringLiteral("请先选中文章内容");
const QString kAiTooLong = QStringLiteral("选中文本过长（超过2000字符），请减少选中内容后重试");
const QString kAiNoArticle = QStringLiteral("请先保存笔记，再进行批注");
// The texts ending in a colon and a space are prefixes: the service's error or the exception's
// text is appended to them.
const QString kAiVocabularyFailed = QStringLiteral("词库识别失败: ");
const QString kAiTranslateFailed = QStringLiteral("AI翻译失败: ");
const QString kAiAnalysisFailed = QStringLiteral("AI深度解析失败: ");
const QString kAiUnknown = QStringLiteral("未知错误");
const QString kAiTranslated = QStringLiteral("AI翻译完成");
const QString kAiAnnotationAdded = QStringLiteral("批注已添加");
const QString kAiAnnotationFailed = QStringLiteral("添加批注失败: ");
const QString kAiLoginTitle = QStringLiteral("需要登录");
const QString kAiLoginText = QStringLiteral("AI翻译 功能需要登录后才能使用。");
const QString kAiLoginCancel = QStringLiteral("取消");
const QString kAiLoginGo = QStringLiteral("去登录");
constexpr std::chrono::milliseconds kAiShortMessage { 1000 };

} // namespace

// The page state is kept in a pointer of its own so that the destructor can reach it even when the
// open note has gone first. A null `openNote` is allowed: the actions then find no target and end
// at once.
NotesAiActions::NotesAiActions(NotesOpenNote* openNote, QWidget* anchor, QObject* parent)
    : QObject(parent)
    , _openNote(openNote)
    , _anchor(anchor)
    , _state(openNote ? openNote->state() : nullptr)
{
}

NotesAiActions::~NotesAiActions()
{
    // The answers still awaited are dropped with this column, while the page state lives on (a change
    // of layout builds the next column over it): their busy flags come down here, set directly, as
    // the column that shows them is being torn down and must hear nothing.
    if (_state) {
        for (const AiFlag busy : _raised) {
            _state->*busy = false;
        }
    }
}

// Callers take this before their first co_await, since a later read could give the account that
// signed in meanwhile. Without a container there is no guard, and the callers end before any
// request.
std::optional<AccountGuard> NotesAiActions::learner() const
{
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    return state && state->context().container ? std::optional<AccountGuard>(state->learner().guard()) : std::nullopt;
}

bool NotesAiActions::stillOpen(const NotesColumnTarget& target) const
{
    // The selection may be read while the page closes or another note opens: the action then has no
    // state to mark busy, or would mark the other note's.
    return _openNote && _openNote->isOpen(target);
}

void NotesAiActions::capturePreviewSelection()
{
    if (NotesEditorView* editor = _openNote && _openNote->state() ? _openNote->state()->editor() : nullptr) {
        editor->capturePreviewSelection();
    }
}

// Drops the change when the note or its state has gone, which is why the callbacks passed in may
// use _openNote->state() unchecked. endAi() captures its failure by reference, so the change has
// to run before update() returns.
void NotesAiActions::setAiState(const std::function<void()>& change)
{
    if (_openNote && _openNote->state()) {
        _openNote->state()->update(change);
    }
}

// The flag is listed in _raised before the state changes, so that the destructor can lower it if
// this object goes during the request.
void NotesAiActions::beginAi(AiFlag busy)
{
    _raised.push_back(busy);
    setAiState([this, busy] {
        _openNote->state()->*busy = true;
        _openNote->state()->_aiError.reset();
    });
}

// Takes out one entry only, so a second run of the same action keeps its own. The check against
// end() is needed because erasing end() is undefined.
void NotesAiActions::endAi(AiFlag busy, const std::optional<QString>& failure)
{
    if (const auto raised = std::find(_raised.begin(), _raised.end(), busy); raised != _raised.end()) {
        _raised.erase(raised);
    }
    setAiState([this, busy, &failure] {
        _openNote->state()->*busy = false;
        // Without a failure the error is left as it stands: beginAi() has cleared it already, and
        // another action running at the same time may have set it since.
        if (failure) {
            _openNote->state()->_aiError = failure;
        }
    });
}

// Resolves the target once and returns it with the text, so that callers can later compare the
// open note with the one the text came from. A missing note or editor ends quietly, while a
// missing selection shows a warning.
QCoro::Task<std::optional<std::pair<NotesColumnTarget, QString>>> NotesAiActions::takeSelection()
{
    // The coroutine may resume after this object was destroyed, and `this` would not tell. The
    // QPointer lives in the coroutine's frame and turns null, so it is tested after a wait before
    // any member is used.
    const QPointer<NotesAiActions> self = this;
    const std::optional<NotesColumnTarget> target = _openNote ? _openNote->current() : std::nullopt;
    const QPointer<NotesEditorView> editor = target ? _openNote->editor(*target) : nullptr;
    if (!editor) {
        co_return std::nullopt;
    }
    if (!editor->hasSelection()) {
        notes_messages::showWarning(_anchor, kAiNoSelection);
        co_return std::nullopt;
    }
    // Freezing is awaited to its end before the text is read. Either wait gives the editor time to
    // close, hence the same check after both.
    auto freezing = editor->freezeSelection();
    co_await std::move(freezing);
    if (!self || !editor) {
        co_return std::nullopt;
    }
    auto reading = editor->getSelectedText();
    const QString text = co_await std::move(reading);
    if (!self || !editor) {
        co_return std::nullopt;
    }
    // The text can come back empty although hasSelection() was true. With this check a returned
    // text has at least one character, though it may be only whitespace.
    if (text.isEmpty()) {
        notes_messages::showWarning(_anchor, kAiNoSelection);
        co_return std::nullopt;
    }
    co_return std::pair(*target, text);
}

// Sends the selection to findVocabulary(), inserts a card with the words and chunks found, and
// starts storing the words for a note that has an article id.
QCoro::Task<> NotesAiActions::recognizeVocabulary()
{
    const QPointer<NotesAiActions> self = this;
    // The learner the action is for, taken before its first wait: its request and its words are that
    // account's, and what comes after its session ended is stored nowhere.
    const std::optional<AccountGuard> began = learner();
    auto taking = takeSelection();
    const auto selection = co_await std::move(taking);
    // A missing learner is tested only after the selection was taken, so the user is still warned
    // about an empty selection.
    if (!self || !selection || !began || !stillOpen(selection->first)) {
        co_return;
    }
    // These names refer to the pair held in the coroutine's frame, so they stay valid across the
    // waits below.
    const auto& [target, text] = *selection;
    // A text of exactly the limit passes. QString::size() counts UTF-16 code units, so a character
    // outside the basic plane, such as most emoji, counts as two.
    if (text.size() > kNotesVocabularyLimit) {
        notes_messages::showWarning(_anchor, kAiTooLong);
        co_return;
    }
    const QPointer<ProviderContainer> container = _openNote->state()->context().container;
    // Read while the page is known to be open. The shared pointer then keeps the database alive
    // through the waits and for the saving task.
    const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
    beginAi(&NotesLibraryPageState::_recognizingVocabulary);
    std::optional<QString> failure;
    try {
        // The owner of the note's row is looked up first and the guard is bound to it before the
        // request goes out. If that throws, the catch below turns it into the failure text and
        // nothing is sent.
        auto reading = notesTargetUserId(db, target.articleId);
        const AccountGuard guard = began->requireForRow(co_await std::move(reading));
        auto asking = analysisServiceFor(guard)->findVocabulary(text);
        const ApiResult<ReadingChunkAnalysisResponse> result = co_await std::move(asking);
        if (!self || !_openNote || !_openNote->isOpen(target)) {
            co_return;
        }
        // Data that comes with an error counts as a failure. An answer with neither adds no card
        // and no message, and only the busy flag falls.
        if (result.data && !result.error) {
            // Checked again after the request, with no wait between this and the insertion, so the
            // session cannot end unnoticed in between by way of the event loop.
            guard.requireToWrite();
            const std::vector<SentenceWordInfo> candidates
                = result.data->candidates.value_or(std::vector<SentenceWordInfo>());
            const QStringList chunks = result.data->chunks.value_or(QStringList());
            // Chunks alone still make a card, but there is then no word to store. With both empty
            // the action ends without a card.
            if (!candidates.empty() || !chunks.isEmpty()) {
                _openNote->editor(target)->insertAtCursor(notesVocabularyCard(candidates, chunks), text);
                if (target.articleId && !candidates.empty()) {
                    // Not awaited, so the busy flag does not wait for the rows. The task is static
                    // and takes its arguments by value, so it can outlive this object.
                    saveToLocalVocabularies(db, guard, *target.articleId, candidates);
                }
            }
        } else if (result.error) {
            failure = kAiVocabularyFailed + *result.error;
        }
    } catch (...) {
        failure = kAiVocabularyFailed + errorText(std::current_exception());
    }
    // Tested again because the catch above can be reached after a wait during which the note was
    // closed or replaced.
    if (self && _openNote && _openNote->isOpen(target)) {
        endAi(&NotesLibraryPageState::_recognizingVocabulary, failure);
    }
}

// Handles one word at a time, awaiting each insert before the next lookup, so a word repeated
// among the candidates finds the row just written: "run", "run" gives one row. Running the lookups
// side by side would break that.
QCoro::Task<> NotesAiActions::saveToLocalVocabularies(
    std::shared_ptr<AppDatabase> db, AccountGuard guard, qint64 articleId, std::vector<SentenceWordInfo> candidates)
{
    // Every word is the guard's account's, and none is written once that account has gone.
    const std::shared_ptr<Executor> writes = guard.writesTo(db);
    try {
        for (const SentenceWordInfo& word : candidates) {
            if (word.word.isEmpty()) {
                continue;
            }
            auto looking = selectSingle<LocalVocabulariesTable>(*db,
                { .where
                    = LocalVocabulariesTable::articleId == articleId && LocalVocabulariesTable::word == word.word });
            const std::optional<LocalVocabulary> existing = co_await std::move(looking);
            // A word already stored for the article keeps its row as it is; the new phonetic or
            // meaning does not replace the old.
            if (existing) {
                continue;
            }
            // Written through the guard's executor and not through `db`, which serves only the
            // lookup; this is what ties the insert to the account.
            auto inserting = writes->insert(LocalVocabulariesCompanion::insert(
                { .ownerId = guard.ownerId(), .articleId = articleId, .word = word.word },
                { .phonetic = word.phonetic,
                    .pos = word.pos,
                    .meaningCn = word.meaningCn,
                    .definitionEn = word.definitionEn,
                    .category = word.category,
                    .frequency = word.frequency }));
            co_await std::move(inserting);
        }
        // The note's list follows the table by itself.
    } catch (...) {
        // The card is in the note already; the words that went in stay.
    }
}

// Asks for a note on the selected text and stores it as a local row. It makes no service request,
// so it takes no guard and raises no busy flag.
QCoro::Task<> NotesAiActions::addAnnotation()
{
    const QPointer<NotesAiActions> self = this;
    auto taking = takeSelection();
    const auto selection = co_await std::move(taking);
    if (!self || !selection) {
        co_return;
    }
    const auto& [target, text] = *selection;
    // The row points to its article through documentId, so a note without an article id cannot be
    // annotated.
    if (!target.articleId) {
        notes_messages::showWarning(_anchor, kAiNoArticle);
        co_return;
    }
    OverlayHost* host = _anchor ? OverlayHost::of(_anchor) : nullptr;
    if (!host) {
        co_return;
    }
    auto showing = host->showDialogFor<QString>(new NotesAnnotationDialog(text));
    const std::optional<QString> typed = co_await std::move(showing);
    if (!self || !typed) {
        co_return;
    }
    // A note of whitespace only is treated like a closed dialog: nothing is stored and nothing is
    // said.
    const QString note = text::trim(*typed);
    if (note.isEmpty() || !_openNote || !_openNote->state()) {
        co_return;
    }
    const QPointer<ProviderContainer> container = _openNote->state()->context().container;
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        // The offsets span the selected text itself and do not give its place in the article: for
        // "hello" they are 0 and 5.
        auto inserting = db->insert(
            NoteAnnotationsCompanion::insert({ .id = text::uuidV7(),
                                                 .documentId = QString::number(*target.articleId),
                                                 .ownerId = 0,
                                                 .type = QStringLiteral("note"),
                                                 .colorValue = qint64(notes_column_style::kAnnotationColor),
                                                 .selectedText = text,
                                                 .startOffset = 0,
                                                 .endOffset = qint64(text.size()) },
                { .note = note, .syncStatus = QStringLiteral("localOnly") }));
        co_await std::move(inserting);
        // Done even if this object has gone, because the row is stored and the article's
        // annotation list has to be read again. Only the container itself must still exist.
        if (container) {
            container->invalidate(articleAnnotationsProvider(*target.articleId));
        }
        // The confirmation is shown on any mounted page, even if another note is open by now, but
        // the right panel opens only for the note that was annotated.
        if (self && _openNote && _openNote->state() && _openNote->state()->isMounted()) {
            notes_messages::showMessage(_anchor, kAiAnnotationAdded, kAiShortMessage);
            if (_openNote->isOpen(target)) {
                setAiState([this] { _openNote->state()->_showRightPanel = true; });
            }
        }
    } catch (...) {
        if (self) {
            notes_messages::showError(_anchor, kAiAnnotationFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NotesAiActions::showLoginRequired()
{
    const QPointer<NotesAiActions> self = this;
    OverlayHost* host = _anchor ? OverlayHost::of(_anchor) : nullptr;
    if (!host) {
        co_return;
    }
    // The last value of each action is what the dialog answers with: false for cancel, true for
    // going to the login page.
    auto showing = showAlertDialog(*host, kAiLoginTitle, kAiLoginText,
        { AlertAction { kAiLoginCancel, ButtonVariant::Text, false },
            AlertAction { kAiLoginGo, ButtonVariant::Filled, true } });
    const std::optional<std::any> answer = co_await std::move(showing);
    // The pointer form of any_cast gives null for another type where the value form would throw. A
    // dismissed dialog, an answer that is not a bool, and false all end here.
    if (!self || !answer || !std::any_cast<bool>(&*answer) || !std::any_cast<bool>(*answer)) {
        co_return;
    }
    // Looked up afresh, as the page may have closed while the dialog was open.
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    if (state && state->isMounted() && state->context().navigator) {
        state->context().navigator->push(locations::login());
    }
}

// Follows the same path as recognizeVocabulary(), but requires a signed-in account, has no length
// limit here and confirms a success with a short message.
QCoro::Task<> NotesAiActions::translate()
{
    const QPointer<NotesAiActions> self = this;
    const std::optional<AccountGuard> began = learner();
    auto taking = takeSelection();
    const auto selection = co_await std::move(taking);
    if (!self || !selection || !began || !stillOpen(selection->first)) {
        co_return;
    }
    const auto& [target, text] = *selection;
    // Only an account translates (a session without a user, the local learner, or one still loading
    // does not).
    if (!began->isSignedIn()) {
        // Not awaited: the prompt carries on by itself. No busy flag has been raised yet, so there
        // is none to lower.
        showLoginRequired();
        co_return;
    }
    const QPointer<ProviderContainer> container = _openNote->state()->context().container;
    beginAi(&NotesLibraryPageState::_translating);
    std::optional<QString> failure;
    // Set only once a card was inserted. An empty translation is no failure, but it brings neither
    // card nor confirmation.
    bool translated = false;
    try {
        auto reading = notesTargetUserId(container->read(appDatabaseProvider), target.articleId);
        const AccountGuard guard = began->requireForRow(co_await std::move(reading));
        auto asking = analysisServiceFor(guard)->analyzeSentence(text);
        const ApiResult<SentenceAnalysisResult> result = co_await std::move(asking);
        if (!self || !_openNote || !_openNote->isOpen(target)) {
            co_return;
        }
        // Unlike in recognizeVocabulary(), an answer without data is a failure even if no error
        // came with it; the message then ends in kAiUnknown.
        if (!result.data || result.error) {
            failure = kAiTranslateFailed + result.error.value_or(kAiUnknown);
        } else if (!result.data->translation.isEmpty()) {
            guard.requireToWrite();
            _openNote->editor(target)->insertAtCursor(
                notesTranslationCard(result.data->translation, result.data->words), text);
            translated = true;
        }
    } catch (...) {
        failure = kAiTranslateFailed + errorText(std::current_exception());
    }
    if (!self || !_openNote || !_openNote->isOpen(target)) {
        co_return;
    }
    if (translated) {
        notes_messages::showMessage(_anchor, kAiTranslated, kAiShortMessage);
    }
    endAi(&NotesLibraryPageState::_translating, failure);
}

// Shows its answer in a dialog and leaves the note's text unchanged.
QCoro::Task<> NotesAiActions::deepAnalysis()
{
    const QPointer<NotesAiActions> self = this;
    const std::optional<AccountGuard> began = learner();
    auto taking = takeSelection();
    const auto selection = co_await std::move(taking);
    if (!self || !selection || !began || !stillOpen(selection->first)) {
        co_return;
    }
    const auto& [target, text] = *selection;
    const QPointer<ProviderContainer> container = _openNote->state()->context().container;
    // Trimmed once, so that the text sent and the target type worked out from it agree.
    const QString trimmed = text::trim(text);
    beginAi(&NotesLibraryPageState::_deepAnalyzing);
    std::optional<QString> failure;
    std::optional<DeepAnalysisResponse> answer;
    try {
        auto reading = notesTargetUserId(container->read(appDatabaseProvider), target.articleId);
        const AccountGuard guard = began->requireForRow(co_await std::move(reading));
        auto asking
            = analysisServiceFor(guard)->deepAnalyze(target.articleId, trimmed, notesDeepAnalysisTargetType(trimmed));
        const ApiResult<DeepAnalysisResponse> result = co_await std::move(asking);
        // No check of this object is needed here: up to the end of the try block only locals are
        // touched, and the check follows before any member is used.
        if (!result.data || result.error) {
            failure = kAiAnalysisFailed + result.error.value_or(kAiUnknown);
        } else {
            // Shown only to the account it came for.
            guard.requireToWrite();
            answer = result.data;
        }
    } catch (...) {
        failure = kAiAnalysisFailed + errorText(std::current_exception());
    }
    if (!self || !_openNote || !_openNote->isOpen(target)) {
        co_return;
    }
    // The flag falls before the dialog is shown, and also when no overlay host is left to show it.
    endAi(&NotesLibraryPageState::_deepAnalyzing, failure);
    OverlayHost* host = _anchor ? OverlayHost::of(_anchor) : nullptr;
    if (answer && host) {
        host->showDialog(new NotesDeepAnalysisDialog(*answer));
    }
}

} // namespace kestrine
