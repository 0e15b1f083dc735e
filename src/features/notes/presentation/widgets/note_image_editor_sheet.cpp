/*
 * Edits the look of one note image through a single working copy, _style. A control hands setStyle
 * a changed copy; setStyle stores it and calls refresh, which brings preview, chips, sliders and
 * crop row into line with slider signals blocked, so the loop ends there. Meanwhile readImage
 * fetches the picture, then its bytes, then its pixel size, and openCropper needs the last two.
 * Both coroutines can outlast the sheet, so they check a QPointer after a wait before touching
 * members. The edited style goes out when the done button is clicked.
 */
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/providers/providers.h"
#include "features/notes/data/note_image_loader.h"
#include "features/notes/domain/note_image_geometry.h"
#include "features/notes/domain/note_image_source.h"
#include "features/notes/presentation/widgets/note_image_content_widget.h"
#include "features/notes/presentation/widgets/note_image_cropper_sheet.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/overlay_host.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

namespace style = note_preview_style;

const QString kSheetTitle = QStringLiteral("图片样式");
const QString kShapeCaption = QStringLiteral("形状");
// The trailing space parts the caption from the number that refresh appends; the width caption
// works the same way.
const QString kRadiusCaption = QStringLiteral("圆角 ");
const QString kWidthCaption = QStringLiteral("宽度 ");
const QString kCropCaption = QStringLiteral("裁剪");
const QString kCropStart = QStringLiteral("调整裁剪");
const QString kCropAgain = QStringLiteral("重新裁剪");
const QString kCropRemove = QStringLiteral("移除裁剪");
const QString kCropUnavailable = QStringLiteral("网络图片暂不支持裁剪");
const QString kReset = QStringLiteral("重置");
const QString kCancel = QStringLiteral("取消");
const QString kDone = QStringLiteral("完成");

// Diamond leaves the switch and shares the final return, so a value outside the enum still gets an
// icon.
char16_t noteImageShapeIcon(NoteImageShape shape)
{
    switch (shape) {
    case NoteImageShape::Rectangle:
        return style::kIconRectangle;
    case NoteImageShape::Rounded:
        return style::kIconRounded;
    case NoteImageShape::Capsule:
        return style::kIconCapsule;
    case NoteImageShape::Circle:
        return style::kIconCircle;
    case NoteImageShape::Diamond:
        break;
    }
    return style::kIconDiamond;
}

QLabel* noteSheetCaption(const QString& text, QWidget* parent)
{
    return textLabel(text, AppTypography::Role::LabelLarge, AppColors::color(style::kImageMuted), parent);
}

// Passing 0 as icon gives a button with text alone.
QPushButton* noteSheetButton(const QString& text, ButtonVariant variant, char16_t icon, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    setButtonVariant(button, variant);
    if (icon != 0) {
        button->setIcon(MaterialIcons::icon({ icon }, AppColors::color(ColorScheme::light().primary)));
    }
    return button;
}

} // namespace

// The order matters: refresh dereferences the controls, so it runs once they exist. By then the
// sliders are connected, which is why refresh has to block their signals.
NoteImageEditorSheet::NoteImageEditorSheet(ProviderContainer* container, AccountGuard learner, QString noteId,
    QString source, const QString& alt, NoteImageStyle imageStyle, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _learner(std::move(learner))
    , _noteId(std::move(noteId))
    , _source(std::move(source))
    , _style(imageStyle)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(textLabel(
        kSheetTitle, AppTypography::Role::TitleMedium, AppColors::color(ColorScheme::light().onSurface), this));
    if (!alt.isEmpty()) {
        auto* subtitle = new ElidedLabel(1, this);
        subtitle->setText(alt);
        subtitle->setColor(AppColors::color(style::kImageMuted));
        layout->addWidget(subtitle);
    }

    auto* previewBox = new QWidget(this);
    previewBox->setObjectName(QStringLiteral("noteImagePreviewBox"));
    // The id selector keeps background and corners on this box and off its children.
    // QColor::name() yields #rrggbb, so an alpha value in the color is not carried over.
    previewBox->setStyleSheet(QStringLiteral("#noteImagePreviewBox { background: %1; border-radius: 12px; }")
                                  .arg(AppColors::color(style::kImageCardGround).name()));
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(12, 12, 12, 12);
    _preview = new NoteImageContentWidget(previewBox);
    // The two 12 pixel margins come off the 240, so box and preview together stay within 240.
    _preview->setMaximumContentHeight(240 - 24);
    previewLayout->addWidget(_preview);
    layout->addWidget(previewBox);

    layout->addWidget(noteSheetCaption(kShapeCaption, this));
    auto* shapeRow = new QWidget(this);
    auto* shapeLayout = new FlowLayout(shapeRow, 8, 8);
    shapeLayout->setContentsMargins(0, 0, 0, 0);
    _shapes = new QButtonGroup(this);
    _shapes->setExclusive(true);
    for (NoteImageShape shape : noteImageShapes()) {
        QPushButton* chip
            = noteSheetButton(noteImageShapeLabel(shape), ButtonVariant::Outlined, noteImageShapeIcon(shape), shapeRow);
        chip->setCheckable(true);
        // The enum value doubles as the button id: the click handler casts it back to a shape, and
        // refresh and shapeButton find the chip by it.
        _shapes->addButton(chip, int(shape));
        shapeLayout->addWidget(chip);
    }
    layout->addWidget(shapeRow);
    connect(_shapes, &QButtonGroup::idClicked, this,
        [this](int id) { setStyle(_style.copyWith({ .shape = NoteImageShape(id) })); });

    _radiusCaption = noteSheetCaption(QString(), this);
    _radius = new QSlider(Qt::Horizontal, this);
    // Steps of 2: position 8 stands for a radius of 16, position 32 for 64. refresh halves the
    // radius to get back, so both must change together.
    _radius->setRange(0, 32);
    layout->addWidget(_radiusCaption);
    layout->addWidget(_radius);
    connect(_radius, &QSlider::valueChanged, this,
        [this](int value) { setStyle(_style.copyWith({ .radius = value * 2.0 })); });

    _widthCaption = noteSheetCaption(QString(), this);
    _width = new QSlider(Qt::Horizontal, this);
    // Steps of 5 percent starting at 30: position 0 is 0.3, position 6 is 0.6 and position 14 the
    // full width, 1.0. refresh holds the inverse formula.
    _width->setRange(0, 14);
    layout->addWidget(_widthCaption);
    layout->addWidget(_width);
    connect(_width, &QSlider::valueChanged, this,
        [this](int value) { setStyle(_style.copyWith({ .widthFactor = 0.3 + value * 0.05 })); });

    layout->addWidget(noteSheetCaption(kCropCaption, this));
    auto* cropRow = new QHBoxLayout();
    cropRow->setSpacing(8);
    _crop = noteSheetButton(kCropStart, ButtonVariant::Outlined, style::kIconCrop, this);
    _removeCrop = noteSheetButton(kCropRemove, ButtonVariant::Text, 0, this);
    _cropHint = noteSheetCaption(kCropUnavailable, this);
    cropRow->addWidget(_crop);
    cropRow->addWidget(_removeCrop);
    cropRow->addWidget(_cropHint);
    cropRow->addStretch();
    layout->addLayout(cropRow);
    // The returned task is dropped here; a QCoro task starts at once and its coroutine runs on
    // without it.
    connect(_crop, &QAbstractButton::clicked, this, [this] { openCropper(); });
    connect(_removeCrop, &QAbstractButton::clicked, this, [this] { setStyle(_style.copyWith({ .clearCrop = true })); });

    auto* actions = new QHBoxLayout();
    _reset = noteSheetButton(kReset, ButtonVariant::Text, style::kIconReset, this);
    _cancel = noteSheetButton(kCancel, ButtonVariant::Text, 0, this);
    _done = noteSheetButton(kDone, ButtonVariant::Filled, 0, this);
    actions->addWidget(_reset);
    actions->addStretch();
    actions->addWidget(_cancel);
    actions->addWidget(_done);
    layout->addLayout(actions);
    // Replaces the whole style, crop included, but leaves the sheet open, so the cancel button can
    // still discard the reset.
    connect(_reset, &QAbstractButton::clicked, this, [this] { setStyle(kDefaultNoteImageStyle); });
    connect(_cancel, &QAbstractButton::clicked, this, [this] {
        emit finished(std::nullopt);
        OverlayHost::close(this);
    });
    // The style goes out twice: to listeners of finished, and as the overlay's result, for which
    // showNoteImageEditorSheet waits. The std::any holds a NoteImageStyle, the same type that
    // showBottomSheetFor is given there.
    connect(_done, &QAbstractButton::clicked, this, [this] {
        emit finished(_style);
        OverlayHost::close(this, std::any(_style));
    });

    refresh();
    // Started from the event loop: when every read finishes at once, `bytesRead` would otherwise be
    // emitted inside the constructor, before anyone could listen for it.
    QMetaObject::invokeMethod(
        this, [this] { readImage(); }, Qt::QueuedConnection);
}

// Null when noteImageShapes() supplied no chip for the shape.
QAbstractButton* NoteImageEditorSheet::shapeButton(NoteImageShape shape) const
{
    return _shapes->button(int(shape));
}

void NoteImageEditorSheet::setStyle(const NoteImageStyle& imageStyle)
{
    _style = imageStyle;
    refresh();
}

// Derives the state of the controls from _style and _bytes and changes neither, so it has to run
// again after one of them changes.
void NoteImageEditorSheet::refresh()
{
    _preview->setStyle(_style);
    if (QAbstractButton* chip = _shapes->button(int(_style.shape))) {
        const QSignalBlocker blocking(_shapes);
        chip->setChecked(true);
    }
    // Other shapes hide the radius row, but _style.radius is left as it is.
    const bool rounded = _style.shape == NoteImageShape::Rounded;
    const double radius = clampNoteImageNumber(_style.radius, NoteImageStyle::kMinRadius, NoteImageStyle::kMaxRadius);
    _radiusCaption->setVisible(rounded);
    _radius->setVisible(rounded);
    _radiusCaption->setText(kRadiusCaption + QString::number(std::lround(radius)));
    {
        // The slider is coarser than the stored value. A radius of 13 gives lround(6.5) = 7, which
        // stands for 14; unblocked, that move would write 14 back into _style just by showing it.
        const QSignalBlocker blocking(_radius);
        _radius->setValue(int(std::lround(radius / 2)));
    }
    const int percent = noteImageWidthPercent(_style.widthFactor);
    _widthCaption->setText(kWidthCaption + QString::number(percent) + QLatin1Char('%'));
    {
        // The same holds for the width: a factor of 0.62 lands on position 6 (6.4 rounded), and an
        // unblocked signal would turn it into 0.6.
        const QSignalBlocker blocking(_width);
        const double factor = clampNoteImageNumber(_style.widthFactor, 0.3, 1.0);
        _width->setValue(int(std::lround((factor - 0.3) / 0.05)));
    }
    _crop->setText(_style.crop ? kCropAgain : kCropStart);
    _crop->setEnabled(_bytes.has_value());
    _removeCrop->setVisible(_style.crop.has_value());
    _cropHint->setVisible(!_bytes.has_value());
}

// Shows the picture before asking for the bytes, so the preview does not wait for them. bytesRead
// comes last, after refresh, and also when no bytes were found; if the sheet is destroyed during a
// wait, it is not emitted.
QCoro::Task<> NoteImageEditorSheet::readImage()
{
    QPointer<NoteImageEditorSheet> self = this;
    QPointer<ProviderContainer> container = _container;
    auto loading = NoteImageLoader::load(container, _learner, _noteId, _source);
    NoteImageResult shown = co_await std::move(loading);
    if (!self) {
        co_return;
    }
    // cropPixels stays empty for now: the size a crop is measured against is known only after the
    // bytes are decoded.
    NoteImagePicture picture { shown.image, shown.message, std::nullopt, noteImageSourceLooksWeb(_source) };
    _preview->setPicture(picture);
    auto reading = NoteImageLoader::readBytes(container, _learner, _noteId, _source);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    _bytes = bytes;
    if (bytes) {
        // The worker gets its own QByteArray, which shares the data cheaply, and so does not touch
        // the sheet from another thread.
        auto decoding = runOnWorker([data = *bytes]() { return NoteImageLoader::decodeSizeOf(data); });
        std::optional<QSize> pixels = co_await std::move(decoding);
        if (!self) {
            co_return;
        }
        _pixels = pixels;
        picture.cropPixels = pixels;
        _preview->setPicture(picture);
    }
    refresh();
    emit bytesRead();
}

QCoro::Task<> NoteImageEditorSheet::openCropper()
{
    // A style change while the size is still being decoded already enables the button, so bytes
    // alone are not enough here. _cropperOpen stops a second click from stacking another cropper
    // on the first.
    if (!_bytes || !_pixels || _cropperOpen) {
        co_return;
    }
    QPointer<NoteImageEditorSheet> self = this;
    _cropperOpen = true;
    auto cropping = showNoteImageCropperSheet(this, *_bytes, *_pixels, _style.crop);
    const std::optional<NoteImageCrop> crop = co_await std::move(cropping);
    if (!self) {
        co_return;
    }
    _cropperOpen = false;
    // No answer keeps the present crop. The new one is merged into _style as it is now, not as it
    // was when the cropper opened.
    if (crop) {
        setStyle(_style.copyWith({ .crop = *crop }));
    }
}

// Arguments come by value because the coroutine frame must keep its own copies. Without a host the
// result is empty and no sheet is created.
QCoro::Task<std::optional<NoteImageStyle>> showNoteImageEditorSheet(QWidget* context, QString alt, QString noteId,
    NoteImageStyle style, ProviderContainer* container, AccountGuard learner, QString source)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        co_return std::nullopt;
    }
    auto* sheet
        = new NoteImageEditorSheet(container, std::move(learner), std::move(noteId), std::move(source), alt, style);
    auto showing = host->showBottomSheetFor<NoteImageStyle>(sheet);
    co_return co_await std::move(showing);
}

} // namespace kestrine
