#pragma once

#include "features/notes/presentation/library/notes_row.h"

#include <QPixmap>
#include <QRect>

#include <utility>
#include <vector>

class QPainter;

namespace kestrine {

// How one row is drawn beyond its content: the layout (desktop tree or phone list) and its
// transient states.
struct NotesRowLook {
    enum class DragOver { None, Doc, Folder };
    bool phone = false;
    DragOver dragOver = DragOver::None;
    // 0..1: how far the drop colour has faded in.
    double dropProgress = 1;
    // The row is the source of the running drag.
    bool dragging = false;
    // The row has the keyboard focus of its list.
    bool focused = false;
};

// Sizes, buttons and drawing of the rows of the notes lists.
class NotesRowPainter final {
public:
    NotesRowPainter() = delete;

    static int height(const NotesRow& row, bool phone);
    static std::vector<std::pair<NotesRow::Button, QRect>> buttons(const NotesRow& row, const QRect& rect, bool phone);
    static void paint(QPainter& painter, const QRect& rect, const NotesRow& row, const NotesRowLook& look);
    // The title a phone row shows: its text, or the placeholder of its kind when the text is empty
    // (rows keep the stored name, which taps and deletes pass on).
    static QString shownTitle(const NotesRow& row);
    // The small raised card that follows the pointer while a note is dragged.
    static QPixmap noteDragImage(const QString& title, bool encrypted, qreal devicePixelRatio);
};

} // namespace kestrine
