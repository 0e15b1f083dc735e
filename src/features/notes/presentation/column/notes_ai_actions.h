#pragma once

#include "core/session/account_guard.h"
#include "features/notes/domain/analysis_models.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kestrine {

class AppDatabase;
class NotesLibraryPageState;
class NotesOpenNote;
class ProviderContainer;
struct NotesColumnTarget;

// The four actions of the editor column on the selected text: vocabulary recognition, annotation,
// translation and deep analysis. Busy flags and failures live in the page state; a result that
// arrives after another note was opened is dropped (no card, no row, no flag or error touched).
// The three that ask the service are bound to the learner that held the session when they began,
// and to a note of that learner (or of nobody): their requests carry that account's token, and an
// answer that comes after its session ended is neither written into the note nor stored nor shown
// (the error strip says so).
class NotesAiActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAiActions)

public:
    // `anchor` is the widget whose overlay host shows dialogs and messages.
    NotesAiActions(NotesOpenNote* openNote, QWidget* anchor, QObject* parent = nullptr);
    ~NotesAiActions() override;

    // The tap-down of every button: a selection of the preview is taken before the focus moves.
    void capturePreviewSelection();
    QCoro::Task<> recognizeVocabulary();
    QCoro::Task<> addAnnotation();
    QCoro::Task<> translate();
    QCoro::Task<> deepAnalysis();

    // Stores the candidates' words for the article, each word once per article, owned by `guard`'s
    // learner and written through its writer (none once that account has gone); runs on by itself.
    static QCoro::Task<> saveToLocalVocabularies(std::shared_ptr<AppDatabase> db, AccountGuard guard, qint64 articleId,
        std::vector<SentenceWordInfo> candidates);

private:
    // The learner an action is for, taken when it begins (none without a page).
    std::optional<AccountGuard> learner() const;
    // The shared first steps: the open note and its selected text, or none (with the warning).
    QCoro::Task<std::optional<std::pair<NotesColumnTarget, QString>>> takeSelection();
    // Whether the note the selection came from is still the one open on a living page.
    bool stillOpen(const NotesColumnTarget& target) const;
    QCoro::Task<> showLoginRequired();
    void setAiState(const std::function<void()>& change);
    // One AI request's busy flag of the page state: raised (clearing the last error), then lowered
    // with the request's failure, if any.
    using AiFlag = bool NotesLibraryPageState::*;
    void beginAi(AiFlag busy);
    void endAi(AiFlag busy, const std::optional<QString>& failure);

    QPointer<NotesOpenNote> _openNote;
    QPointer<QWidget> _anchor;
    // The page state the busy flags live on, which outlives the column, and the flags raised by
    // actions still waiting (one entry for each).
    QPointer<NotesLibraryPageState> _state;
    std::vector<AiFlag> _raised;
};

} // namespace kestrine
