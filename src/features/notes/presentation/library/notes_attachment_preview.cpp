/*
 * Builds the widgets that show an attachment whose bytes have already been read; nothing here
 * touches the disk or the network. The picture and the text are overlay contents and close
 * themselves through OverlayHost, while the PDF page only emits closeRequested and leaves it to
 * whoever pushed it to pop it. The picture is fitted again on each resize and show, and an event
 * filter on the view's viewport turns the wheel into zoom steps measured against that fitted
 * scale.
 */
#include "features/notes/presentation/library/notes_attachment_preview.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "shared/pdf/pdf_viewer.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPreviewCloseLabel = QStringLiteral("关闭");
constexpr int kPreviewTextHeight = 400;
constexpr double kPreviewZoomStep = 1.15;
constexpr double kPreviewMaxZoom = 8.0;

// Leaves `clicked` unconnected, because the picture closes an overlay and the PDF page emits a
// signal.
QToolButton* previewCloseButton(QWidget* parent)
{
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(kPreviewCloseLabel);
    close->setIcon(MaterialIcons::icon({ icons::kClose }, AppColors::color(rightpanel::kViewerClose)));
    close->setIconSize(QSize(24, 24));
    return close;
}

QLabel* previewLightLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A file name is outside text: with QLabel's automatic format, a name containing tags could be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(rightpanel::kViewerCaption)));
    return label;
}

} // namespace

QString notesAttachmentText(const QByteArray& bytes)
{
    // Qt's UTF-8 decoder puts U+FFFD in place of each malformed sequence.
    return QString::fromUtf8(bytes);
}

// ---- picture -----------------------------------------------------------------------------------

NotesImagePreview::NotesImagePreview(const QImage& image, const QString& fileName, QSize size, QWidget* parent)
    : QWidget(parent)
{
    // Qt holds back the resize event of a widget that is not shown yet, so resizeEvent, which uses
    // the view and both labels' geometry, runs after the children below exist.
    setFixedSize(size);
    // QGraphicsView does not take ownership of its scene, so the scene is parented to this widget.
    auto* scene = new QGraphicsScene(this);
    // The scene has no rectangle set by hand: it takes the bounds of this one item, which fit()
    // and the zoom limits read back through sceneRect().
    scene->addPixmap(QPixmap::fromImage(image))->setTransformationMode(Qt::SmoothTransformation);
    _view = new QGraphicsView(scene, this);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setStyleSheet(QStringLiteral("background: transparent;"));
    _view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Hidden bars take no room from the viewport, and dragging still moves the view because it
    // works on the bars' values.
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    _view->setRenderHint(QPainter::SmoothPixmapTransform);
    // Wheel events reach the viewport first, so the filter sits there and not on the view.
    _view->viewport()->installEventFilter(this);

    _caption = previewLightLabel(fileName, 12, this);
    _close = previewCloseButton(this);
    connect(_close, &QToolButton::clicked, this, [this] { OverlayHost::close(this); });
}

void NotesImagePreview::paintEvent(QPaintEvent*)
{
    // Within the dialog's rounded surface.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::color(rightpanel::kViewerBackdrop));
    painter.drawRoundedRect(rect(), AppRadii::kDialog, AppRadii::kDialog);
}

void NotesImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _view->setGeometry(rect());
    // The 80 px are 16 on the left, 48 for the button and a gap of 16: at a width of 400 the
    // caption spans 16 to 336 and the button starts at 352. The lower bound of 0 avoids a negative
    // width in a very narrow widget.
    _caption->setGeometry(16, 12, std::max(0, width() - 80), 20);
    _close->setGeometry(width() - 48, 4, 44, 44);
    // The view covers the whole widget, so the button must lie above it to be seen and clicked.
    _close->raise();
    fit();
}

void NotesImagePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // At the first resize the view is still hidden and its viewport may not have its final size;
    // by now the children are shown, so the scale is worked out again.
    fit();
}

// Discards any zoom made so far, so a resize brings the whole picture back.
void NotesImagePreview::fit()
{
    _view->resetTransform();
    _view->fitInView(_view->sceneRect(), Qt::KeepAspectRatio);
}

bool NotesImagePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Only the sign of the delta counts: each wheel event is one step, however far the wheel
        // turned.
        const double factor = wheel->angleDelta().y() > 0 ? kPreviewZoomStep : 1.0 / kPreviewZoomStep;
        // The scale at which the whole picture fits, the smaller of the two ratios. A 2000 x 1000
        // picture in an 800 x 600 viewport gives min(0.4, 0.6) = 0.4, so the upper limit is 8 *
        // 0.4 = 3.2. The 1.0 guards against dividing by the size of an empty scene.
        const double fitted = std::min(double(_view->viewport()->width()) / std::max(1.0, _view->sceneRect().width()),
            double(_view->viewport()->height()) / std::max(1.0, _view->sceneRect().height()));
        // One matrix element is enough for the current scale, since both axes are scaled alike and
        // the view is not rotated.
        const double next = _view->transform().m11() * factor;
        // A step that would leave the range is dropped, not shortened to the limit: from 3.0, the
        // next 3.45 is over 3.2 and the scale stays at 3.0.
        if (next >= fitted * 0.999 && next <= fitted * kPreviewMaxZoom) {
            _view->scale(factor, factor);
        }
        // Consumed even when no step was taken; otherwise the view would scroll on the same event.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- PDF ---------------------------------------------------------------------------------------

NotesPdfPreviewPage::NotesPdfPreviewPage(QByteArray bytes, const QString& fileName, QWidget* parent)
    : QWidget(parent)
{
    // Tells Qt not to clear the ground before painting, which holds only as long as paintEvent
    // fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 4, 0);
    _title = previewLightLabel(fileName, 16, bar);
    // Replaces the style sheet set by the helper instead of adding to it, so the transparent
    // background has to be repeated.
    _title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(rightpanel::kViewerClose)));
    row->addWidget(_title, 1);
    _close = previewCloseButton(bar);
    row->addWidget(_close);
    layout->addWidget(bar);
    connect(_close, &QToolButton::clicked, this, &NotesPdfPreviewPage::closeRequested);

    _viewer = createPdfViewer(bytes, { .fitToWidth = true }, this);
    // Without the viewer's library the page keeps its bar and its empty ground.
    layout->addWidget(_viewer ? _viewer->widget() : new QWidget(this), 1);
}

void NotesPdfPreviewPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(rightpanel::kViewerPageGround));
}

// ---- text --------------------------------------------------------------------------------------

NotesTextPreview::NotesTextPreview(const QString& text, const QString& fileName, int width, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(fileName, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    title->setWordWrap(true);
    layout->addWidget(title);
    _text = new QPlainTextEdit(this);
    breakLongRunsAnywhere(_text);
    _text->setReadOnly(true);
    // Has to follow setReadOnly, which sets these flags itself.
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _text->setPlainText(text);
    _text->setFixedHeight(kPreviewTextHeight);
    layout->addWidget(_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    _close = new QPushButton(kPreviewCloseLabel, this);
    setButtonVariant(_close, ButtonVariant::Text);
    row->addWidget(_close);
    layout->addLayout(row);
    connect(_close, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
}

} // namespace kestrine
