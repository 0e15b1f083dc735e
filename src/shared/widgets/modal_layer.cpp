/*
 * Covers its area with a barrier colour and shows the content on a rounded surface, centred as a
 * dialog or resting on the bottom edge as a sheet. The surface is in no layout of the layer, so
 * placeSurface sets its geometry by hand on each resize. A press outside the surface or the Escape
 * key ends a dismissible layer through finish without a value. The result is completed once by
 * finish, or by the destructor if that comes first.
 */
#include "shared/widgets/modal_layer.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The rounded ground of a dialog (all corners) or a sheet (top corners only).
class SurfacePanel final : public QWidget {
public:
    SurfacePanel(QColor color, int radius, bool topCornersOnly, QWidget* parent)
        : QWidget(parent)
        , _color(color)
        , _radius(radius)
        , _topCornersOnly(topCornersOnly)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        QRectF area = rect();
        if (_topCornersOnly) {
            area.adjust(0, 0, 0, _radius); // the lower corners fall below the edge
        }
        path.addRoundedRect(area, _radius, _radius);
        // Clips away the part of the path that was stretched below the panel: at height 200 and
        // radius 16 it reaches down to 216.
        painter.setClipRect(rect());
        painter.fillPath(path, _color);
    }

private:
    QColor _color;
    int _radius;
    bool _topCornersOnly;
};

} // namespace

ModalLayer::ModalLayer(Kind kind, QWidget* content, bool dismissible, QWidget* parent, std::optional<int> cornerRadius)
    : QWidget(parent)
    , _kind(kind)
    , _dismissible(dismissible)
    , _content(content)
{
    const ColorScheme& scheme = ColorScheme::light();
    if (kind == Kind::Dialog) {
        _surface = new SurfacePanel(
            AppColors::color(scheme.surfaceContainerHigh), cornerRadius.value_or(AppRadii::kDialog), false, this);
    } else {
        _surface = new SurfacePanel(
            AppColors::color(scheme.surfaceContainerLow), cornerRadius.value_or(AppRadii::kBottomSheet), true, this);
    }
    auto* layout = new QVBoxLayout(_surface);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the content to this layout makes it a child of the surface, so it is destroyed along
    // with the layer.
    layout->addWidget(content);
    // The layer must be able to take focus itself, as focusFirst falls back on it.
    setFocusPolicy(Qt::StrongFocus);
}

ModalLayer::~ModalLayer()
{
    _result->complete();
}

// Walks up the parents, starting with the widget itself, and returns the nearest layer; a null
// widget gives null.
ModalLayer* ModalLayer::containing(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* layer = qobject_cast<ModalLayer*>(const_cast<QWidget*>(w))) {
            return layer;
        }
    }
    return nullptr;
}

void ModalLayer::finish(std::optional<std::any> value)
{
    // The first call decides: later ones neither change the result nor emit the signal again.
    if (_result->isCompleted()) {
        return;
    }
    // The result is completed before the signal goes out, so slots of finished already find it
    // completed.
    _result->complete(std::move(value));
    Q_EMIT finished();
}

void ModalLayer::placeSurface()
{
    const QSize available = size();
    const QSize hint = _surface->sizeHint().expandedTo(_surface->minimumSizeHint());
    if (_kind == Kind::Dialog) {
        // Dialogs keep 40 pixels to the sides and 24 above and below.
        const int maxWidth = qMax(0, qMin(AppDimensions::kDialogMaxWidth, available.width() - 80));
        // The upper limit is applied last and wins over the minimum width: in a window 300 wide
        // the dialog gets at most 220.
        const int width = qMin(qMax(hint.width(), AppDimensions::kDialogMinWidth), maxWidth);
        int height = _surface->hasHeightForWidth() ? _surface->heightForWidth(width) : hint.height();
        height = qMin(height, qMax(0, available.height() - 48));
        _surface->setGeometry((available.width() - width) / 2, (available.height() - height) / 2, width, height);
    } else {
        const int width = qMin(available.width(), AppDimensions::kBottomSheetMaxWidth);
        int height = _surface->hasHeightForWidth() ? _surface->heightForWidth(width) : hint.height();
        // A sheet takes at most nine sixteenths of the height.
        height = qMin(height, available.height() * 9 / 16);
        _surface->setGeometry((available.width() - width) / 2, available.height() - height, width, height);
    }
}

void ModalLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(AppColors::kBarrier));
}

void ModalLayer::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from reaching the widgets behind the layer. Presses that the
    // surface's children ignore arrive here as well, which is why the position is tested before
    // dismissing.
    event->accept();
    if (_dismissible && !_surface->geometry().contains(event->position().toPoint())) {
        finish(std::nullopt);
    }
}

void ModalLayer::focusFirst()
{
    if (_content) {
        if (_content->focusPolicy() & Qt::TabFocus) {
            _content->setFocus(Qt::PopupFocusReason);
            return;
        }
        for (QWidget* child : _content->findChildren<QWidget*>()) {
            // Visibility is asked relative to the content, so a child qualifies even while the
            // layer itself is not yet on screen.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(_content)) {
                child->setFocus(Qt::PopupFocusReason);
                return;
            }
        }
    }
    // With nothing to focus inside, the layer takes the focus, so Escape still reaches
    // keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void ModalLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed even when the layer cannot be dismissed, so no parent widget acts on
        // it.
        event->accept();
        if (_dismissible) {
            finish(std::nullopt);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSurface();
}

} // namespace kestrine
