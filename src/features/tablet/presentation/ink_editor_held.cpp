// The ink editor's strokes when their learner leaves: kept as that learner's draft (or saved, when a
// route removes the editor while its learner still uses the application), the editor closed for the
// next learner, and offered back when the learner opens the same passage again.
#include "features/tablet/presentation/ink_editor.h"

#include "core/errors/app_failure.h"
#include "core/navigation/locations.h"
#include "core/providers/provider_container.h"
#include "features/tablet/presentation/ink_painter.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/elided_label.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>

namespace kestrine {

namespace {

const QString kInkEditorHeldWhat = QStringLiteral("手写笔迹");
const QString kInkEditorClosed = QStringLiteral("登录的账号已切换，这里的手写批注已关闭，请返回");

// The strokes of `work` saved as the note of `learner`, as the save button would: the preview is
// painted from the vectors at the canvas size the editor had.
QCoro::Task<> inkEditorSaveHeld(QPointer<ProviderContainer> container, QString documentId, QString quote,
    qint64 startOffset, std::optional<InkNote> existing, LearnerKey learner, Json work)
{
    if (!container) {
        throw StateError(QStringLiteral("笔迹未保存"));
    }
    const InkDrawing drawing = InkDrawing::decode(json::readString(work, "drawing").toUtf8());
    InkDrawingState state;
    state.reset(drawing);
    const QSizeF size(json::readDouble(work, "width"), json::readDouble(work, "height"));
    const QByteArray preview = InkPainter::previewPng(state.strokes(), size);
    if (preview.isEmpty()) {
        throw StateError(QStringLiteral("笔迹未保存"));
    }
    std::shared_ptr<TabletRepository> repository = container->read(tabletRepositoryProvider(learner));
    auto saving = repository->saveInk(documentId, quote, startOffset, drawing, preview, existing);
    co_await std::move(saving);
}

} // namespace

void InkEditor::setupHeldWork()
{
    // One place for each passage and note: the strokes of another passage are never offered here.
    const QByteArray quoteHash = QCryptographicHash::hash(_quote.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString place = QStringLiteral("ink:%1:%2:%3:%4")
                              .arg(_documentId, QString::number(_startOffset),
                                  _existing ? _existing->id : QStringLiteral("new"), QString::fromLatin1(quoteHash));
    HeldWork::Hooks hooks { .held = [this] { return heldStrokes(); },
        .clear =
            [this] {
                _state.reset(InkDrawing {});
                _dirty = false;
                _canvas->redraw();
            },
        .restore = [this](const Json& draft) { restoreStrokes(draft); },
        .save = [container = QPointer<ProviderContainer>(_context.container), documentId = _documentId, quote = _quote,
                    offset = _startOffset, existing = _existing](LearnerKey learner, Json work) -> QCoro::Task<> {
            return inkEditorSaveHeld(
                container, documentId, quote, offset, existing, std::move(learner), std::move(work));
        } };
    _held = new HeldWork(_context, this, this, _learner,
        { place, kInkEditorHeldWhat, locations::document(_documentId).read(_startOffset, _quote) }, std::move(hooks));
}

void InkEditor::learnerChanged()
{
    _activePointer.reset();
    _drawing = false;
    _held->learnerChanged();
    // Nothing of the passage, the note or the strokes is shown to the next learner, and nothing is
    // saved for them here: the document is the first learner's.
    _closed = true;
    _loadErrorText = kInkEditorClosed;
    _quoteLabel->setText(QString());
    _canvas->redraw();
    sync();
}

std::optional<Json> InkEditor::heldStrokes() const
{
    if (!_dirty || _loading || _loadErrorText || _state.strokes().empty()) {
        return std::nullopt;
    }
    const QSizeF size = _canvas->canvasRect().size();
    return Json { { "drawing", QString::fromUtf8(_state.drawing().encode()).toStdString() }, { "width", size.width() },
        { "height", size.height() } };
}

void InkEditor::restoreStrokes(const Json& draft)
{
    if (_closed || _loadErrorText || _saving) {
        return;
    }
    try {
        _state.reset(InkDrawing::decode(json::readString(draft, "drawing").toUtf8()));
    } catch (...) {
        return;
    }
    _dirty = true;
    _canvas->redraw();
    sync();
}

} // namespace kestrine
