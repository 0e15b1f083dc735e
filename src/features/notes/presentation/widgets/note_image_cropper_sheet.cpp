/*
 * Lets the learner pan and zoom a picture behind a fixed frame and hands back the part inside the
 * frame as a crop. The show function opens the sheet on the overlay host and awaits its result;
 * the sheet's chips set the frame's aspect, and its done button asks the frame for the crop.
 * Drawing, panning, zooming and cropping work from the same frame rectangle and transform, so the
 * crop matches what is seen. The start crop has to be set before the frame is shown, because it is
 * turned into a transform only once.
 */
#include "features/notes/presentation/widgets/note_image_cropper_sheet.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/overlay_host.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <iterator>

namespace kestrine {

namespace {

const QString kCropperTitle = QStringLiteral("裁剪");
const QString kCropperHint = QStringLiteral("双指缩放、单指拖动，取景框内即为保留区域");
const QString kCropperCancel = QStringLiteral("取消");
const QString kCropperDone = QStringLiteral("完成");

struct NoteCropperAspectChoice {
    const char16_t* label;
    double value; // 0: the image's own
};

// The position in this table is also the button id, by which chooseAspect and refreshChips look up
// the value.
const NoteCropperAspectChoice kNoteCropperAspects[] = {
    { u"原图", 0 },
    { u"1:1", 1.0 },
    { u"4:3", 4.0 / 3.0 },
    { u"3:4", 3.0 / 4.0 },
    { u"16:9", 16.0 / 9.0 },
};

// The frame inside the widget: as wide as the widget unless its height does not allow it, centred
// across, at the top. The layout sizes the widget from the window (heightForWidth), so the frame
// follows the widget's own geometry whatever the window does later.
QRectF noteCropperFrameRect(const QWidget& widget, double aspect)
{
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(aspect > 0)) {
        return {};
    }
    double width = widget.width();
    double height = width / aspect;
    // A 400 by 300 widget with aspect 1 would need a height of 400, so the frame becomes 300 by
    // 300 and starts at x = 50.
    if (height > widget.height()) {
        height = widget.height();
        width = height * aspect;
    }
    return QRectF(QPointF((widget.width() - width) / 2, 0), QSizeF(width, height));
}

} // namespace

// The pixel size comes separately from the image, and the aspect, fit and crop are computed from
// it. The image itself is only stretched into the fitted rectangle, so its own resolution does not
// affect the crop.
NoteCropperFrame::NoteCropperFrame(QImage image, QSize pixels, QWidget* parent)
    : QWidget(parent)
    , _image(std::move(image))
    , _pixels(pixels)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double NoteCropperFrame::effectiveAspect() const
{
    if (_aspect) {
        return *_aspect;
    }
    // Without a chosen aspect the picture's own is used, 4000 by 3000 giving 1.33. A height of
    // zero falls back to a square instead of dividing by zero.
    return _pixels.height() > 0 ? double(_pixels.width()) / _pixels.height() : 1.0;
}

// Pan and zoom start over, since they belonged to a frame of another shape. The new frame width is
// recorded at once because resizeEvent scales the translation from it.
void NoteCropperFrame::setAspect(std::optional<double> aspect)
{
    _aspect = aspect;
    _transform = {};
    _frameWidth = noteCropperFrameRect(*this, effectiveAspect()).width();
    updateGeometry();
    update();
}

void NoteCropperFrame::setTransform(const NoteCropperTransform& transform)
{
    _transform = transform;
    update();
}

// Only stores the crop and takes the aspect from it. The matching transform needs the frame's real
// size, so it waits for the first resize or show event that has one.
void NoteCropperFrame::setStartCrop(std::optional<NoteImageCrop> crop)
{
    _startCrop = crop;
    _aspect = noteCropperStartAspect(QSizeF(_pixels), crop);
    updateGeometry();
}

NoteImageCrop NoteCropperFrame::computeCrop() const
{
    return noteCropperComputeCrop(noteCropperFrameRect(*this, effectiveAspect()).size(), QSizeF(_pixels), _transform);
}

int NoteCropperFrame::heightForWidth(int width) const
{
    const QWidget* window = this->window();
    // The window's height limits the frame. When the frame is its own window, twice the width
    // stands in for it, so the height does not depend on itself.
    const double windowHeight = window && window != this ? window->height() : 2.0 * width;
    return int(std::ceil(noteCropperFrameSize(width, windowHeight, effectiveAspect()).height()));
}

QSize NoteCropperFrame::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

void NoteCropperFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRectF frame = noteCropperFrameRect(*this, effectiveAspect());
    // The start transform waits until the widget is visible with a usable size, and the flag keeps
    // later resizes from undoing the learner's pan and zoom.
    if (!_startApplied && isVisible() && !frame.isEmpty()) {
        _startApplied = true;
        _transform = noteCropperStartTransform(frame.size(), QSizeF(_pixels), _startCrop);
    } else if (_startApplied && _frameWidth > 0 && !frame.isEmpty()) {
        // The same view at another size.
        _transform.translation *= frame.width() / _frameWidth;
    }
    _frameWidth = frame.width();
}

// Covers a frame that got its size while still hidden, where no further resize need follow.
// Whichever event comes first with a usable frame applies the start crop.
void NoteCropperFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QRectF frame = noteCropperFrameRect(*this, effectiveAspect());
    if (!_startApplied && !frame.isEmpty()) {
        _startApplied = true;
        _transform = noteCropperStartTransform(frame.size(), QSizeF(_pixels), _startCrop);
        _frameWidth = frame.width();
    }
}

void NoteCropperFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = noteCropperFrameRect(*this, effectiveAspect());
    painter.fillRect(frame, Qt::black);
    painter.save();
    // The clip is set before the transform, so it stays on the frame while the picture moves.
    painter.setClipRect(frame);
    painter.translate(frame.topLeft() + _transform.translation);
    // Scaling after translating keeps the translation unscaled: with translation 10 and scale 2, a
    // point at 30 lands 70 from the frame's edge.
    painter.scale(_transform.scale, _transform.scale);
    const NoteCropperFit fit = noteCropperFit(frame.size(), QSizeF(_pixels));
    painter.drawImage(QRectF(fit.ox, fit.oy, fit.w, fit.h), _image);
    // Drops the clip and the transform, so that the grid and the border are drawn in widget
    // coordinates.
    painter.restore();
    QColor grid(Qt::white);
    grid.setAlphaF(0.35);
    painter.setPen(QPen(grid, 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = frame.left() + frame.width() * i / 3;
        const double y = frame.top() + frame.height() * i / 3;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // Moved in by 1 because the pen is 2 wide and centred on the line; otherwise half of it would
    // fall outside the frame.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
}

void NoteCropperFrame::mousePressEvent(QMouseEvent* event)
{
    _lastPoint = event->position();
}

void NoteCropperFrame::mouseMoveEvent(QMouseEvent* event)
{
    const QRectF frame = noteCropperFrameRect(*this, effectiveAspect());
    _transform = noteCropperPan(_transform, event->position() - _lastPoint, frame.size());
    // Each move passes on only the distance since the last one, so the point has to advance every
    // time or the picture would run ahead of the pointer.
    _lastPoint = event->position();
    update();
}

void NoteCropperFrame::wheelEvent(QWheelEvent* event)
{
    const QRectF frame = noteCropperFrameRect(*this, effectiveAspect());
    const double factor = event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
    // The pointer is given relative to the frame's corner, the origin the transform is drawn from.
    _transform = noteCropperZoom(_transform, factor, event->position() - frame.topLeft(), frame.size());
    update();
}

NoteImageCropperSheet::NoteImageCropperSheet(
    const QByteArray& bytes, QSize pixels, std::optional<NoteImageCrop> crop, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(textLabel(
        kCropperTitle, AppTypography::Role::TitleMedium, AppColors::color(ColorScheme::light().onSurface), this));
    layout->addWidget(textLabel(
        kCropperHint, AppTypography::Role::BodySmall, AppColors::color(note_preview_style::kImageMuted), this));
    _frame = new NoteCropperFrame(decodeImageWithin(bytes), pixels, this);
    _frame->setStartCrop(crop);
    layout->addWidget(_frame);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    _aspects = new QButtonGroup(this);
    // refreshChips sets the checked states instead of the group, so that no chip need be checked
    // and a second click on the current one does not leave it unchecked.
    _aspects->setExclusive(false);
    for (int i = 0; i < int(std::size(kNoteCropperAspects)); ++i) {
        auto* chip = new QPushButton(QString::fromUtf16(kNoteCropperAspects[i].label), this);
        setButtonVariant(chip, ButtonVariant::Outlined);
        chip->setCheckable(true);
        _aspects->addButton(chip, i);
        chips->addWidget(chip);
    }
    chips->addStretch();
    layout->addLayout(chips);
    // The signal comes from clicks only, so setChecked in refreshChips does not lead back into
    // chooseAspect.
    connect(_aspects, &QButtonGroup::idClicked, this, &NoteImageCropperSheet::chooseAspect);

    auto* actions = new QHBoxLayout();
    auto* cancel = new QPushButton(kCropperCancel, this);
    setButtonVariant(cancel, ButtonVariant::Text);
    auto* done = new QPushButton(kCropperDone, this);
    setButtonVariant(done, ButtonVariant::Filled);
    _done = done;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(done);
    layout->addLayout(actions);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        emit finished(std::nullopt);
        OverlayHost::close(this);
    });
    connect(done, &QAbstractButton::clicked, this, [this] {
        const NoteImageCrop result = _frame->computeCrop();
        emit finished(result);
        // The value inside has to be a NoteImageCrop, the type the show function asks the host
        // for.
        OverlayHost::close(this, std::any(result));
    });
    refreshChips();
}

QAbstractButton* NoteImageCropperSheet::aspectButton(int index) const
{
    return _aspects->button(index);
}

void NoteImageCropperSheet::chooseAspect(int index)
{
    const double value = kNoteCropperAspects[index].value;
    _frame->setAspect(value > 0 ? std::optional<double>(value) : std::nullopt);
    refreshChips();
}

void NoteImageCropperSheet::refreshChips()
{
    const std::optional<double> aspect = _frame->aspect();
    for (int i = 0; i < int(std::size(kNoteCropperAspects)); ++i) {
        const double value = kNoteCropperAspects[i].value;
        // Exact comparison works because chooseAspect passes on the table's own value. A start
        // crop whose aspect equals no entry leaves all chips unchecked.
        _aspects->button(i)->setChecked(value > 0 ? aspect == value : !aspect.has_value());
    }
}

// The bytes are taken by value, as befits a coroutine, and context is used only before the wait.
// Without an overlay host the result is nullopt and no sheet is created.
QCoro::Task<std::optional<NoteImageCrop>> showNoteImageCropperSheet(
    QWidget* context, QByteArray bytes, QSize pixels, std::optional<NoteImageCrop> crop)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        co_return std::nullopt;
    }
    auto* sheet = new NoteImageCropperSheet(bytes, pixels, crop);
    auto showing = host->showBottomSheetFor<NoteImageCrop>(sheet);
    co_return co_await std::move(showing);
}

} // namespace kestrine
