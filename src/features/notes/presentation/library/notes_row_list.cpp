/*
 * Shows a vector of row values and turns mouse, keyboard and drag input on them into signals that
 * carry row numbers or ids. The list owns the vector; the model reports its size and the delegate
 * paints straight from it, so a change has to go through setRows, which resets the view and finds
 * the focused row again by its key. A left press is remembered and ends either as a tap or button
 * press on release, or as a drag once the hold timer fires. Drags coming in are handled
 * separately, through dragOverAt, dragLeft and dropAt. Row numbers hold only until the next
 * setRows.
 */
#include "features/notes/presentation/library/notes_row_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVariantAnimation>

namespace kestrine {

namespace {

// These formats tell the two kinds of drag apart. A note travels as its id, a newline and its
// title in UTF-8, a folder as its id in decimal digits.
const QString kNotesRowNoteMime = QStringLiteral("application/x-kestrine-notes-note");
const QString kNotesRowFolderMime = QStringLiteral("application/x-kestrine-notes-folder");
constexpr int kNotesRowDropFadeMs = 150;
constexpr int kNotesRowFolderImageWidthDesktop = 220;
constexpr int kNotesRowFolderImageWidthPhone = 260;

} // namespace

// The rows as a flat model; the list keeps the values, the model only tells the view their number.
class NotesRowModel final : public QAbstractListModel {
public:
    // Keeps a reference, not a copy, so the model sees the list's current rows without being
    // handed them again.
    explicit NotesRowModel(const std::vector<NotesRow>& rows, QObject* parent)
        : QAbstractListModel(parent)
        , _rows(rows)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows that cannot take the focus, such as headers and gaps, are disabled for the view
        // too.
        return index.isValid() && _rows[size_t(index.row())].isFocusable() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    // The vector must change between the begin and end calls: the view then drops its old indexes
    // instead of using them on rows that may be gone.
    void reset(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    const std::vector<NotesRow>& _rows;
};

// Reads the list's private rows and state as its friend, which is why the model's data() can stay
// empty. The height depends on the row and on the phone flag; the width is a fixed figure.
class NotesRowListDelegate final : public QStyledItemDelegate {
public:
    explicit NotesRowListDelegate(NotesRowList* list)
        : QStyledItemDelegate(list)
        , _list(list)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        NotesRowPainter::paint(*painter, option.rect, _list->_rows[size_t(row)], _list->lookOf(row));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return { 100, NotesRowPainter::height(_list->_rows[size_t(index.row())], _list->_phone) };
    }

private:
    NotesRowList* _list;
};

// The model and the hold timer are built from the members _rows and _clock, which are declared
// before them; reordering the fields would hand them unconstructed objects.
NotesRowList::NotesRowList(std::shared_ptr<Clock> clock, bool phone, QWidget* parent)
    : QListView(parent)
    , _clock(std::move(clock))
    , _phone(phone)
    , _model(new NotesRowModel(_rows, this))
    , _dropFade(new QVariantAnimation(this))
{
    setModel(_model);
    setItemDelegate(new NotesRowListDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    setFocusPolicy(phone ? Qt::NoFocus : Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    _dropFade->setDuration(kNotesRowDropFadeMs);
    _dropFade->setStartValue(0.0);
    _dropFade->setEndValue(1.0);
    // The delegate picks the progress up through lookOf, so each animation step needs a repaint to
    // become visible.
    connect(_dropFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _dropProgress = value.toDouble();
        viewport()->update();
    });
}

NotesRowList::~NotesRowList() = default;

void NotesRowList::setRows(std::vector<NotesRow> rows)
{
    _model->reset([&] { _rows = std::move(rows); });
    // Rows and the scroll range are placed now, not on the next turn: drops and the auto-scroll
    // look at them at once.
    doItemsLayout();
    // Row numbers from the old list mean nothing now. Clearing _pressRow also disarms a hold timer
    // that is still running, because holdElapsed then finds no pressed row.
    _dragOverRow = -1;
    _dragOverKind = NotesRowLook::DragOver::None;
    _dragSourceRow = -1;
    _pressRow = -1;
    _focused = -1;
    // The focus follows the row's key, not its position: folder 12 without note or article has the
    // key "4:12::-1" wherever it moves. If the key is missing, no row is focused, but the key is
    // kept and a later rebuild that contains it restores the focus. Should rows share a key, the
    // last one wins.
    for (size_t i = 0; i < _rows.size(); ++i) {
        if (!_focusedKey.isEmpty() && _rows[i].key() == _focusedKey) {
            _focused = int(i);
        }
    }
}

int NotesRowList::rowAt(QPoint viewportPosition) const
{
    const QModelIndex index = indexAt(viewportPosition);
    return index.isValid() ? index.row() : -1;
}

QRect NotesRowList::rowRect(int row) const
{
    return visualRect(_model->index(row));
}

// Ignores a row out of range. The key is stored along with the number so that setRows can find the
// row again; no signal is sent.
void NotesRowList::setFocusedRow(int row)
{
    if (row < 0 || row >= int(_rows.size())) {
        return;
    }
    _focused = row;
    _focusedKey = _rows[size_t(row)].key();
    scrollTo(_model->index(row));
    viewport()->update();
}

void NotesRowList::setButtonToolTip(NotesRow::Kind kind, NotesRow::Button button, const QString& text)
{
    _buttonToolTips[{ kind, button }] = text;
}

// Uses the same button boxes as the mouse release, so the tip and the click cover the same area.
// The box is filled in even if no text was set for that button.
QString NotesRowList::toolTipAt(QPoint viewportPosition, QRect* box) const
{
    const int row = rowAt(viewportPosition);
    if (row < 0) {
        return {};
    }
    const NotesRow& target = _rows[size_t(row)];
    for (const auto& [button, buttonBox] : NotesRowPainter::buttons(target, rowRect(row), _phone)) {
        if (buttonBox.contains(viewportPosition)) {
            if (box) {
                *box = buttonBox;
            }
            const auto found = _buttonToolTips.find({ target.kind, button });
            return found == _buttonToolTips.end() ? QString() : found->second;
        }
    }
    return {};
}

NotesRowLook NotesRowList::lookOf(int row) const
{
    NotesRowLook look;
    look.phone = _phone;
    look.dragging = _dragging && row == _dragSourceRow;
    // The focused row is remembered while the widget lacks the focus, but drawn as focused only
    // while it has it.
    look.focused = hasFocus() && row == _focused;
    if (row == _dragOverRow) {
        look.dragOver = _dragOverKind;
        look.dropProgress = _dropProgress;
    }
    return look;
}

// The first newline separates the two parts, so the id must not contain one, while the title may.
QMimeData* NotesRowList::noteMimeData(const QString& noteId, const QString& title)
{
    auto* mime = new QMimeData;
    mime->setData(kNotesRowNoteMime, (noteId + QLatin1Char('\n') + title).toUtf8());
    return mime;
}

QMimeData* NotesRowList::folderMimeData(qint64 folderId)
{
    auto* mime = new QMimeData;
    mime->setData(kNotesRowFolderMime, QByteArray::number(folderId));
    return mime;
}

bool NotesRowList::carriesNotesDrag(const QMimeData* mime)
{
    return mime && (mime->hasFormat(kNotesRowNoteMime) || mime->hasFormat(kNotesRowFolderMime));
}

// Folder and subfolder rows take a note. A folder is taken only where the row accepts folders and
// is not the dragged folder itself. Each refusal also clears the highlight left from an earlier
// position.
bool NotesRowList::dragOverAt(QPoint viewportPosition, const QMimeData* mime)
{
    const int row = rowAt(viewportPosition);
    if (row < 0 || !mime || !_rows[size_t(row)].isDropTarget()) {
        dragLeft();
        return false;
    }
    const NotesRow& target = _rows[size_t(row)];
    if (mime->hasFormat(kNotesRowNoteMime)) {
        // A row without highlight still accepts the note; it just gets no drop colours.
        setDragOver(row, target.dropHighlight ? NotesRowLook::DragOver::Doc : NotesRowLook::DragOver::None);
        return true;
    }
    const qint64 dragged = mime->data(kNotesRowFolderMime).toLongLong();
    if (mime->hasFormat(kNotesRowFolderMime) && target.acceptsFolders && dragged != target.folderId) {
        setDragOver(row, NotesRowLook::DragOver::Folder);
        return true;
    }
    dragLeft();
    return false;
}

void NotesRowList::dragLeft()
{
    setDragOver(-1, NotesRowLook::DragOver::None);
}

// Judges the drop afresh at its own point, so it doesn't depend on an earlier move over the same
// row.
bool NotesRowList::dropAt(QPoint viewportPosition, const QMimeData* mime)
{
    const bool accepted = dragOverAt(viewportPosition, mime);
    const int row = rowAt(viewportPosition);
    dragLeft();
    if (!accepted) {
        return false;
    }
    // Copied before the signals go out, since a slot may replace the rows.
    const qint64 folderId = _rows[size_t(row)].folderId;
    if (mime->hasFormat(kNotesRowNoteMime)) {
        const QString payload = QString::fromUtf8(mime->data(kNotesRowNoteMime));
        // For "n7\nPlan" the split is 2, giving the id "n7" and the title "Plan". Without a
        // newline it is -1; left(-1) returns the whole text, so all of it is the id and the title
        // is empty.
        const qsizetype split = payload.indexOf(QLatin1Char('\n'));
        emit noteDropped(payload.left(split), split < 0 ? QString() : payload.mid(split + 1), folderId);
    } else {
        emit folderDropped(mime->data(kNotesRowFolderMime).toLongLong(), folderId);
    }
    return true;
}

// Without a highlight the row is forced to -1, so there is one single "nothing hovered" state. The
// early return matters because drag moves repeat: without it the fade would start over at each
// move within a row. Clearing takes effect at once, without a fade.
void NotesRowList::setDragOver(int row, NotesRowLook::DragOver kind)
{
    if (kind == NotesRowLook::DragOver::None) {
        row = -1;
    }
    if (row == _dragOverRow && kind == _dragOverKind) {
        return;
    }
    _dragOverRow = row;
    _dragOverKind = kind;
    if (row >= 0) {
        _dropFade->stop();
        _dropProgress = 0;
        _dropFade->start();
    }
    viewport()->update();
}

// No row is pressed any more if the button was released or the rows were replaced in the meantime.
void NotesRowList::holdElapsed()
{
    if (_pressRow >= 0) {
        startRowDrag(_pressRow);
    }
}

void NotesRowList::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position);
    if (!_phone) {
        setFocus(Qt::MouseFocusReason);
    }
    if (row < 0) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Menus open for a mouse's secondary button only.
        emit rowMenuRequested(row, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The press only records where it began; whether it becomes a tap, a button press or a drag is
    // settled later.
    _pressRow = row;
    _pressPosition = position;
    _hold.stop();
    const int hold = _rows[size_t(row)].holdMs;
    // A hold time of 0 marks a row that cannot be dragged. Without a clock no row can be, while
    // taps still work.
    if (hold > 0 && _clock) {
        _hold.start(std::chrono::milliseconds(hold));
    }
}

// Stops the timer but keeps the pressed row, so a release on the same row still counts as a tap.
// With a drag distance of 10, a move of 6 across and 5 down (11 in all) is enough to stop it.
void NotesRowList::mouseMoveEvent(QMouseEvent* event)
{
    // Moving away before the hold time is a scroll or a slip, never a drag.
    if (_pressRow >= 0
        && (event->position().toPoint() - _pressPosition).manhattanLength() > QApplication::startDragDistance()) {
        _hold.stop();
    }
}

void NotesRowList::mouseReleaseEvent(QMouseEvent* event)
{
    _hold.stop();
    const int row = _pressRow;
    // Cleared before any signal, so a slot that rebuilds the list leaves no stale press behind.
    // After a drag it is already -1, and the release does nothing.
    _pressRow = -1;
    if (row < 0 || event->button() != Qt::LeftButton || rowAt(event->position().toPoint()) != row) {
        return;
    }
    // Buttons come before the tap, so pressing one doesn't tap its row as well. They also come
    // before the focus check, which lets a header's button work although the header itself cannot
    // be tapped.
    for (const auto& [button, box] : NotesRowPainter::buttons(_rows[size_t(row)], rowRect(row), _phone)) {
        if (box.contains(event->position().toPoint())) {
            emit rowButtonPressed(row, button, event->globalPosition().toPoint());
            return;
        }
    }
    if (_rows[size_t(row)].isFocusable()) {
        setFocusedRow(row);
        emit rowTapped(row);
    }
}

void NotesRowList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is a second tap.
    mousePressEvent(event);
}

void NotesRowList::startRowDrag(int row)
{
    const NotesRow source = _rows[size_t(row)];
    const QPoint grab = _pressPosition - rowRect(row).topLeft();
    // The press has become a drag; a release that follows must not count as a tap.
    _pressRow = -1;
    auto* drag = new QDrag(this);
    // Only top-level folder rows travel as folders; a row of another kind is sent as a note with
    // its id and text.
    if (source.kind == NotesRow::Kind::Folder) {
        drag->setMimeData(folderMimeData(source.folderId));
        const QRect rect = rowRect(row);
        const int width = _phone ? kNotesRowFolderImageWidthPhone : kNotesRowFolderImageWidthDesktop;
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels and painted in logical ones: at a ratio of 2, the
        // desktop width of 220 becomes 440 pixels, so the picture stays sharp.
        QPixmap image(QSize(width, rect.height()) * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.9);
        // A fresh look instead of lookOf, so the picture doesn't carry the row's focus or drop
        // state.
        NotesRowLook look;
        look.phone = _phone;
        NotesRowPainter::paint(painter, QRect(0, 0, width, rect.height()), source, look);
        painter.end();
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(0, 0));
    } else {
        drag->setMimeData(noteMimeData(source.noteId, source.text));
        drag->setPixmap(NotesRowPainter::noteDragImage(source.text, source.encrypted, devicePixelRatioF()));
        // The pointer sits at most 40 pixels into the picture: a grab at 25 stays at 25, one at
        // 120 becomes 40.
        drag->setHotSpot(QPoint(std::min(grab.x(), 40), 16));
    }
    // Set before exec, which returns only when the drag is over; the source row has to look
    // dragged during that time.
    _dragging = true;
    _dragSourceRow = row;
    viewport()->update();
    // Events are handled while exec runs, so the list may be deleted meanwhile. Its members must
    // not be touched after that.
    QPointer<NotesRowList> alive(this);
    drag->exec(Qt::MoveAction);
    if (!alive) {
        return;
    }
    _dragging = false;
    _dragSourceRow = -1;
    viewport()->update();
    // Sent whether or not a target took the drag, and last, when the drag state is already reset.
    emit dragFinished();
}

// Skips rows that cannot take the focus and stops at either end without wrapping. With header,
// folder, gap and note rows and no focus (-1), a step of 1 passes row 0 and lands on row 1; the
// next one passes row 2 and lands on row 3.
void NotesRowList::moveFocus(int step)
{
    int row = _focused;
    for (int i = 0; i < int(_rows.size()); ++i) {
        row += step;
        if (row < 0 || row >= int(_rows.size())) {
            return;
        }
        if (_rows[size_t(row)].isFocusable()) {
            setFocusedRow(row);
            return;
        }
    }
}

void NotesRowList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        // With no focused row, going up from -1 would leave the list at once, so Up then picks the
        // first focusable row.
        moveFocus(_focused < 0 ? 1 : -1);
        break;
    case Qt::Key_Down:
        moveFocus(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (_focused >= 0) {
            // Only reports the wish, true for Right; the expanded flag changes when new rows are
            // set.
            emit expandKeyPressed(_focused, event->key() == Qt::Key_Right);
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_focused >= 0) {
            emit rowTapped(_focused);
        }
        break;
    case Qt::Key_F2:
        if (_focused >= 0) {
            emit renameKeyPressed(_focused);
        }
        break;
    case Qt::Key_Delete:
        if (_focused >= 0) {
            emit deleteKeyPressed(_focused);
        }
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted even if no row had the focus, so they don't pass on to the parent
    // widget.
    event->accept();
}

void NotesRowList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Gives the keys a row to act on when the list is entered for the first time or its focused
    // row has gone.
    if (_focused < 0) {
        moveFocus(1);
    }
    viewport()->update();
}

bool NotesRowList::viewportEvent(QEvent* event)
{
    // The buttons are painted, not widgets: their tooltips are looked up here.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QRect box;
        // Events of the viewport carry positions in its own coordinates, which is what toolTipAt
        // expects.
        const QString text = toolTipAt(help->pos(), &box);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The tip goes once the pointer leaves the button.
            QToolTip::showText(help->globalPos(), text, viewport(), box);
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

// The focused row and its key stay as they are; the repaint just removes the focus look until the
// list gets the focus back.
void NotesRowList::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

} // namespace kestrine
