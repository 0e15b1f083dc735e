/*
 * Switches one stacked layout between a spinner, a failure message and the reading layout. The
 * pane and its ReaderLayout do not exist until the first showText(), so the setters for assisted
 * mode, focus and ratio store their value and pass it on only if the layout is there; showText()
 * applies the stored values when it makes it. The split ratio is read from the tablet repository
 * by readRatio() and written back when a drag of the handle ends.
 */
#include "features/reader/presentation/reader_body.h"

#include "features/reader/presentation/annotation_panel.h"
#include "features/reader/presentation/reader_layout.h"
#include "features/reader/presentation/reader_overlays.h"
#include "features/reader/presentation/reader_state_views.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "features/study/study_providers.h"
#include "features/tablet/tablet_providers.h"

#include <QPointer>

#include <QStackedLayout>

namespace kestrine {

const QString ReaderBody::kRestoreFailed = QStringLiteral("读取阅读位置失败，请返回重试");
const QString ReaderBody::kLayoutSaveFailed = QStringLiteral("布局保存失败，本次仍可使用");

ReaderBody::ReaderBody(QString documentId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _documentId(std::move(documentId))
    , _context(context)
{
    setObjectName(QStringLiteral("readerBody"));
    if (_context.container) {
        // The layout kept is the learner's the reader was told of last.
        _learner = LearnerWatcher(*_context.container, this);
    }
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _restoring = readerSpinnerView(this);
    _stack->addWidget(_restoring);
    _failed = readerMessageView(kRestoreFailed, this);
    _stack->addWidget(_failed);
    // Not a page of the stack: it stays a hidden child of the body until a ReaderLayout takes it
    // through setPanel().
    _annotationPanel = new AnnotationPanel(this);
    _annotationPanel->hide();
}

void ReaderBody::showRestoring()
{
    _stack->setCurrentWidget(_restoring);
}

void ReaderBody::showRestoreFailed()
{
    _stack->setCurrentWidget(_failed);
}

void ReaderBody::showText(const QString& text, const ReaderDecorations& decorations, qint64 offset)
{
    // Once the pane exists, `offset` is ignored and just the text and decorations are replaced, so
    // a refresh does not send the reader back to the opening position.
    if (_pane) {
        _pane->setText(text);
        _pane->setDecorations(decorations);
        _stack->setCurrentWidget(_layout);
        return;
    }
    // Made without a parent; the ReaderLayout constructor below adopts it.
    _pane = new WindowedReadingPane(text, decorations, offset);
    connect(_pane, &WindowedReadingPane::positionChanged, this, &ReaderBody::positionChanged);
    connect(_pane, &WindowedReadingPane::selectionReported, this, &ReaderBody::selectionReported);
    connect(_pane, &WindowedReadingPane::inkRequested, this, &ReaderBody::inkRequested);
    connect(_pane, &WindowedReadingPane::collectRequested, this, &ReaderBody::collectRequested);
    connect(_pane, &WindowedReadingPane::addNoteRequested, this, &ReaderBody::addNoteRequested);
    connect(_pane, &WindowedReadingPane::highlightRequested, this, &ReaderBody::highlightRequested);
    _layout = new ReaderLayout(_pane, this);
    // Catches up with values set before the layout existed, such as a stored ratio that was read
    // before the opening position.
    _layout->setRatio(_ratio);
    _layout->setFocusMode(_focus);
    _layout->setPanel(currentPanel());
    connect(_layout, &ReaderLayout::ratioDragFinished, this, &ReaderBody::saveRatio);
    _stack->addWidget(_layout);
    _stack->setCurrentWidget(_layout);
    // Keys scroll the text from the start.
    _pane->innerPane()->setFocus();
}

QWidget* ReaderBody::currentPanel() const
{
    return _assisted ? _assistedPanel : _annotationPanel;
}

void ReaderBody::setAssisted(bool assisted)
{
    _assisted = assisted;
    // Made on the first switch to assisted mode and then kept. It must exist before currentPanel()
    // is asked below, which would otherwise return null.
    if (_assisted && !_assistedPanel) {
        _assistedPanel = createAssistedPanel(_documentId, _context, this);
        _assistedPanel->hide();
    }
    if (_layout) {
        _layout->setPanel(currentPanel());
    }
}

void ReaderBody::setFocusMode(bool focus)
{
    _focus = focus;
    if (_layout) {
        _layout->setFocusMode(focus);
    }
}

void ReaderBody::setRatio(double ratio)
{
    // Kept as given; ReaderLayout does the clamping. A ratio of 0.9 stays 0.9 here and becomes 0.8
    // in the layout.
    _ratio = ratio;
    if (_layout) {
        _layout->setRatio(ratio);
    }
}

// Needs a context with a container. The body may be destroyed while the read is suspended, so
// members are touched after the await only if the QPointer is still set.
QCoro::Task<> ReaderBody::readRatio()
{
    QPointer<ReaderBody> self = this;
    auto tablet = _context.container->read(tabletRepositoryProvider(_learner.key()));
    try {
        QCoro::Task<double> reading = tablet->panelRatio();
        const double ratio = co_await std::move(reading);
        if (self) {
            setRatio(ratio);
        }
    } catch (...) {
        // The default split stays.
    }
}

// Runs once for each finished drag, not for each move, and saves under the key of the learner
// being watched at that moment.
QCoro::Task<> ReaderBody::saveRatio(double ratio)
{
    QPointer<ReaderBody> self = this;
    auto tablet = _context.container->read(tabletRepositoryProvider(_learner.key()));
    try {
        QCoro::Task<> saving = tablet->savePanelRatio(ratio);
        co_await std::move(saving);
    } catch (...) {
        // The split stays in use for as long as the page does.
        if (self) {
            // The message needs a living body, both for the context and as the host widget, hence
            // the test of `self` above.
            readerSnackBar(_context, this, kLayoutSaveFailed);
        }
    }
}

// A request made before the first showText() is dropped, not remembered.
void ReaderBody::seek(qint64 offset)
{
    if (_pane) {
        _pane->seek(offset);
    }
}

} // namespace kestrine
