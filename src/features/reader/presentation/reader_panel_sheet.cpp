/*
 * Draws the raised bottom sheet around one panel and turns drags on the sheet itself into
 * distances. A left press starts a drag, moves then emit `dragged` with the step since the
 * previous move, and the release ends it. The sheet never resizes itself: what a distance does to
 * its height is up to whoever listens.
 */
#include "features/reader/presentation/reader_panel_sheet.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/reader/presentation/reader_style.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

ReaderPanelSheet::ReaderPanelSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panelSheet"));
    auto* column = new QVBoxLayout(this);
    // The rounded corners stay clear of the panel.
    column->setContentsMargins(0, ReaderStyle::kSheetRadius / 2, 0, 0);
    column->setSpacing(0);
    // Raised above the text.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    QColor shade = AppColors::color(ColorScheme::light().shadow);
    shade.setAlpha(64);
    shadow->setColor(shade);
    shadow->setBlurRadius(2 * ReaderStyle::kSheetElevation);
    // The negative offset throws the shadow upwards, onto the text: an elevation of 8 gives 2
    // pixels up, with a blur radius of 16.
    shadow->setOffset(0, -ReaderStyle::kSheetElevation / 4);
    setGraphicsEffect(shadow);
}

void ReaderPanelSheet::setPanel(QWidget* panel)
{
    if (panel == _panel) {
        return;
    }
    // A panel that has since been given another parent has already left this layout, so only one
    // still parented here is taken out.
    if (_panel && _panel->parentWidget() == this) {
        layout()->removeWidget(_panel);
    }
    _panel = panel;
    if (_panel) {
        _panel->setParent(this);
        layout()->addWidget(_panel);
        // Changing the parent hides a widget, so it has to be shown again.
        _panel->show();
    }
}

void ReaderPanelSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = ReaderStyle::kSheetRadius;
    QPainterPath path;
    // Only the top corners are rounded: the lower ones fall below the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, radius), radius, radius);
    painter.setClipRect(rect());
    painter.fillPath(path, AppColors::color(ColorScheme::light().surfaceContainerLow));
}

void ReaderPanelSheet::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragging = true;
    // Measured on the screen, because the sheet's own coordinates shift once its top edge moves. A
    // press at 500 followed by moves to 512 and 507 reports 12 and then -5.
    _lastY = qRound(event->globalPosition().y());
    event->accept();
}

void ReaderPanelSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int y = qRound(event->globalPosition().y());
    const int dy = y - _lastY;
    _lastY = y;
    if (dy != 0) {
        Q_EMIT dragged(dy);
    }
}

void ReaderPanelSheet::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _dragging = false;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrine
