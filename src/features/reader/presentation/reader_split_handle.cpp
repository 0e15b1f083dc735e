/*
 * Paints a narrow strip with a grip in its middle and turns left-button drags on it into
 * horizontal distances. The press records where the pointer is, moves emit `dragged` with the step
 * since the last one, and the release emits `dragFinished`. The strip does not move itself; that
 * is left to whoever listens to the signals.
 */
#include "features/reader/presentation/reader_split_handle.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/reader/presentation/reader_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrine {

const QString ReaderSplitHandle::kAccessibleName = QStringLiteral("拖动调整阅读面板宽度");

namespace {
constexpr char16_t kDragIndicatorIcon = 0xe945;
}

ReaderSplitHandle::ReaderSplitHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitHandle"));
    setAccessibleName(kAccessibleName);
    setFixedWidth(ReaderStyle::kHandleWidth);
    setCursor(Qt::SplitHCursor);
}

void ReaderSplitHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int size = ReaderStyle::kHandleGripSize;
    const QPixmap grip = MaterialIcons::icon(
        { kDragIndicatorIcon, IconStyle::Filled }, AppColors::color(ColorScheme::light().onSurfaceVariant))
                             .pixmap(size, size);
    painter.drawPixmap((width() - size) / 2, (height() - size) / 2, grip);
}

void ReaderSplitHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragging = true;
    // Screen coordinates, since the strip travels with the split and its local ones would travel
    // along.
    _lastX = qRound(event->globalPosition().x());
    event->accept();
}

void ReaderSplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int x = qRound(event->globalPosition().x());
    const int dx = x - _lastX;
    _lastX = x;
    if (dx != 0) {
        Q_EMIT dragged(dx);
    }
}

void ReaderSplitHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a running drag going, and a release without a drag emits no
    // `dragFinished`.
    if (!_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _dragging = false;
    Q_EMIT dragFinished();
}

} // namespace kestrine
