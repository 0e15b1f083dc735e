#pragma once

#include "core/session/learner_watcher.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_image_style.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class NoteEditField;
class NoteEditorSession;
class NoteLockedOverlay;
class NotePreviewView;
class ProviderContainer;
class RetryMessage;

namespace platform {
class UrlLauncher;
}

// One note of the notes library, in the rendered preview or the ruled edit field, kept saved (800
// ms after the last change) and pushed (5 s after the last save, signed in). A note stored
// encrypted shows locked until its password is entered. The library page drives it through the
// operations below; the cards of the preview and of the edit field call the deleting and image
// operations. Every operation that writes is refused while the note is locked or not loaded.
class NotesEditorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesEditorView)

public:
    NotesEditorView(
        ProviderContainer* container, std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent = nullptr);
    ~NotesEditorView() override;

    // Shows a note (another id loads it; the same id takes only the word to locate). The folder is
    // where a row made for a note without one goes; the editor never moves a note.
    void setNote(const QString& noteId, std::optional<qint64> folderId, const QString& wordToLocate = QString());
    // The edit field takes the keyboard as soon as the note shown now is loaded in edit mode (a note
    // just made: what the learner types goes into it). Nothing when it opens in the preview, or
    // another note is shown first.
    void focusWhenEditable();

    // ---- for the library page
    QCoro::Task<> syncToCloud();
    QString currentContent() const;
    QString currentTitle() const;
    bool isLocal() const;
    void triggerSave();

    // ---- editing operations
    void applyFormat(const QString& prefix, const QString& suffix, const QString& placeholder);
    void insertLinePrefix(const QString& prefix);
    void insertAtCursor(const QString& text, const std::optional<QString>& afterSelectedText = std::nullopt);
    void insertImageBlock(const QString& source);
    void adjustFontSize(double delta);
    bool hasSelection() const;
    std::optional<NoteCursor> contentSelection() const;
    void capturePreviewSelection();
    QCoro::Task<> freezeSelection();
    QCoro::Task<QString> getSelectedText();
    void releaseSelection();
    void deleteCardBlock(int index);
    void deleteMarkerBlock(int start, int end, qint64 markerNumber);
    void replaceImageLine(
        const NoteImageBlock& block, const QString& replacement, std::optional<int> end = std::nullopt);
    void deleteImageBlock(const NoteImageBlock& block);
    QCoro::Task<> editImageStyle(NoteImageBlock block);

    // ---- state
    bool isPreview() const { return _preview; }
    void setPreview(bool preview);
    double fontSize() const { return _fontSize; }
    bool isFrozen() const { return _frozen; }
    std::optional<std::pair<int, int>> frozenSelection() const { return _frozenRange; }
    const QString& frozenText() const { return _frozenText; }
    const QString& highlightedText() const { return _highlightText; }
    NoteEditorSession* session() const { return _session; }
    NoteEditField* editField() const { return _field; }
    NotePreviewView* preview() const { return _previewView; }
    NoteLockedOverlay* lockedOverlay() const { return _overlay; }
    QLabel* saveErrorLabel() const { return _saveError; }
    QToolButton* modeButton() const { return _modeButton; }
    QToolButton* syncButton() const { return _syncButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupContent();
    void setupButtons();
    void refresh();
    void takePendingFocus();
    void onContentReplaced(bool preview);
    void onContentAdopted(bool whole);
    void onFieldEdited(const QString& text);
    void onFieldCursorChanged();
    void onParagraphPressed(const QRectF& rect, const QString& text);
    void onPreviewDoubleTapped();
    void togglePreview();
    void placeOverlays();
    bool canWrite() const;
    // Puts an operation's result into the field (a step of its history) and schedules the save.
    void applyEdit(const NoteEditResult& result);
    void refreshPreview();
    void setFrozen(bool frozen, std::optional<std::pair<int, int>> range, const QString& text);
    void showMessage(const QString& text, int durationMs);
    QCoro::Task<> onManualSyncToCloud();
    QCoro::Task<> handleDecrypt();
    // Asks whether a text the last run could not write goes back into the note.
    QCoro::Task<> offerRecovered();
    QCoro::Task<QString> previewSelectedText();

    QPointer<ProviderContainer> _container;
    NoteEditorSession* _session;
    QLabel* _saveError = nullptr;
    QStackedLayout* _pages = nullptr;
    RetryMessage* _error = nullptr;
    QWidget* _content = nullptr;
    QStackedLayout* _modes = nullptr;
    NotePreviewView* _previewView = nullptr;
    NoteEditField* _field = nullptr;
    QToolButton* _modeButton = nullptr;
    QToolButton* _syncButton = nullptr;
    NoteLockedOverlay* _overlay = nullptr;
    QString _wordToLocate;
    // The note whose edit field takes the keyboard once it is loaded (focusWhenEditable).
    std::optional<QString> _focusPending;
    bool _preview = true;
    double _fontSize = 15.0;
    bool _frozen = false;
    std::optional<std::pair<int, int>> _frozenRange;
    QString _frozenText;
    bool _pendingCopy = false;
    QString _previewSelection;
    QRectF _highlightRect;
    QString _highlightText;
    // Another learner: a note open under the key of the one before shows locked (see followLearner).
    LearnerWatcher _learner;
};

} // namespace kestrine
