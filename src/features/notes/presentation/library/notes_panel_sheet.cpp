/*
 * Lays a layer over its parent and shows the content in a sheet at the bottom, whose height is a
 * fraction of the layer. sheetRect derives the sheet from that fraction, and layout, painting and
 * hit tests all use it, so they agree. A press above the sheet closes the layer, while one on the
 * grab strip starts a drag that changes the fraction through dragBy.
 */
#include "features/notes/presentation/library/notes_panel_sheet.h"

#include "features/notes/presentation/library/notes_library_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrine {

namespace {

constexpr int kPanelSheetRadius = 16;
constexpr int kPanelSheetGrabArea = 20;

} // namespace

NotesPanelSheet::NotesPanelSheet(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , _content(content)
{
    setObjectName(QStringLiteral("notesPanelSheet"));
    content->setParent(this);
    // The layer is in no layout, so it follows the parent's size through this filter. `parent`
    // must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // A hidden widget gets its resize event only when shown, so the content is placed here
    // directly.
    place();
    raise();
    show();
}

NotesPanelSheet::~NotesPanelSheet() = default;

QRect NotesPanelSheet::sheetRect() const
{
    // A layer 800 high at 0.6 gives a sheet of 480 with its top at 320.
    const int height = int(this->height() * _fraction);
    return QRect(0, this->height() - height, width(), height);
}

void NotesPanelSheet::place()
{
    const QRect sheet = sheetRect();
    _content->setGeometry(sheet.adjusted(0, kPanelSheetGrabArea, 0, 0));
    update();
}

void NotesPanelSheet::dragBy(double dy)
{
    if (height() <= 0) {
        return;
    }
    // Dragging down shrinks the sheet: 80 px of 800 take 0.6 to 0.5.
    _fraction = std::clamp(_fraction - dy / height(), kMinFraction, kMaxFraction);
    place();
}

void NotesPanelSheet::close()
{
    hide();
    // Deletion is deferred because close also runs inside this widget's own mouse handler.
    deleteLater();
}

bool NotesPanelSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void NotesPanelSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void NotesPanelSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect sheet = sheetRect();
    QPainterPath path;
    // The shape reaches one radius below the sheet and is clipped there, so only the top corners
    // look round.
    path.addRoundedRect(QRectF(sheet.adjusted(0, 0, 0, kPanelSheetRadius)), kPanelSheetRadius, kPanelSheetRadius);
    painter.setClipRect(sheet);
    painter.fillPath(path, AppColors::color(AppColors::kCardBackground));
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::color(notes_library_style::kSheetGrabBar));
    painter.drawRoundedRect(QRectF(sheet.center().x() - 20, sheet.top() + 8, 40, 4), 2, 2);
}

void NotesPanelSheet::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const QRect sheet = sheetRect();
    if (!sheet.contains(position)) {
        close();
        return;
    }
    if (position.y() < sheet.top() + kPanelSheetGrabArea) {
        _dragY = event->position().y();
    }
}

void NotesPanelSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragY) {
        const double y = event->position().y();
        dragBy(y - *_dragY);
        // Storing the last position makes the next move pass on only its own step.
        _dragY = y;
    }
}

void NotesPanelSheet::mouseReleaseEvent(QMouseEvent*)
{
    _dragY.reset();
}

} // namespace kestrine
