/*
 * Manages a stack of modal layers and a queue of snack bars on one widget that covers its parent.
 * showModal() pushes a layer and waits on its result, while the layer's finished signal leads to
 * removeModal(). Snack bars move from _snackQueue to _snackBar in showNextSnackBar(), and
 * hideCurrentSnackBar() pulls in the next. These paths meet in updateCoverage(), which reads both
 * to decide whether the host is hidden, masked to the snack bar or fully shown, and whether it
 * traps focus.
 */
#include "shared/widgets/overlay_host.h"

#include "core/async/clock.h"
#include "shared/widgets/modal_layer.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>

#include <QEvent>
#include <QResizeEvent>

namespace kestrine {

OverlayHost::OverlayHost(std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , _clock(std::move(clock))
{
    Q_ASSERT(parent);
    setObjectName(QStringLiteral("overlayHost"));
    setGeometry(parent->rect());
    // No layout holds the host, so it watches its parent to follow its size and to stay above
    // children added later.
    parent->installEventFilter(this);
    hide();
}

OverlayHost::~OverlayHost()
{
    // Nothing of this object may run while its children go; the layers complete their results with
    // none as they are deleted.
    for (QObject* child : children()) {
        disconnect(child, nullptr, this, nullptr);
    }
    // Emptied before the first delete, so the loop runs over a list that nothing else can change.
    std::vector<ModalLayer*> layers = std::exchange(_modals, {});
    for (ModalLayer* layer : layers) {
        delete layer;
    }
}

OverlayHost* OverlayHost::of(const QWidget* widget)
{
    // The host is usually a sibling of the pages, not their ancestor, so each step up tests the
    // widget and then its direct children. From inside a dialog the walk meets the host itself.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w))) {
            return host;
        }
        if (auto* host = w->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    return nullptr;
}

QCoro::Task<std::optional<std::any>> OverlayHost::showDialog(QWidget* content, DialogOptions options)
{
    return showModal(new ModalLayer(ModalLayer::Kind::Dialog, content, options.barrierDismissible, this));
}

QCoro::Task<std::optional<std::any>> OverlayHost::showBottomSheet(QWidget* content, BottomSheetOptions options)
{
    return showModal(
        new ModalLayer(ModalLayer::Kind::BottomSheet, content, options.isDismissible, this, options.cornerRadius));
}

QCoro::Task<std::optional<std::any>> OverlayHost::showModal(ModalLayer* layer)
{
    // The coroutine keeps its own reference, because the layer can be deleted before the wait
    // below resumes.
    std::shared_ptr<PendingResult> result = layer->result();
    _modals.push_back(layer);
    connect(layer, &ModalLayer::finished, this, [this, layer]() { removeModal(layer); });
    // Covers a layer deleted without finishing, which would otherwise leave a dangling pointer in
    // _modals. After removeModal() the erase finds nothing.
    connect(layer, &QObject::destroyed, this, [this, layer]() {
        std::erase(_modals, layer);
        updateCoverage();
    });
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    if (_snackBar) {
        _snackBar->raise();
    }
    // Must come before focusFirst(): the host may still be hidden, and a widget inside a hidden
    // parent cannot take the focus at once.
    updateCoverage();
    layer->placeSurface();
    layer->focusFirst();
    Q_EMIT modalsChanged();
    co_return co_await *result;
}

void OverlayHost::removeModal(ModalLayer* layer)
{
    // A layer that is no longer in the stack was handled before, so a repeated signal has no
    // effect.
    if (std::erase(_modals, layer) == 0) {
        return;
    }
    layer->hide();
    // Deferred because this runs inside a signal of the layer itself; hiding it first takes it off
    // the screen at once.
    layer->deleteLater();
    updateCoverage();
    if (!_modals.empty()) {
        _modals.back()->setFocus(Qt::PopupFocusReason);
    }
    Q_EMIT modalsChanged();
}

bool OverlayHost::close(const QWidget* content, std::optional<std::any> result)
{
    ModalLayer* layer = ModalLayer::containing(content);
    // A finished layer can live on until its deferred deletion, so a second close of the same
    // content returns false.
    if (!layer || layer->result()->isCompleted()) {
        return false;
    }
    layer->finish(std::move(result));
    return true;
}

bool OverlayHost::closeTop(std::optional<std::any> result)
{
    if (_modals.empty()) {
        return false;
    }
    _modals.back()->finish(std::move(result));
    return true;
}

QWidget* OverlayHost::topModalContent() const
{
    return _modals.empty() ? nullptr : _modals.back()->content();
}

QWidget* OverlayHost::currentSnackBar() const
{
    return _snackBar;
}

QString OverlayHost::currentSnackBarText() const
{
    return _snackBar ? _snackBar->text() : QString();
}

void OverlayHost::showSnackBar(const QString& text, SnackBarOptions options)
{
    // Queued before the checks below, so hiding a bar without a duration brings this one up when
    // nothing waits ahead of it. With a timed bar on screen it just waits its turn.
    _snackQueue.push_back({ text, std::move(options) });
    if (!_snackBar) {
        showNextSnackBar();
    } else if (_snackBarUntilReplaced) {
        hideCurrentSnackBar();
    }
}

void OverlayHost::hideCurrentSnackBar()
{
    if (!_snackBar) {
        return;
    }
    SnackBar* bar = _snackBar;
    // Cleared before showNextSnackBar(), so the check after that call tells whether a new bar took
    // the place.
    _snackBar = nullptr;
    _snackBarUntilReplaced = false;
    bar->hide();
    bar->deleteLater();
    showNextSnackBar();
    // A new bar has already updated the coverage and sent the signal; only an empty queue leaves
    // both to do here.
    if (!_snackBar) {
        updateCoverage();
        Q_EMIT snackBarChanged();
    }
}

void OverlayHost::clearSnackBars()
{
    // The queue goes first, or hiding the current bar would bring up the next one.
    _snackQueue.clear();
    hideCurrentSnackBar();
}

void OverlayHost::showNextSnackBar()
{
    if (_snackQueue.empty()) {
        return;
    }
    QueuedSnackBar next = std::move(_snackQueue.front());
    _snackQueue.pop_front();
    const QString actionLabel = next.options.action ? next.options.action->label : QString();
    auto* bar = new SnackBar(next.text, actionLabel, this);
    if (next.options.background) {
        bar->setBackground(*next.options.background);
    }
    if (next.options.action) {
        connect(bar, &SnackBar::actionPressed, this, [this, onPressed = next.options.action->onPressed]() {
            if (onPressed) {
                onPressed();
            }
            hideCurrentSnackBar();
        });
    }
    // Set before the calls below, since layoutSnackBar() and updateCoverage() work on _snackBar.
    _snackBar = bar;
    layoutSnackBar();
    bar->show();
    bar->raise();
    updateCoverage();
    Q_EMIT snackBarChanged();
    if (next.options.duration) {
        expireSnackBar(bar, *next.options.duration);
    } else {
        _snackBarUntilReplaced = true;
    }
}

// Each timed bar starts one of these waits, and it is not cancelled when the bar goes early. If
// bar A is dismissed after 1000 ms of its 4000 and B follows, A's wait still ends later, finds
// that A is not the current bar and leaves B alone.
QCoro::Task<> OverlayHost::expireSnackBar(QPointer<SnackBar> bar, std::chrono::milliseconds duration)
{
    QPointer<OverlayHost> self = this;
    std::shared_ptr<Clock> clock = _clock;
    co_await clock->sleep(duration);
    // `self` is tested first: the host may have been destroyed during the sleep, and its members
    // must not be touched then.
    if (!self || !bar || self->_snackBar != bar) {
        co_return;
    }
    self->hideCurrentSnackBar();
}

void OverlayHost::setBottomInset(int inset)
{
    if (_bottomInset == inset) {
        return;
    }
    _bottomInset = inset;
    layoutSnackBar();
    updateCoverage();
}

void OverlayHost::layoutSnackBar()
{
    if (!_snackBar) {
        return;
    }
    // Full width at the bottom, above the tab bar; a modal sheet or dialog does not move it.
    const int inset = _modals.empty() ? _bottomInset : 0;
    const int barWidth = width();
    const int barHeight
        = _snackBar->hasHeightForWidth() ? _snackBar->heightForWidth(barWidth) : _snackBar->sizeHint().height();
    // With no modal open, a host 800 high, an inset of 80 and a bar of 48 give a top of 800 - 80 -
    // 48 = 672. The lower limit of 0 keeps the bar's top on screen in a very short host.
    _snackBar->setGeometry(0, qMax(0, height() - inset - barHeight), barWidth, barHeight);
}

void OverlayHost::updateCoverage()
{
    // Runs first because the mask below is cut from the snack bar's geometry.
    layoutSnackBar();
    // While a dialog or sheet is open, keyboard focus stays on it: Tab and focus changes must not
    // let the learner type into the page under the barrier.
    if (_modals.empty() != !_trappingFocus) {
        // Reached only when the flag and the stack disagree, so a second modal on top of the first
        // does not install the filter again.
        _trappingFocus = !_modals.empty();
        if (_trappingFocus) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
    if (!_modals.empty()) {
        // A mask left from a snack bar would clip the modal layer to that strip.
        clearMask();
        show();
        raise();
        return;
    }
    if (_snackBar) {
        // Only the snack bar takes input; everything else reaches the pages below.
        setMask(QRegion(_snackBar->geometry()));
        show();
        raise();
        return;
    }
    clearMask();
    hide();
}

// Serves two installations: on the parent for the host's whole life, and on the application while
// a modal is open. It only reacts to events and leaves the return value to QWidget.
bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && !_modals.empty() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        ModalLayer* top = _modals.back();
        // Focus in other top-level windows is left alone; only widgets of this window outside the
        // top layer lose it again.
        if (widget->window() == window() && widget != top && !top->isAncestorOf(widget)) {
            // Deferred: moving focus from inside a focus change confuses Qt's bookkeeping.
            QMetaObject::invokeMethod(
                top, [top]() { top->focusFirst(); }, Qt::QueuedConnection);
        }
    }
    if (watched != parentWidget()) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layers are placed by hand, not by a layout, so each must be given the new size.
    for (ModalLayer* layer : _modals) {
        layer->setGeometry(rect());
    }
    updateCoverage();
}

} // namespace kestrine
