#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/annotations/domain/learning_annotation.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/domain/reader_selection.h"
#include "features/reader/presentation/reader_body.h"
#include "features/study/domain/study_models.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace kestrine {

class AnnotationPanel;
class ReaderAnnotationActions;
class ReaderAppBar;
class ReaderLayout;
class ReaderProgress;
class ReaderTools;
class ReadingStore;
class StudyRepository;
class WindowedReadingPane;
struct ReaderDecorations;

// The reader of one learning document: its text in the block-windowed pane with the learner's
// annotations (and on demand graded words and the service's highlights), beside the annotation
// panel or the assisted-reading panel. It opens at the remembered position (or a card's passage),
// saves the position as the learner reads and reports the reading time.
class ReaderPage final : public QWidget {
    Q_OBJECT
public:
    static const QString kOpenFailed;
    static const QString kMissing;
    static const QString kRestoreFailed;
    static const QString kQuoteLost;
    static const QString kSaveFailed;

    ReaderPage(QString documentId, std::optional<qint64> offset, std::optional<QString> quote, PageContext context,
        QWidget* parent = nullptr);
    ~ReaderPage() override;
    Q_DISABLE_COPY_MOVE(ReaderPage)

    const QString& documentId() const { return _documentId; }
    ReaderAppBar* appBar() const { return _appBar; }
    ReaderBody* body() const { return _body; }
    // The reading pane and the body's arrangement; null until the opening position is known.
    WindowedReadingPane* pane() const { return _body->pane(); }
    ReaderLayout* readerLayout() const { return _body->readerLayout(); }
    AnnotationPanel* annotationPanel() const { return _body->annotationPanel(); }
    QWidget* assistedPanel() const { return _body->assistedPanel(); }
    const ReaderSelection& selection() const { return _selection; }
    bool isAssisted() const { return _assisted; }
    bool isGraded() const { return _graded; }
    bool isFocused() const { return _focus; }
    // The offset the page opened at, once known.
    const std::optional<qint64>& openedAt() const { return _openedAt; }
    ReaderProgress& progress() const { return *_progress; }
    ReaderAnnotationActions* actions() const { return _actions; }

private:
    void setupStates();
    QWidget* setupReaderView();
    void setupActions();
    void watchProviders();
    // Listens to the document, annotations and chapters of the learner last told.
    void watchLearnersData();
    void scheduleRefresh();
    void refresh();
    void showDocument(const QString& title, const QString& text);
    ReaderDecorations currentDecorations() const;
    QCoro::Task<> restore();
    void positionChanged(qint64 offset);
    void selectionChanged(const ReaderSelection& selection);
    void applicationStateChanged(Qt::ApplicationState state);
    void reportReading();
    void startBack();
    QCoro::Task<> goBack();
    void menuChosen(const QString& value);
    void toggleAssisted();
    void toggleFocus();
    void showError(const QString& message);

    QString _documentId;
    std::optional<qint64> _offset;
    std::optional<QString> _quote;
    PageContext _context;
    std::shared_ptr<ReadingStore> _store;
    std::shared_ptr<ReaderProgress> _progress;

    bool _focus = false;
    bool _assisted = false;
    QDateTime _assistedSince;
    bool _graded = false;
    ReaderSelection _selection;
    std::optional<qint64> _openedAt;
    bool _restoreFailed = false;
    QString _text;
    QString _notebookId;
    std::vector<LearningAnnotation> _annotations;
    std::vector<ChapterInfo> _lastChapters;
    std::shared_ptr<StudyRepository> _lastRepository;
    qint64 _userLevel = 3;

    QStackedLayout* _states = nullptr;
    QWidget* _loadingView = nullptr;
    QWidget* _failedView = nullptr;
    QWidget* _missingView = nullptr;
    QWidget* _readerView = nullptr;
    ReaderAppBar* _appBar = nullptr;
    ReaderBody* _body = nullptr;
    ReaderAnnotationActions* _actions = nullptr;
    ReaderTools* _tools = nullptr;

    bool _refreshQueued = false;
    std::vector<ProviderSubscription> _subscriptions;
    std::vector<ProviderSubscription> _learnersData;
    LearnerWatcher _learner;
};

} // namespace kestrine
