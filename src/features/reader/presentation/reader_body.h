#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/reader/domain/reader_selection.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedLayout;

namespace kestrine {

class AnnotationPanel;
class ReaderLayout;
class WindowedReadingPane;
struct ReaderDecorations;

// The reader's body below its bar: a progress indicator until the opening position is known, a
// message when it could not be read, and then the reading pane with the side panel (the
// annotation panel, or the assisted-reading panel in assisted mode).
class ReaderBody final : public QWidget {
    Q_OBJECT
public:
    static const QString kRestoreFailed;
    static const QString kLayoutSaveFailed;

    ReaderBody(QString documentId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderBody)

    void showRestoring();
    void showRestoreFailed();
    // Shows the text with its decorations; the pane is made on the first call, opening at `offset`.
    void showText(const QString& text, const ReaderDecorations& decorations, qint64 offset);

    void setAssisted(bool assisted);
    void setFocusMode(bool focus);
    void setRatio(double ratio);
    // Takes the owner's stored split once it is read; a failure keeps the default.
    QCoro::Task<> readRatio();
    void seek(qint64 offset);

    WindowedReadingPane* pane() const { return _pane; }
    ReaderLayout* readerLayout() const { return _layout; }
    AnnotationPanel* annotationPanel() const { return _annotationPanel; }
    QWidget* assistedPanel() const { return _assistedPanel; }

Q_SIGNALS:
    void positionChanged(qint64 offset);
    void selectionReported(kestrine::ReaderSelection selection);
    void inkRequested();
    void collectRequested();
    void addNoteRequested();
    void highlightRequested();

private:
    QCoro::Task<> saveRatio(double ratio);
    QWidget* currentPanel() const;

    QString _documentId;
    PageContext _context;
    LearnerWatcher _learner;
    bool _assisted = false;
    bool _focus = false;
    double _ratio = 0.65;
    QStackedLayout* _stack = nullptr;
    QWidget* _restoring = nullptr;
    QWidget* _failed = nullptr;
    ReaderLayout* _layout = nullptr;
    WindowedReadingPane* _pane = nullptr;
    AnnotationPanel* _annotationPanel = nullptr;
    QWidget* _assistedPanel = nullptr;
};

} // namespace kestrine
