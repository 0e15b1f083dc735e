/*
 * Lets the user turn a picture and choose the part to keep, then crops it off the GUI thread. The
 * two ranges are fractions of the turned picture, and the sliders, labels and preview are mere
 * views of them: a slider asks for a range, the page accepts or refuses it, and sync() writes the
 * stored state back to the widgets. finish() hands copies of the bytes and the state to
 * cropImage() on a worker, then either pops the page with the result or shows an error. While that
 * runs, the busy flag blocks turns, range changes and a second finish.
 */
#include "features/tablet/presentation/crop_page.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/tablet/presentation/crop_image.h"
#include "features/tablet/presentation/crop_preview.h"
#include "features/tablet/presentation/crop_range_slider.h"
#include "features/tablet/presentation/tablet_style.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

const QString kCropPageTitle = QStringLiteral("裁切与旋转");
const QString kCropPageTurn = QStringLiteral("旋转 90 度");
const QString kCropPageFinish = QStringLiteral("完成裁切");
const QString kCropPageHint = QStringLiteral("拖动滑块调整保留区域；上传前还需明确确认。");
const QString kCropPageHorizontal = QStringLiteral("保留水平 ");
const QString kCropPageVertical = QStringLiteral("保留垂直 ");
const QString kCropPageFailed = QStringLiteral("图片处理失败，请选择清晰的 JPG/PNG 图片");
constexpr int kCropPagePreviewWidth = 2048;

// Rounds each end to a whole percent on its own, so 0.254 to 0.756 reads as 25% to 76%.
QString cropPageRange(const QString& prefix, double start, double end)
{
    return prefix + QString::number(std::lround(start * 100)) + QStringLiteral("%～")
        + QString::number(std::lround(end * 100)) + QLatin1Char('%');
}

// Only the width is limited, so a tall narrow picture keeps its decoded size. A null image has
// width 0, skips the scaling and reaches CropPreview, which then draws a message instead.
QImage cropPagePreviewImage(const QByteArray& bytes)
{
    QImage image = decodeImageWithin(bytes);
    if (image.width() > kCropPagePreviewWidth) {
        image = image.scaledToWidth(kCropPagePreviewWidth, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

CropPage::CropPage(PageContext context, QByteArray bytes, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _bytes(std::move(bytes))
{
    setObjectName(QStringLiteral("cropPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // #cropPage selector keeps the colour from applying to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#cropPage { background: %1; }").arg(AppColors::color(AppColors::kPageBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new PageAppBar(kCropPageTitle, _context.navigator, this);
    _turn = bar->addAction(tablet_style::kRotateRightGlyph, kCropPageTurn);
    _finish = new QPushButton(kCropPageFinish, bar);
    _finish->setFlat(true);
    _finish->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 8px 12px; border: none; }")
                               .arg(AppColors::color(ColorScheme::light().primary).name()));
    bar->addWidget(_finish);
    column->addWidget(bar);
    connect(_turn, &QToolButton::clicked, this, &CropPage::turn);
    // The returned task is dropped: a QCoro task starts at once and keeps running without its Task
    // object.
    connect(_finish, &QPushButton::clicked, this, [this] { finish(); });
    // Must come before sync(), which dereferences the sliders, labels and preview created here,
    // and after the page's own layout is set, since the body is added to it.
    setupBody();
    sync();
}

// The view builder holds its own QByteArray, which shares the data until one side writes, so the
// caller's array may go away before the page is built.
PageViewBuilder CropPage::builder(QByteArray bytes)
{
    return [bytes](const PageContext& context) -> QWidget* { return new CropPage(context, bytes); };
}

void CropPage::setupBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* hint = new QLabel(kCropPageHint, body);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    column->addWidget(hint);
    _preview = new CropPreview(cropPagePreviewImage(_bytes), body);
    // The only stretch factor in the column, so spare height goes to the picture.
    column->addWidget(_preview, 1);
    _horizontalLabel = new QLabel(body);
    column->addWidget(_horizontalLabel);
    _horizontal = new CropRangeSlider(body);
    column->addWidget(_horizontal);
    _verticalLabel = new QLabel(body);
    column->addWidget(_verticalLabel);
    _vertical = new CropRangeSlider(body);
    column->addWidget(_vertical);
    _progress = new LinearProgressBar(
        AppColors::color(ColorScheme::light().primary), tablet_style::color(tablet_style::kSliderTrack), body);
    _progress->setVisible(false);
    column->addWidget(_progress);
    _error = new QLabel(body);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::color(ColorScheme::light().error).name()));
    _error->setVisible(false);
    column->addWidget(_error);
    layout()->addWidget(body);
    connect(_horizontal, &CropRangeSlider::rangeRequested, this, &CropPage::requestHorizontal);
    connect(_vertical, &CropRangeSlider::rangeRequested, this, &CropPage::requestVertical);
}

// The ranges follow the picture as shown, the mask the unturned one. After one clockwise turn the
// shown left half is the unturned bottom half, so a horizontal range of 0 to 0.5 gives a mask from
// 0.5 to 1 vertically.
QRectF CropPage::mask() const
{
    return cropMaskRect(_hStart, _hEnd, _vStart, _vEnd, _turns);
}

// Call after each change to the ranges or turns. It cannot loop, because setRange() does not emit
// rangeRequested.
void CropPage::sync()
{
    _horizontal->setRange(_hStart, _hEnd);
    _vertical->setRange(_vStart, _vEnd);
    _horizontalLabel->setText(cropPageRange(kCropPageHorizontal, _hStart, _hEnd));
    _verticalLabel->setText(cropPageRange(kCropPageVertical, _vStart, _vEnd));
    _preview->setMask(mask(), _turns);
}

// The flag is needed besides the disabled widgets because turn(), finish() and the request methods
// are public and can be called directly.
void CropPage::setBusy(bool busy)
{
    _busy = busy;
    _turn->setEnabled(!busy);
    _finish->setEnabled(!busy);
    _horizontal->setEnabled(!busy);
    _vertical->setEnabled(!busy);
    _progress->setVisible(busy);
}

void CropPage::turn()
{
    if (_busy) {
        return;
    }
    // Not wrapped at 4: the preview and cropImage() both reduce the count modulo 4.
    ++_turns;
    // A quarter turn swaps the axes the ranges are measured on, so the old numbers would select
    // another part of the picture. The selection starts again with the whole picture.
    _hStart = _vStart = 0;
    _hEnd = _vEnd = 1;
    sync();
}

void CropPage::requestHorizontal(double start, double end)
{
    // A request for 0.50 to 0.52 spans 0.02, less than the minimum 0.03, and is refused whole. The
    // handle then stays at the last accepted position, because the stored range has not changed.
    if (_busy || end - start < CropLimits::kMinSpan) {
        sync();
        return;
    }
    _hStart = start;
    _hEnd = end;
    sync();
}

void CropPage::requestVertical(double start, double end)
{
    if (_busy || end - start < CropLimits::kMinSpan) {
        sync();
        return;
    }
    _vStart = start;
    _vEnd = end;
    sync();
}

// The moment of finished() differs: on success it comes before the pop, while isBusy() is still
// true; on failure it comes last, with the error visible and the controls enabled again.
QCoro::Task<> CropPage::finish()
{
    if (_busy) {
        co_return;
    }
    // The page can be deleted while the coroutine is suspended, so members may be touched after
    // the await only once this pointer has been checked.
    QPointer<CropPage> self(this);
    setBusy(true);
    // The order is left, top, right, bottom, so the starts of both ranges come before the ends.
    const CropRect rect { _hStart, _vStart, _hEnd, _vEnd };
    std::optional<QByteArray> result;
    try {
        // The lambda captures copies and not the page, so the worker neither reads the page's
        // members nor depends on its lifetime.
        auto cropping = runOnWorker([bytes = _bytes, rect, turns = _turns] { return cropImage(bytes, rect, turns); });
        result = co_await std::move(cropping);
    } catch (...) {
        // Whatever was thrown, an empty result leads to the same error text below.
        result.reset();
    }
    if (!self) {
        co_return;
    }
    if (result) {
        Q_EMIT finished();
        if (_context.navigator) {
            _context.navigator->pop(std::any(*result));
        }
        // Popping may have destroyed the page, so check again before setBusy().
        if (!self) {
            co_return;
        }
    } else {
        _error->setText(kCropPageFailed);
        _error->setVisible(true);
    }
    setBusy(false);
    if (!result) {
        Q_EMIT finished();
    }
}

} // namespace kestrine
