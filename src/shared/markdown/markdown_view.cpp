/*
 * Shows rendered markdown in a text browser and replaces three of its habits: opening links,
 * copying, and painting quotes. New options or new text are stored first, and the whole document
 * is then rendered again from both. A clicked link comes through anchorClicked and reaches the
 * launcher only if it passes the link check. Painting lets the browser draw the page, then adds
 * the quote rules from properties kept in the frame formats.
 */
#include "shared/markdown/markdown_view.h"

#include "platform/url_launcher.h"
#include "shared/markdown/markdown_links.h"
#include "shared/markdown/markdown_text.h"

#include "shared/markdown/markdown_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextFrame>

namespace kestrine {

MarkdownView::MarkdownView(std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent)
    : QTextBrowser(parent)
    , _launcher(std::move(launcher))
{
    // With both switched off a click only emits anchorClicked; otherwise the browser would load
    // the target in place of the document.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
        | Qt::LinksAccessibleByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownView::openLink);
}

void MarkdownView::setOptions(MarkdownOptions options)
{
    _options = std::move(options);
    rebuild();
}

void MarkdownView::setMarkdown(const QString& markdown)
{
    _markdown = markdown;
    rebuild();
}

void MarkdownView::rebuild()
{
    // The screen's ratio goes into a copy, so `_options` keeps its "not set" value and the next
    // rebuild asks the screen again.
    MarkdownOptions options = _options;
    if (options.style.devicePixelRatio <= 0) {
        options.style.devicePixelRatio = devicePixelRatioF();
    }
    MarkdownRenderer(std::move(options)).renderDocument(*document(), _markdown);
}

void MarkdownView::openLink(const QUrl& url)
{
    // Only links the renderer made live reach here, but a document may come from elsewhere.
    if (!isActiveMarkdownLink(url) || !_launcher) {
        return;
    }
    // The launcher's answer does not matter here; the task runs to its end on its own.
    [[maybe_unused]] auto opening = _launcher->open(url);
    emit linkOpened(url);
}

void MarkdownView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    QList<QTextFrame*> frames = document()->rootFrame()->childFrames();
    if (frames.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    // The layout works in document coordinates, the painter in viewport ones: scrolled down by
    // 300, a frame at 340 is drawn at 40.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Each frame taken puts its children on the list, so quotes nested at any depth get their own
    // rule.
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        frames.append(frame->childFrames());
        const QTextFrameFormat format = frame->frameFormat();
        const qreal width = format.doubleProperty(kMarkdownQuoteRuleWidthProperty);
        // A frame without the property, such as a table, reads as 0 here.
        if (width <= 0) {
            continue;
        }
        const QRectF box = layout->frameBoundingRect(frame).translated(offset);
        if (box.intersects(event->rect())) {
            // The rule sits at the start of the frame's left margin, where its bounding box begins.
            painter.fillRect(QRectF(box.left(), box.top(), width, box.height()),
                format.colorProperty(kMarkdownQuoteRuleColorProperty));
        }
    }
}

QMimeData* MarkdownView::createMimeDataFromSelection() const
{
    // Only plain text is set, so a paste carries no HTML. The caller owns the returned object.
    auto* data = new QMimeData();
    data->setText(markdownSelectionText(textCursor()));
    return data;
}

} // namespace kestrine
