// The capture page's widgets and how they follow its state; its steps are in capture_page_steps.cpp.
#include "features/tablet/presentation/capture_page.h"

#include "core/async/keyed_async_lock.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/locations.h"
#include "features/tablet/domain/capture_draft.h"
#include "features/tablet/presentation/pan_zoom_image_view.h"
#include "features/tablet/presentation/tablet_style.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/page_app_bar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

const QString kCaptureTitle = QStringLiteral("拍照与逐页校对");
const QString kCaptureNotice = QStringLiteral("OCR 服务尚未配置：可拍照、裁切、保存草稿并手动转录；不会上传图片。");
const QString kCaptureRetry = QStringLiteral("重试恢复草稿");
const QString kCaptureTitleLabel = QStringLiteral("资料标题");
const QString kCaptureCamera = QStringLiteral("拍照");
const QString kCaptureGallery = QStringLiteral("相册选图");
const QString kCaptureEarlier = QStringLiteral("前移一页");
const QString kCaptureRecrop = QStringLiteral("重新裁切");
const QString kCaptureRemove = QStringLiteral("移除此页");
const QString kCaptureRecognise = QStringLiteral("识别当前页");
const QString kCaptureResume = QStringLiteral("恢复识别任务");
const QString kCaptureNoConfidence = QStringLiteral("未提供置信度，请逐页核对。");
const QString kCaptureConfidence = QStringLiteral("识别置信度 ");
const QString kCaptureCheckClosely = QStringLiteral(" · 建议重点校对");
const QString kCaptureTranscriptLabel = QStringLiteral("校对正文 / 手动转录");
const QString kCaptureRawSection = QStringLiteral("对照原始识别结果");
const QString kCaptureNoRaw = QStringLiteral("尚无 OCR 结果");
const QString kCaptureImport = QStringLiteral("保存资料并分章");
const QString kCaptureHeldWhat = QStringLiteral("拍照资料的标题和转录");
const QString kCaptureMissingMark = QStringLiteral("（图片缺失）");
// Counted in UTF-16 code units, both by the field's limit and by the counter in sync(), so a full
// field reads 200/200. An emoji outside the basic plane takes two.
constexpr int kCaptureTitleMax = 200;
constexpr int kCaptureImageHeight = 280;
// Wider pictures are scaled down to this before display: 3000 x 4000 becomes 1200 x 1600. Narrower
// ones keep their size.
constexpr int kCaptureImageDecodeWidth = 1200;
// The page picture zooms between 0.8 and 2.5 times its fitted size, enough to read small print
// while typing its transcript.
constexpr double kCaptureMinZoom = 0.8;
constexpr double kCaptureMaxZoom = 2.5;

QPushButton* captureButton(const QString& text, QWidget* parent, ButtonVariant variant = ButtonVariant::Outlined)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, variant);
    return button;
}

// Plain text is forced because these labels also show messages and raw recognition results; a
// "<b>" in them must appear as typed, not as formatting.
QLabel* captureLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the widgets first, then the objects that report back to the page, and only then calls
// sync(), which touches widgets made in setupBody().
CapturePage::CapturePage(PageContext context, QString notebookId, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _notebookId(std::move(notebookId))
    , _saveChain(std::make_shared<KeyedAsyncLock>())
{
    setObjectName(QStringLiteral("capturePage"));
    // A plain QWidget subclass paints its style sheet background only with this attribute. The id
    // selector below keeps the colour from spreading to child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#capturePage { background: %1; }").arg(AppColors::color(AppColors::kPageBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(kCaptureTitle, _context.navigator, this);
    // Every way of leaving (the back button, the system back, closing) runs the leave routine,
    // which saves the draft before the page goes; an end nobody answers stores it as well.
    if (_context.navigator) {
        const std::function<bool()> guard = [this] { return allowLeave(); };
        LeaveGuards::of(*_context.navigator).add(this, guard, [this] { return keepWithoutAsking(); });
    }
    column->addWidget(_bar);
    setupBody();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CapturePage::applicationStateChanged);
    if (_context.container) {
        // Assigned before HeldWork is built, because HeldWork is given the watcher. The notebook
        // id in the key keeps the held typing of different notebooks apart.
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
        _held = new HeldWork(_context, this, this, _learner,
            { QStringLiteral("capture:") + _notebookId, kCaptureHeldWhat, locations::notebook(_notebookId).capture() },
            { .held = [this] { return heldTyping(); },
                .restore = [this](const Json& typing) { restoreTyping(typing); } });
    }
    sync();
    // Queued, so restoring starts from the event loop once the constructor has returned. With the
    // page as context object, Qt drops the call if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { restore(); }, Qt::QueuedConnection);
}

CapturePage::~CapturePage()
{
    // A pending typing save is dropped with the page.
    ++_debounceGeneration;
}

// Builds the scrolling column: notice, retry, title, picture sources, message, progress and the
// page section. Texts that depend on state start empty and are filled by sync().
void CapturePage::setupBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("captureBody"));
    // QScrollArea::setWidget() switches on the body's background fill, so the body needs its own
    // transparent rule for the page colour to show through.
    body->setStyleSheet(QStringLiteral("#captureBody { background: transparent; }"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    column->addWidget(captureLabel(kCaptureNotice, body));
    _retry = captureButton(kCaptureRetry, body, ButtonVariant::Text);
    _retry->setFlat(true);
    connect(_retry, &QPushButton::clicked, this, [this] { restore(); });
    column->addWidget(_retry, 0, Qt::AlignLeft);

    column->addWidget(captureLabel(kCaptureTitleLabel, body));
    _title = new QLineEdit(body);
    _title->setMaxLength(kCaptureTitleMax);
    _title->setPlaceholderText(kCaptureTitleLabel);
    _title->setMinimumHeight(40);
    // textEdited reports typing only. Filling the title from code with setText() does not reach
    // titleEdited.
    connect(_title, &QLineEdit::textEdited, this, &CapturePage::titleEdited);
    column->addWidget(_title);
    _titleCounter = captureLabel(QString(), body);
    _titleCounter->setAlignment(Qt::AlignRight);
    column->addWidget(_titleCounter);

    auto* sources = new QHBoxLayout();
    sources->setSpacing(12);
    _camera = captureButton(kCaptureCamera, body);
    _gallery = captureButton(kCaptureGallery, body);
    const QColor iconColour = AppColors::color(ColorScheme::light().primary);
    _camera->setIcon(MaterialIcons::icon(MaterialIcon { tablet_style::kCameraGlyph }, iconColour));
    _gallery->setIcon(MaterialIcons::icon(MaterialIcon { tablet_style::kGalleryGlyph }, iconColour));
    connect(_camera, &QPushButton::clicked, this, [this] { add(ImageSource::camera); });
    connect(_gallery, &QPushButton::clicked, this, [this] { add(ImageSource::gallery); });
    sources->addWidget(_camera);
    sources->addWidget(_gallery);
    sources->addStretch(1);
    column->addLayout(sources);

    _message = captureLabel(QString(), body);
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::color(ColorScheme::light().error).name()));
    column->addWidget(_message);
    _progress = new LinearProgressBar(
        AppColors::color(ColorScheme::light().primary), tablet_style::color(tablet_style::kSliderTrack), body);
    column->addWidget(_progress);
    _pageSection = setupPageSection(body);
    column->addWidget(_pageSection);
    // Takes up the spare height, so the widgets stay at the top when the page section is hidden.
    column->addStretch(1);
    // Set once the body has its layout, as QScrollArea requires; the scroll area then owns the
    // body.
    scroll->setWidget(body);
    layout()->addWidget(scroll);
}

// Groups what needs a current page into one widget, so sync() can hide all of it at once when
// there are no pages.
QWidget* CapturePage::setupPageSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _chips = new QHBoxLayout();
    _chips->setSpacing(8);
    // This stretch stays the last item of the row. sync() and syncPages() rely on it when they
    // treat count() - 1 as the number of chips.
    _chips->addStretch(1);
    column->addLayout(_chips);
    _image = new PanZoomImageView(kCaptureMinZoom, kCaptureMaxZoom, section);
    _image->setFixedHeight(kCaptureImageHeight);
    column->addWidget(_image);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    _earlier = captureButton(kCaptureEarlier, section);
    _recrop = captureButton(kCaptureRecrop, section);
    _remove = captureButton(kCaptureRemove, section);
    _recognise = captureButton(kCaptureRecognise, section, ButtonVariant::Tonal);
    // No transcription service: the learner types every transcript.
    _recognise->setEnabled(false);
    connect(_earlier, &QPushButton::clicked, this, [this] { moveEarlier(); });
    connect(_recrop, &QPushButton::clicked, this, [this] { recrop(); });
    connect(_remove, &QPushButton::clicked, this, [this] { removeCurrent(); });
    for (QPushButton* button : { _earlier, _recrop, _remove, _recognise }) {
        actions->addWidget(button);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    _confidence = captureLabel(QString(), section);
    column->addWidget(_confidence);
    column->addWidget(captureLabel(kCaptureTranscriptLabel, section));
    _transcript = new QPlainTextEdit(section);
    breakLongRunsAnywhere(_transcript);
    // The transcript box grows from 5 to 12 lines of its font, plus 16 pixels: with a line spacing
    // of 20 that is 116 to 256 pixels.
    const int line = QFontMetrics(_transcript->font()).lineSpacing();
    _transcript->setMinimumHeight(line * 5 + 16);
    _transcript->setMaximumHeight(line * 12 + 16);
    // Unlike the title's textEdited, textChanged also fires when code fills the box, so
    // transcriptEdited runs then too.
    connect(_transcript, &QPlainTextEdit::textChanged, this, &CapturePage::transcriptEdited);
    column->addWidget(_transcript);
    _rawToggle = captureButton(kCaptureRawSection, section, ButtonVariant::Text);
    _rawToggle->setFlat(true);
    _rawToggle->setCheckable(true);
    column->addWidget(_rawToggle, 0, Qt::AlignLeft);
    _raw = captureLabel(QString(), section);
    _raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden to match the unchecked toggle; from here on the toggle's checked state drives the
    // visibility directly.
    _raw->setVisible(false);
    connect(_rawToggle, &QPushButton::toggled, _raw, &QLabel::setVisible);
    column->addWidget(_raw);
    _import = captureButton(kCaptureImport, section, ButtonVariant::Filled);
    _import->setMinimumHeight(44);
    // The radius is half the minimum height of 44, which gives fully round ends. The disabled
    // colour is written as HexArgb because a plain name() would lose its alpha.
    _import->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 22px; }"
                       "QPushButton:disabled { background: %3; }")
            .arg(AppColors::color(ColorScheme::light().primary).name(),
                AppColors::color(ColorScheme::light().onPrimary).name(),
                tablet_style::color(tablet_style::kSliderTrack).name(QColor::HexArgb)));
    connect(_import, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(_import);
    return section;
}

// The label itself holds the message; there is no separate copy to keep in step.
QString CapturePage::message() const
{
    return _message->text();
}

// Shows the label at once, without waiting for a sync(). Later syncs keep it visible as long as
// its text is not empty.
void CapturePage::setMessage(const QString& text)
{
    _message->setText(text);
    _message->setVisible(true);
}

// The flag is set before sync() reads it. Changing `_busy` without a sync would leave the controls
// and the progress bar in their old state.
void CapturePage::setBusy(bool busy)
{
    _busy = busy;
    sync();
}

// Derives visibility, enabled state and captions from `_busy`, `_ready`, `_pages` and `_current`,
// so it can be repeated freely. It does not write the title or transcript text; code that changes
// the current page has to fill the transcript itself.
void CapturePage::sync()
{
    const bool idle = !_busy;
    // Retrying is offered only while the draft is not ready and nothing is running. The title and
    // the two picture sources stay locked until it is ready.
    _retry->setVisible(!_ready && idle);
    _title->setEnabled(idle && _ready);
    _titleCounter->setText(QStringLiteral("%1/%2").arg(_title->text().size()).arg(kCaptureTitleMax));
    _camera->setEnabled(idle && _ready);
    _gallery->setEnabled(idle && _ready);
    _message->setVisible(!_message->text().isEmpty());
    _progress->setVisible(_busy);
    _pageSection->setVisible(!_pages.empty());
    // Without pages there is nothing to index. The widgets below keep their last values, unseen in
    // the hidden section.
    if (_pages.empty()) {
        return;
    }
    // `_current` must be a valid index whenever `_pages` is not empty; code that removes or
    // reorders pages has to adjust it before syncing.
    const CapturedPage& page = _pages[size_t(_current)];
    _earlier->setEnabled(idle && _current > 0);
    _recrop->setEnabled(idle);
    _remove->setEnabled(idle);
    // Only the caption follows the task id; the button stays disabled as setupPageSection() left
    // it.
    _recognise->setText(page.taskId ? kCaptureResume : kCaptureRecognise);
    if (page.confidence) {
        // The percentage is rounded but the comparison uses the exact value: 0.846 shows as 85%
        // and still gets the hint to check closely, while 0.85 does not.
        const double confidence = *page.confidence;
        _confidence->setText(kCaptureConfidence + QString::number(std::lround(100 * confidence)) + QLatin1Char('%')
            + (confidence < 0.85 ? kCaptureCheckClosely : QString()));
    } else {
        _confidence->setText(kCaptureNoConfidence);
    }
    _transcript->setEnabled(idle);
    _raw->setText(page.rawText.isEmpty() ? kCaptureNoRaw : page.rawText);
    _import->setEnabled(idle);
    // Stops before the closing stretch, which has no widget.
    for (int i = 0; i < _chips->count() - 1; ++i) {
        if (auto* chip = qobject_cast<QPushButton*>(_chips->itemAt(i)->widget())) {
            // A click flips a checkable button by itself, so the mark is set again here from
            // `_current`.
            chip->setChecked(i == _current);
            setButtonVariant(chip, i == _current ? ButtonVariant::Tonal : ButtonVariant::Outlined);
            chip->setEnabled(idle);
        }
    }
}

// Rebuilds the chips and refreshes the picture, then runs sync(). Needed when pages are added,
// removed, moved or given another image; for other changes sync() is enough.
void CapturePage::syncPages()
{
    // Removes chips from the front until only the stretch is left. takeAt() hands over the layout
    // item without its widget, so both are deleted.
    while (_chips->count() > 1) {
        QLayoutItem* item = _chips->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < int(_pages.size()); ++i) {
        // A page lacking its photo or cropped image is marked in its caption, so the second chip
        // would read "第 2 页（图片缺失）".
        const QString mark = captureFilesMissing(_pages[size_t(i)]) ? kCaptureMissingMark : QString();
        auto* chip = captureButton(QStringLiteral("第 %1 页").arg(i + 1) + mark, _pageSection);
        chip->setCheckable(true);
        // The index is captured by value and is right only for the present order, which is why a
        // changed order needs new chips.
        connect(chip, &QPushButton::clicked, this, [this, i] { choose(i); });
        // Inserting at `i` puts each chip after the earlier ones and before the stretch.
        _chips->insertWidget(i, chip);
    }
    // The same picture keeps its zoom and place (moving a page keeps showing it).
    const QByteArray shown = _pages.empty() ? QByteArray() : _pages[size_t(_current)].image;
    // QByteArray compares contents, so an equal picture in another buffer also skips the decoding
    // and the reset of the view.
    if (shown != _shownImage) {
        _shownImage = shown;
        QImage image = decodeImageWithin(shown);
        if (image.width() > kCaptureImageDecodeWidth) {
            image = image.scaledToWidth(kCaptureImageDecodeWidth, Qt::SmoothTransformation);
        }
        _image->setImage(image);
    }
    // Comes last because the new chips get their checked mark, variant and enabled state there.
    sync();
}

} // namespace kestrine
