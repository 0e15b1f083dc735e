#pragma once

#include "core/async/completion.h"
#include "core/navigation/page_context.h"
#include "core/platform/image_picker.h"
#include "core/session/learner_watcher.h"
#include "features/tablet/domain/tablet_models.h"
#include "shared/held_work/held_work.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;

namespace kestrine {

class KeyedAsyncLock;
class LinearProgressBar;
class PageAppBar;
class PanZoomImageView;

// Pages photographed or picked for one notebook: each is cropped, its transcript typed, and all of
// them are imported as one learning document. The title and the pages are kept as the notebook's
// capture draft: restored on opening, saved 600 ms after typing, after every change of pages, when
// the application leaves the foreground and before the page is left. Draft saves run one at a time
// in the order asked. When another learner uses the application, the draft on the page goes (the
// stored one stays its learner's, and typing not yet stored is kept as that learner's held draft,
// `HeldWork`, offered back once the page has restored their capture draft again) and the page
// restores the draft of the one who does now; a step still under way for the learner before ends
// without touching the page.
class CapturePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 10;
    static constexpr int kTypingDelayMs = 600;

    CapturePage(PageContext context, QString notebookId, QWidget* parent = nullptr);
    ~CapturePage() override;
    Q_DISABLE_COPY_MOVE(CapturePage)

    bool isBusy() const { return _busy; }
    bool isReady() const { return _ready; }
    int currentIndex() const { return _current; }
    const std::vector<CapturedPage>& pages() const { return _pages; }
    QString message() const;
    QLineEdit* titleField() const { return _title; }
    QPlainTextEdit* transcriptField() const { return _transcript; }
    QPushButton* cameraButton() const { return _camera; }
    QPushButton* galleryButton() const { return _gallery; }
    QPushButton* importButton() const { return _import; }
    QPushButton* retryButton() const { return _retry; }
    PageAppBar* appBar() const { return _bar; }
    PanZoomImageView* imageView() const { return _image; }
    // Where the draft saves run one at a time; it outlives the page while a save still runs.
    std::shared_ptr<const KeyedAsyncLock> saveChain() const { return _saveChain; }
    // What keeps typing not yet stored when the learner leaves.
    HeldWork* heldWork() const { return _held; }

    QCoro::Task<> restore();
    QCoro::Task<> add(ImageSource source);
    QCoro::Task<> recrop();
    QCoro::Task<> removeCurrent();
    QCoro::Task<> moveEarlier();
    void choose(int index);
    QCoro::Task<> leave();
    // Asked before the page is left: true once leaving is allowed, else it starts leave().
    bool allowLeave();
    // The end of the program that nobody answers: the draft is stored as on leaving, without a
    // message or a question; true when it was (or there was nothing to store).
    QCoro::Task<bool> keepWithoutAsking();
    QCoro::Task<> save();

Q_SIGNALS:
    // A draft save ended, with or without success.
    void draftSaveEnded(bool saved);
    // A step the learner started (restore, add, recrop, remove, leave, import) ended.
    void stepEnded();

private:
    void setupBody();
    QWidget* setupPageSection(QWidget* parent);
    void sync();
    void syncPages();
    void setBusy(bool busy);
    void setMessage(const QString& text);
    void changed();
    void titleEdited();
    void transcriptEdited();
    void applicationStateChanged(Qt::ApplicationState state);
    void learnerChanged();
    // Typing not yet stored in the capture draft (the title and every page's transcript).
    std::optional<Json> heldTyping() const;
    void restoreTyping(const Json& typing);
    QCoro::Task<> debounce(quint64 generation);
    // The one way a draft is stored; false when it failed (or throws nothing).
    QCoro::Task<bool> saveDraft();
    QCoro::Task<> persistQuietly();
    // Leaving the foreground, or an end nobody answers: the draft is stored, unless an import runs
    // whose own draft save stored it (the import clears it once it has succeeded).
    QCoro::Task<bool> saveDraftUnlessImported();
    QCoro::Task<> saveInBackground();
    QCoro::Task<QByteArray> commonForm(QByteArray photo);

    PageContext _context;
    QString _notebookId;
    std::vector<CapturedPage> _pages;
    int _current = 0;
    bool _busy = true;
    bool _ready = false;
    bool _leavingAllowed = false;
    bool _leaving = false;
    // An import runs, or has succeeded and the page goes: it stored the draft before it began, and
    // cleared it once it had succeeded.
    bool _importing = false;
    // Ends with whether the draft save that an import makes before it begins stored the draft.
    Completion<bool> _importDraftSaved;
    bool _filling = false;
    // Raised for every other learner: a step begun before it ends without touching the page.
    quint64 _learnerGeneration = 0;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
    quint64 _debounceGeneration = 0;
    bool _debouncePending = false;
    std::shared_ptr<KeyedAsyncLock> _saveChain;
    // The encoded picture the image view shows.
    QByteArray _shownImage;

    PageAppBar* _bar = nullptr;
    QPushButton* _retry = nullptr;
    QLineEdit* _title = nullptr;
    QLabel* _titleCounter = nullptr;
    QPushButton* _camera = nullptr;
    QPushButton* _gallery = nullptr;
    QLabel* _message = nullptr;
    LinearProgressBar* _progress = nullptr;
    QWidget* _pageSection = nullptr;
    QHBoxLayout* _chips = nullptr;
    PanZoomImageView* _image = nullptr;
    QPushButton* _earlier = nullptr;
    QPushButton* _recrop = nullptr;
    QPushButton* _remove = nullptr;
    QPushButton* _recognise = nullptr;
    QLabel* _confidence = nullptr;
    QPlainTextEdit* _transcript = nullptr;
    QPushButton* _rawToggle = nullptr;
    QLabel* _raw = nullptr;
    QPushButton* _import = nullptr;
};

} // namespace kestrine
