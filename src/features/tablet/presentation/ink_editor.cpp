// The ink editor's widgets and its pointer, undo and save steps.
#include "features/tablet/presentation/ink_editor.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/navigator.h"
#include "core/providers/providers.h"
#include "features/tablet/presentation/ink_painter.h"
#include "features/tablet/presentation/tablet_style.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

const QString kInkEditorTitle = QStringLiteral("手写批注");
const QString kInkEditorSave = QStringLiteral("保存笔迹");
const QString kInkEditorSaving = QStringLiteral("保存中…");
const QString kInkEditorUndo = QStringLiteral("撤销");
const QString kInkEditorRedo = QStringLiteral("重做");
const QString kInkEditorEraser = QStringLiteral("整笔橡皮");
const QString kInkEditorStylusOnly = QStringLiteral("仅手写笔");
const QString kInkEditorColour = QStringLiteral("笔迹颜色 ");
const QString kInkEditorFootnote = QStringLiteral("笔迹绑定引文 · 固定比例画布，旋转不变形 · 最多 50,000 个采样点");
const QString kInkEditorLoadFailed = QStringLiteral("笔迹加载失败，请返回重试（不会覆盖原文件）");
const QString kInkEditorSaveFailed = QStringLiteral("保存失败，笔迹仍在，请重试；引文变更时请先返回核对");
const QString kInkEditorDiscardTitle = QStringLiteral("放弃未保存的笔迹？");
const QString kInkEditorKeepWriting = QStringLiteral("继续书写");
const QString kInkEditorDiscard = QStringLiteral("放弃");
// The width slider works in tenths.
constexpr int kInkEditorSliderSteps = 10;
constexpr int kInkEditorSliderWidth = 140;

QPushButton* inkEditorChip(const QString& text, QWidget* parent)
{
    auto* chip = new QPushButton(text, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

} // namespace

// Only builds the widgets and hooks; the stored drawing is read later by load(). setupHeldWork()
// runs before _canvas exists, which heldStrokes() tolerates because it returns early until _dirty
// is set, and that takes a pointer or a restored draft.
InkEditor::InkEditor(PageContext context, QString documentId, QString quote, qint64 startOffset,
    std::optional<InkNote> existing, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _documentId(std::move(documentId))
    , _quote(std::move(quote))
    , _startOffset(startOffset)
    , _existing(std::move(existing))
{
    setObjectName(QStringLiteral("inkEditor"));
    if (_context.container) {
        // The drawing is read and saved for the learner the editor was told of: once another uses
        // the application, the strokes are kept as the first one's draft and the editor closes.
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
        setupHeldWork();
    }
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#inkEditor { background: %1; }").arg(AppColors::color(AppColors::kPageBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(kInkEditorTitle, _context.navigator, this);
    // Every way of leaving (the back button, the system back, closing) asks about unsaved strokes;
    // an end nobody answers saves them instead.
    if (_context.navigator) {
        // The guard must answer at once, so allowLeave() refuses and starts the question itself;
        // the second callback may take its time, as it returns a task that ends after the save.
        const std::function<bool()> guard = [this] { return allowLeave(); };
        LeaveGuards::of(*_context.navigator).add(this, guard, [this] { return keepWithoutAsking(); });
    }
    _save = new QPushButton(kInkEditorSave, _bar);
    _save->setFlat(true);
    _save->setCursor(Qt::PointingHandCursor);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    _bar->addWidget(_save);
    column->addWidget(_bar);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 12);
    body->setSpacing(8);
    _quoteLabel = new ElidedLabel(2, this);
    _quoteLabel->setText(_quote);
    body->addWidget(_quoteLabel);
    auto* tools = new QWidget(this);
    setupTools(tools);
    body->addWidget(tools);
    _progress = new LinearProgressBar(
        AppColors::color(ColorScheme::light().primary), tablet_style::color(tablet_style::kSliderTrack), this);
    body->addWidget(_progress);
    _loadError = new QLabel(this);
    _loadError->setTextFormat(Qt::PlainText);
    _loadError->setWordWrap(true);
    _loadError->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::color(ColorScheme::light().error).name()));
    body->addWidget(_loadError);
    _canvas = new InkCanvas(_state, this);
    connect(_canvas, &InkCanvas::pointerDown, this, &InkEditor::down);
    connect(_canvas, &InkCanvas::pointerMove, this, &InkEditor::move);
    connect(_canvas, &InkCanvas::pointerUp, this, &InkEditor::up);
    body->addWidget(_canvas, 1);
    auto* footnote = new QLabel(kInkEditorFootnote, this);
    footnote->setTextFormat(Qt::PlainText);
    footnote->setWordWrap(true);
    footnote->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    footnote->setStyleSheet(QStringLiteral("color: %1;").arg(tablet_style::color(tablet_style::kInkFootnote).name()));
    body->addWidget(footnote);
    column->addLayout(body, 1);

    // sync() writes to the buttons, the progress bar and the error label without null checks, so
    // it may first run here, once they exist.
    sync();
    // Queued, so the read starts from the event loop after the constructor has returned and a
    // caller can still connect to loaded(). With the editor as context object, Qt drops the call
    // if the editor is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { load(); }, Qt::QueuedConnection);
}

void InkEditor::setupTools(QWidget* parent)
{
    auto* row = new FlowLayout(parent, 8, 8);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor iconColour = AppColors::color(ColorScheme::light().onSurfaceVariant);
    // Each call also appends the button to the flow row, so the order of the calls below is the
    // order on screen.
    const auto iconButton = [&](char16_t glyph, const QString& tooltip) {
        auto* button = new QToolButton(parent);
        button->setIcon(MaterialIcons::icon(MaterialIcon { glyph }, iconColour));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tooltip);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        return button;
    };
    _undo = iconButton(tablet_style::kUndoGlyph, kInkEditorUndo);
    _redo = iconButton(tablet_style::kRedoGlyph, kInkEditorRedo);
    connect(_undo, &QToolButton::clicked, this, [this] { step(true); });
    connect(_redo, &QToolButton::clicked, this, [this] { step(false); });
    _eraser = inkEditorChip(kInkEditorEraser, parent);
    // The mode is looked at only in down(), so switching the chip during a stroke does not turn
    // that stroke into erasing.
    connect(_eraser, &QPushButton::toggled, this, [this](bool on) { _eraserMode = on; });
    row->addWidget(_eraser);
    _stylusOnly = inkEditorChip(kInkEditorStylusOnly, parent);
    connect(_stylusOnly, &QPushButton::toggled, this, [this](bool on) { _stylusOnlyMode = on; });
    row->addWidget(_stylusOnly);
    for (int i = 0; i < 3; ++i) {
        // Kept as an unsigned value: 0xFF283B65 is 4280826725, too large for a signed 32-bit int,
        // which is why _color is a qint64 and sync() compares in that type.
        const QRgb colour = kPalette[i];
        _palette[i] = iconButton(tablet_style::kCircleGlyph, kInkEditorColour + QString::number(quint32(colour)));
        connect(_palette[i], &QToolButton::clicked, this, [this, colour] { setColor(colour); });
    }
    _width = new QSlider(Qt::Horizontal, parent);
    _width->setRange(int(kMinWidth) * kInkEditorSliderSteps, int(kMaxWidth) * kInkEditorSliderSteps);
    // Set before valueChanged is connected: the handler ends in sync(), which would use
    // _widthLabel and _progress before they are made. The range is 10 to 100 and the default 3
    // becomes 30; a slider at 35 gives a width of 3.5.
    _width->setValue(int(kDefaultWidth * kInkEditorSliderSteps));
    _width->setFixedWidth(kInkEditorSliderWidth);
    connect(_width, &QSlider::valueChanged, this,
        [this](int value) { setStrokeWidth(double(value) / kInkEditorSliderSteps); });
    row->addWidget(_width);
    _widthLabel = new QLabel(parent);
    row->addWidget(_widthLabel);
}

// Clamps to the allowed range, so 12 becomes 10. The width is handed over when a stroke begins, so
// a change applies from the next stroke on.
void InkEditor::setStrokeWidth(double width)
{
    _strokeWidth = std::clamp(width, kMinWidth, kMaxWidth);
    sync();
}

void InkEditor::setColor(qint64 color)
{
    _color = color;
    sync();
}

// Derives the look of the controls from the state fields. It keeps nothing itself, so it can be
// called repeatedly, and a method that changes one of those fields has to call it afterwards or
// the buttons go stale.
void InkEditor::sync()
{
    const bool blocked = _saving;
    _save->setText(_saving ? kInkEditorSaving : kInkEditorSave);
    // Matches the checks at the top of save(), except for a pointer that is still down, which
    // save() tests itself.
    _save->setEnabled(!_saving && !_loading && !_state.strokes().empty() && !_loadErrorText);
    _undo->setEnabled(_state.canUndo() && !blocked);
    _redo->setEnabled(_state.canRedo() && !blocked);
    for (int i = 0; i < 3; ++i) {
        const bool current = _color == qint64(kPalette[i]);
        _palette[i]->setIcon(
            MaterialIcons::icon(MaterialIcon { current ? tablet_style::kCheckCircleGlyph : tablet_style::kCircleGlyph },
                QColor::fromRgba(kPalette[i])));
    }
    // Shows whole numbers only: a width of 3.5 reads as 4 while strokes still use 3.5.
    _widthLabel->setText(QString::number(std::lround(_strokeWidth)));
    _progress->setVisible(_loading);
    _loadError->setVisible(_loadErrorText.has_value());
    _loadError->setText(_loadErrorText.value_or(QString()));
}

// Reads the vectors of an existing note into _state, then opens the editor for input. A new note
// skips the read but takes the same ending, so _loading is cleared and loaded() is emitted either
// way.
QCoro::Task<> InkEditor::load()
{
    QPointer<InkEditor> self(this);
    if (_existing && _context.container) {
        try {
            std::shared_ptr<TabletRepository> repository
                = _context.container->read(tabletRepositoryProvider(_learner.key()));
            QCoro::Task<QByteArray> reading = repository->readAsset(_existing->vectorKey);
            const QByteArray bytes = co_await std::move(reading);
            const InkDrawing drawing = InkDrawing::decode(bytes);
            // The editor may have been destroyed during the read, so members are touched only
            // through this check. Decoding comes first: data that cannot be decoded throws before
            // _state is replaced.
            if (self) {
                _state.reset(drawing);
            }
        } catch (...) {
            if (self) {
                // This text does more than inform: while it is set, down() and save() refuse, so
                // an empty canvas cannot be saved over a note that failed to load.
                _loadErrorText = kInkEditorLoadFailed;
            }
        }
    }
    if (!self) {
        co_return;
    }
    _loading = false;
    _canvas->redraw();
    sync();
    Q_EMIT loaded();
    // The draft is offered only after the stored drawing is in place; earlier, the reset above
    // would wipe the restored strokes.
    if (_held && !_loadErrorText) {
        _held->offer();
    }
}

// Starts a gesture and fixes for its whole length which pointer owns it and whether it draws or
// erases. A second pointer is ignored until up() releases the first.
void InkEditor::down(const InkPointerInput& input)
{
    if (_saving || _loading || _loadErrorText || _activePointer || (_stylusOnlyMode && !input.stylus)) {
        return;
    }
    const bool erasing = _eraserMode || input.eraserEnd;
    // A full drawing refuses new strokes only; erasing stays possible so that room can be made.
    if (!erasing && _state.isFull()) {
        return;
    }
    _activePointer = input.pointer;
    // Taken once per gesture and before the first change, so one undo takes back a whole stroke or
    // a whole eraser drag rather than single points.
    _state.pushUndo();
    _dirty = true;
    if (erasing) {
        _drawing = false;
        if (_state.erase(input.point)) {
            _canvas->redraw();
        }
    } else {
        _drawing = true;
        _state.beginStroke(input.point, _color, _strokeWidth);
        _canvas->pointAdded();
    }
    sync();
}

void InkEditor::move(const InkPointerInput& input)
{
    if (!_activePointer || *_activePointer != input.pointer) {
        return;
    }
    // Goes by what down() decided, not by the chip's present state. The buttons are synced here
    // because erasing can remove the last stroke, which must disable saving.
    if (!_drawing) {
        if (_state.erase(input.point)) {
            _canvas->redraw();
            sync();
        }
        return;
    }
    // A point that extend() does not take needs no painting. No sync() either, since the controls
    // do not depend on the number of points in a stroke.
    if (_state.extend(input.point)) {
        _canvas->pointAdded();
    }
}

// Adds no point: the stroke ends at the last one move() passed on. Releasing the pointer is what
// lets save(), step() and the next down() proceed.
void InkEditor::up(const InkPointerInput& input)
{
    if (!_activePointer || *_activePointer != input.pointer) {
        return;
    }
    _activePointer.reset();
    _drawing = false;
    sync();
}

void InkEditor::step(bool undo)
{
    // Undoing under a pressed pointer would take away the stroke that move() is still extending.
    if (_activePointer || _saving) {
        return;
    }
    if (undo ? _state.undo() : _state.redo()) {
        // Set without comparing drawings, so undoing back to the loaded strokes still leads to the
        // question on leaving.
        _dirty = true;
        _canvas->redraw();
    }
    sync();
}

// Paints the preview, stores it with the vectors and, on success, closes the page with true. A
// failure keeps the strokes and _dirty, so the user can try again. A call refused by the first
// check ends silently, without saveEnded().
QCoro::Task<> InkEditor::save()
{
    if (_saving || _activePointer || _loadErrorText || _loading || _state.strokes().empty()) {
        co_return;
    }
    QPointer<InkEditor> self(this);
    // Fixed before the await: the learner can change while the save runs, and the strokes belong
    // to the one who pressed save.
    const LearnerKey learner = _learner.key();
    _saving = true;
    // The local copy lives in the coroutine, so it can still be completed when the editor and its
    // _saveDone are gone.
    Completion<bool> done;
    _saveDone = done;
    sync();
    bool saved = false;
    try {
        const QByteArray preview = InkPainter::previewPng(_state.strokes(), _canvas->canvasRect().size());
        // An empty preview is thrown into the catch below and so ends like a failed write, before
        // anything reaches the repository.
        if (preview.isEmpty()) {
            throw std::runtime_error("preview");
        }
        std::shared_ptr<TabletRepository> repository = _context.container->read(tabletRepositoryProvider(learner));
        QCoro::Task<> saving
            = repository->saveInk(_documentId, _quote, _startOffset, _state.drawing(), preview, _existing);
        co_await std::move(saving);
        saved = true;
    } catch (...) {
        saved = false;
    }
    if (saved && self && _held) {
        // Strokes kept as a draft while the save ran are in the note now.
        _held->saved(learner);
    }
    if (!self) {
        // Completed even without an editor; otherwise a keepWithoutAsking() that waits for this
        // save would never resume.
        done.complete(saved);
        co_return;
    }
    _saving = false;
    if (saved) {
        // Cleared together with _saving before the pop, because allowLeave() would otherwise hold
        // the page back.
        _dirty = false;
        popLater(true);
    } else if (_context.overlays) {
        _context.overlays->showSnackBar(kInkEditorSaveFailed);
    }
    sync();
    Q_EMIT saveEnded(saved);
    // Comes last, so whoever waits finds _saving and _dirty already settled.
    done.complete(saved);
}

// Waits for a running save, then judges by what is left. If that save succeeded, _dirty is false
// and the answer is true; if it failed, the strokes are still unsaved and one more save() is
// tried.
QCoro::Task<bool> InkEditor::keepWithoutAsking()
{
    QPointer<InkEditor> self(this);
    if (_saving) {
        // Copied because the member may vanish with the editor during the wait.
        const Completion<bool> running = _saveDone;
        co_await running;
    }
    // An editor that is gone, loading or could not load holds nothing of its own; one whose
    // strokes were all erased leaves the stored note as it is.
    if (!self || !_dirty || _loading || _loadErrorText || _state.strokes().empty()) {
        co_return true;
    }
    co_await save();
    // save() swallows its errors, so success is read from _dirty. A save refused because a pointer
    // is down leaves it set and gives false.
    co_return !self || !_dirty;
}

// Answers at once. A false does not mean the user chose to stay: leave() runs on without being
// awaited and pops the page itself if the strokes are given up.
bool InkEditor::allowLeave()
{
    if (!_dirty && !_saving) {
        return true;
    }
    leave();
    return false;
}

QCoro::Task<> InkEditor::leave()
{
    // No question during a save: its success closes the page anyway, and its failure leaves the
    // user with the strokes.
    if (_saving) {
        co_return;
    }
    if (!_dirty) {
        popLater(std::nullopt);
        co_return;
    }
    // One question at a time, however often back is asked for.
    if (!_context.overlays || _askingToLeave) {
        co_return;
    }
    QPointer<InkEditor> self(this);
    _askingToLeave = true;
    QCoro::Task<std::optional<std::any>> asking = showAlertDialog(*_context.overlays, kInkEditorDiscardTitle, QString(),
        { AlertAction { kInkEditorKeepWriting, ButtonVariant::Text, false },
            AlertAction { kInkEditorDiscard, ButtonVariant::Text, true } });
    const std::optional<std::any> answer = co_await std::move(asking);
    const std::optional<bool> discard = resultAs<bool>(answer);
    if (!self) {
        co_return;
    }
    _askingToLeave = false;
    // A dialog closed without an answer counts as going on writing, so only an explicit discard
    // loses strokes.
    if (!discard.value_or(false)) {
        co_return;
    }
    // Must precede the pop, or the leave guard would find unsaved strokes and ask again.
    _dirty = false;
    popLater(std::nullopt);
}

void InkEditor::popLater(std::optional<std::any> result)
{
    if (_context.navigator) {
        popLaterWhileShown(*_context.navigator, *this, std::move(result));
    }
}

} // namespace kestrine
