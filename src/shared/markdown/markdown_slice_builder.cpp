#include "shared/markdown/markdown_slice_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace kestrine {

namespace {

// A view that is not laid out yet still gets a screen of text at once.
constexpr int kSliceBuildMinimumScreen = 600;

} // namespace

MarkdownSliceBuilder::MarkdownSliceBuilder(QTextEdit* view)
    : QObject(view)
    , _view(view)
{
    _next.setSingleShot(true);
    _next.setInterval(0);
    connect(&_next, &QTimer::timeout, this, [this] {
        if (buildSlice(kSliceBytes)) {
            _next.start();
        }
    });
    connect(this, &MarkdownSliceBuilder::finished, this, [this] { keepScrollBar(false); });
    // Scrolling past what is built builds two screens beyond the view's bottom.
    connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (isBuilding()) {
            buildToHeight(value + 2.0 * _view->viewport()->height());
        }
    });
    // Going to the end, selecting to it or selecting everything needs the rest.
    _view->installEventFilter(this);
}

MarkdownSliceBuilder::~MarkdownSliceBuilder() = default;

void MarkdownSliceBuilder::start(std::unique_ptr<MarkdownSlices> slices, qreal height)
{
    _next.stop();
    _slices = std::move(slices);
    // The screen in view and one more below it.
    buildToHeight(std::max(height, 2.0 * std::max(_view->viewport()->height(), kSliceBuildMinimumScreen)));
    // A text its first screens did not hold will outgrow the view: its scroll bar shows now, not
    // when the text outgrows it, which would lay out again all that was built by then (a long table
    // measured at the width without it, all of it again in one step).
    keepScrollBar(isBuilding());
    if (isBuilding()) {
        _next.start();
    }
}

void MarkdownSliceBuilder::buildToHeight(qreal height)
{
    for (int slices = 0; slices < kSlicesAtOnce && !_inSlice && isBuilding() && builtHeight() < height; ++slices) {
        buildSlice(kSliceBytes);
    }
}

void MarkdownSliceBuilder::keepScrollBar(bool kept)
{
    if (kept == _scrollBarKept || (kept && _view->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)) {
        return;
    }
    _scrollBarKept = kept;
    _view->setVerticalScrollBarPolicy(kept ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void MarkdownSliceBuilder::finish()
{
    _next.stop();
    while (!_inSlice && isBuilding()) {
        buildSlice(std::numeric_limits<qsizetype>::max() / 2);
    }
}

void MarkdownSliceBuilder::stop()
{
    _next.stop();
    _slices.reset();
}

bool MarkdownSliceBuilder::isBuilding() const
{
    return _slices && !_slices->isDone();
}

bool MarkdownSliceBuilder::buildSlice(qsizetype budget)
{
    if (!isBuilding() || _inSlice) {
        return false;
    }
    const int from = _slices->position();
    _inSlice = true;
    const bool more = _slices->renderNext(budget);
    _inSlice = false;
    const int to = _slices->position();
    if (to > from) {
        emit built(from, to);
    }
    if (!more) {
        emit finished();
    }
    return more;
}

qreal MarkdownSliceBuilder::builtHeight() const
{
    return _view->document()->documentLayout()->documentSize().height();
}

bool MarkdownSliceBuilder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::KeyPress && isBuilding()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::MoveToEndOfDocument) || key->matches(QKeySequence::SelectEndOfDocument)
            || key->matches(QKeySequence::SelectAll)) {
            finish();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrine
