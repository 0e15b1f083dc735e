#pragma once

#include <QObject>
#include <QTextCursor>

class QTextEdit;

namespace kestrine {

// Keeps the learner's place in a text view: the line at the top of the view stays there while
// content above it changes height (a formula's answer or a picture arriving, a new width), where
// the scroll bar alone would keep a pixel offset and let the text slide away under the reader. The
// place is the line's first character (a cursor, which edits before it move along) and how far the
// view's top lies below the line's top; it is taken again whenever the view scrolls otherwise.
class MarkdownReadingPlace final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownReadingPlace)

public:
    explicit MarkdownReadingPlace(QTextEdit* view);

    // Takes the place where the view stands now (after the caller scrolled it and the scroll bar
    // did not move, or after a new text).
    void remember();
    // Keeps no place until the next remember() or scroll (while a new text is built).
    void forget();

private:
    void restore();

    QTextEdit* _view;
    QTextCursor _line;
    double _below = 0;
    bool _kept = false;
    bool _placing = false;
};

} // namespace kestrine
