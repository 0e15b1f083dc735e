#include "shared/markdown/markdown_reading_place.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace kestrine {

MarkdownReadingPlace::MarkdownReadingPlace(QTextEdit* view)
    : QObject(view)
    , _view(view)
    , _line(view->document())
{
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!_placing) {
            remember();
        }
    });
    // A new range comes before Qt pulls the value into it: the place is put back first.
    connect(bar, &QScrollBar::rangeChanged, this, &MarkdownReadingPlace::restore);
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    connect(layout, &QAbstractTextDocumentLayout::update, this, &MarkdownReadingPlace::restore);
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &MarkdownReadingPlace::restore);
}

void MarkdownReadingPlace::remember()
{
    QTextDocument* document = _view->document();
    const int top = _view->verticalScrollBar()->value();
    const int position
        = document->documentLayout()->hitTest(QPointF(document->documentMargin() + 1, top + 1), Qt::FuzzyHit);
    if (position < 0) {
        _kept = false;
        return;
    }
    // The cursor is moved, never replaced: a scroll comes from inside QTextDocument::clear() too
    // (the first block's layout shrinks the scroll range), while Qt holds the document's cursors
    // aside to put them back at its end, and a cursor freed meanwhile would be put back freed.
    if (_line.document() != document) {
        _line = QTextCursor(document);
    }
    _line.setPosition(position);
    // cursorRect is in the viewport's coordinates: the line's top less the view's.
    _below = -_view->cursorRect(_line).top();
    _kept = true;
}

void MarkdownReadingPlace::forget()
{
    _kept = false;
}

void MarkdownReadingPlace::restore()
{
    if (!_kept || _placing || _line.isNull() || _line.document() != _view->document()) {
        return;
    }
    QScrollBar* bar = _view->verticalScrollBar();
    const double lineTop = _view->cursorRect(_line).top() + bar->value();
    const int wanted = std::clamp(int(std::lround(lineTop + _below)), bar->minimum(), bar->maximum());
    if (wanted == bar->value()) {
        return;
    }
    _placing = true;
    bar->setValue(wanted);
    _placing = false;
}

} // namespace kestrine
