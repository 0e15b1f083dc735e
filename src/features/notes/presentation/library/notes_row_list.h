#pragma once

#include "core/async/clock.h"
#include "features/notes/presentation/library/notes_row.h"
#include "features/notes/presentation/library/notes_row_painter.h"

#include <QListView>
#include <QPointer>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QMimeData;
class QVariantAnimation;

namespace kestrine {

// A list of notes rows (the desktop tree, the phone lists): one view over a flat model, each row
// drawn by NotesRowPainter. It turns presses into taps, button presses, context menus and, after a
// row's hold time, a real drag; drops are handed to it by the page's drag area, which sees every
// drag over the page.
class NotesRowList final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesRowList)

public:
    NotesRowList(std::shared_ptr<Clock> clock, bool phone, QWidget* parent = nullptr);
    ~NotesRowList() override;

    void setRows(std::vector<NotesRow> rows);
    const std::vector<NotesRow>& rows() const { return _rows; }
    // The row at a point of the viewport, or -1.
    int rowAt(QPoint viewportPosition) const;
    QRect rowRect(int row) const;
    // The row with the keyboard focus, or -1.
    int focusedRow() const { return _focused; }
    void setFocusedRow(int row);
    // The tooltip of a painted button of the rows of one kind.
    void setButtonToolTip(NotesRow::Kind kind, NotesRow::Button button, const QString& text);
    // The tooltip at a point of the viewport: the one of the button under it (whose box goes to
    // `box`), or none.
    QString toolTipAt(QPoint viewportPosition, QRect* box = nullptr) const;
    NotesRowLook::DragOver dragOverKind() const { return _dragOverKind; }
    int dragOverRow() const { return _dragOverRow; }

    // What a drag carries.
    static QMimeData* noteMimeData(const QString& noteId, const QString& title);
    static QMimeData* folderMimeData(qint64 folderId);
    static bool carriesNotesDrag(const QMimeData* mime);

    // A drag over the viewport point: true when the row under it takes what the drag carries.
    bool dragOverAt(QPoint viewportPosition, const QMimeData* mime);
    void dragLeft();
    // A drop at the viewport point: true when a row took it.
    bool dropAt(QPoint viewportPosition, const QMimeData* mime);

signals:
    void rowTapped(int row);
    void rowButtonPressed(int row, NotesRow::Button button, QPoint globalPosition);
    void rowMenuRequested(int row, QPoint globalPosition);
    void renameKeyPressed(int row);
    void deleteKeyPressed(int row);
    void expandKeyPressed(int row, bool expand);
    void noteDropped(const QString& noteId, const QString& title, qint64 folderId);
    void folderDropped(qint64 draggedId, qint64 targetId);
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class NotesRowListDelegate;
    NotesRowLook lookOf(int row) const;
    void startRowDrag(int row);
    void setDragOver(int row, NotesRowLook::DragOver kind);
    void holdElapsed();
    void moveFocus(int step);

    std::shared_ptr<Clock> _clock;
    bool _phone;
    std::vector<NotesRow> _rows;
    class NotesRowModel* _model;
    int _pressRow = -1;
    QPoint _pressPosition;
    // The long press that starts a drag.
    ClockTimer _hold { _clock, [this] { holdElapsed(); } };
    bool _dragging = false;
    int _dragSourceRow = -1;
    int _focused = -1;
    QString _focusedKey;
    int _dragOverRow = -1;
    NotesRowLook::DragOver _dragOverKind = NotesRowLook::DragOver::None;
    double _dropProgress = 1;
    QVariantAnimation* _dropFade;
    std::map<std::pair<NotesRow::Kind, NotesRow::Button>, QString> _buttonToolTips;
};

} // namespace kestrine
