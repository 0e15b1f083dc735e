/*
 * Renders a chapter's markdown into the view's document slice by slice, so the first screens are
 * there before the rest is done. start() opens a new render and builds the first stretch at once;
 * a single-shot timer of zero interval then builds a slice per timeout and is armed again while
 * text remains. buildToHeight() and finish() push the same render on synchronously. Each of these
 * paths goes through buildSlice(), which emits the signals.
 */
#include "features/books/presentation/book_chapter_builder.h"

#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace kestrine {

namespace {

// A view that is not laid out yet still gets a screen of text at once.
constexpr int kBookBuildMinimumScreen = 600;

} // namespace

BookChapterBuilder::BookChapterBuilder(MarkdownView* view, MarkdownOptions options, QObject* parent)
    : QObject(parent)
    , _view(view)
    , _options(std::move(options))
{
    _next.setSingleShot(true);
    _next.setInterval(0);
    connect(&_next, &QTimer::timeout, this, [this] {
        if (buildSlice(kSliceBytes)) {
            buildLater();
        }
    });
}

BookChapterBuilder::~BookChapterBuilder() = default;

void BookChapterBuilder::start(const QString& markdown, const std::function<void(QTextDocument&)>& prepare)
{
    // Drops a tick still pending from an earlier chapter; the timer is armed again below only if
    // text remains.
    _next.stop();
    MarkdownOptions options = _options;
    if (options.style.devicePixelRatio <= 0) {
        options.style.devicePixelRatio = _view->devicePixelRatioF();
    }
    _render = std::make_unique<MarkdownSlicedRender>(std::move(options), markdown);
    QTextDocument* document = _view->document();
    _render->begin(*document);
    if (prepare) {
        prepare(*document);
    }
    // The screen in view and one more below it.
    buildToHeight(2.0 * std::max(_view->viewport()->height(), kBookBuildMinimumScreen));
    if (isBuilding()) {
        buildLater();
    }
}

void BookChapterBuilder::buildToHeight(qreal height)
{
    // The height is measured anew after each slice, so the result may overshoot by part of one.
    while (isBuilding() && builtHeight() < height) {
        buildSlice(kSliceBytes);
    }
}

void BookChapterBuilder::finish()
{
    _next.stop();
    while (isBuilding()) {
        buildSlice(std::numeric_limits<qsizetype>::max() / 2);
    }
}

bool BookChapterBuilder::isBuilding() const
{
    return _render && !_render->isDone();
}

bool BookChapterBuilder::buildSlice(qsizetype budget)
{
    if (!isBuilding()) {
        return false;
    }
    const int from = _render->position();
    const bool more = _render->renderNext(budget);
    const int to = _render->position();
    // A slice that adds nothing to the document emits no built(); finished() comes after the last
    // built().
    if (to > from) {
        emit built(from, to);
    }
    if (!more) {
        emit finished();
    }
    return more;
}

void BookChapterBuilder::buildLater()
{
    _next.start();
}

qreal BookChapterBuilder::builtHeight() const
{
    return _view->document()->documentLayout()->documentSize().height();
}

} // namespace kestrine
