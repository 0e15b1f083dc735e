#pragma once

#include "core/async/completion.h"
#include "core/navigation/page_context.h"
#include "core/persistence/tables/capture_tables.h"
#include "core/session/learner_watcher.h"
#include "features/tablet/presentation/ink_canvas.h"
#include "features/tablet/presentation/ink_drawing_state.h"
#include "shared/held_work/held_work.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace kestrine {

class ElidedLabel;
class LinearProgressBar;
class PageAppBar;

// The handwriting screen for one quoted passage of a document: a new note, or `existing` opened for
// editing and saved over. Mouse and stylus draw on a fixed 1000:650 canvas; the drawing is saved as
// vectors with a PNG preview. Pops with true after a save, with nothing otherwise.
class InkEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPalette[3] = { 0xFF283B65, 0xFFB64545, 0xFF317F57 };
    static constexpr double kDefaultWidth = 3;
    static constexpr double kMinWidth = 1;
    static constexpr double kMaxWidth = 10;

    InkEditor(PageContext context, QString documentId, QString quote, qint64 startOffset,
        std::optional<InkNote> existing, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InkEditor)

    const QString& documentId() const { return _documentId; }
    const QString& quote() const { return _quote; }
    qint64 startOffset() const { return _startOffset; }
    const InkDrawingState& state() const { return _state; }
    InkCanvas* canvas() const { return _canvas; }
    PageAppBar* appBar() const { return _bar; }
    QPushButton* saveButton() const { return _save; }
    QToolButton* undoButton() const { return _undo; }
    QToolButton* redoButton() const { return _redo; }
    QPushButton* eraserChip() const { return _eraser; }
    QPushButton* stylusOnlyChip() const { return _stylusOnly; }
    QToolButton* paletteButton(int index) const { return _palette[index]; }
    QSlider* widthSlider() const { return _width; }
    QLabel* loadErrorLabel() const { return _loadError; }
    bool isLoading() const { return _loading; }
    bool isDirty() const { return _dirty; }
    bool isSaving() const { return _saving; }
    qint64 color() const { return _color; }
    double strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(double width);
    void setColor(qint64 color);

    QCoro::Task<> save();
    QCoro::Task<> leave();
    // Asked before the page is left: true while nothing is unsaved or saving, else it starts leave().
    bool allowLeave();
    // The end of the program that nobody answers: unsaved strokes are saved as the save button
    // would, after a save already running; true when nothing unsaved is left.
    QCoro::Task<bool> keepWithoutAsking();
    // What keeps the strokes when the learner leaves (`HeldWork`).
    HeldWork* heldWork() const { return _held; }
    // The editor's learner has left: it shows nothing of theirs and takes no strokes.
    bool isClosed() const { return _closed; }

Q_SIGNALS:
    // The opening read ended (with or without a drawing).
    void loaded();
    // A save ended, with or without success.
    void saveEnded(bool saved);

private:
    void setupTools(QWidget* parent);
    void sync();
    QCoro::Task<> load();
    void down(const InkPointerInput& input);
    void move(const InkPointerInput& input);
    void up(const InkPointerInput& input);
    void step(bool undo);
    void popLater(std::optional<std::any> result);
    // The learner's strokes as a draft (`HeldWork`), and the editor closed for the next learner.
    void setupHeldWork();
    void learnerChanged();
    std::optional<Json> heldStrokes() const;
    void restoreStrokes(const Json& draft);

    PageContext _context;
    LearnerWatcher _learner;
    QString _documentId;
    QString _quote;
    qint64 _startOffset = 0;
    std::optional<InkNote> _existing;

    InkDrawingState _state;
    std::optional<quintptr> _activePointer;
    bool _drawing = false;
    qint64 _color = kPalette[0];
    double _strokeWidth = kDefaultWidth;
    bool _eraserMode = false;
    bool _stylusOnlyMode = false;
    bool _saving = false;
    bool _loading = true;
    bool _dirty = false;
    bool _askingToLeave = false;
    bool _closed = false;
    HeldWork* _held = nullptr;
    // The end of the save that runs (with whether it saved).
    Completion<bool> _saveDone;
    std::optional<QString> _loadErrorText;

    PageAppBar* _bar = nullptr;
    ElidedLabel* _quoteLabel = nullptr;
    QPushButton* _save = nullptr;
    QToolButton* _undo = nullptr;
    QToolButton* _redo = nullptr;
    QPushButton* _eraser = nullptr;
    QPushButton* _stylusOnly = nullptr;
    QToolButton* _palette[3] = {};
    QSlider* _width = nullptr;
    QLabel* _widthLabel = nullptr;
    LinearProgressBar* _progress = nullptr;
    QLabel* _loadError = nullptr;
    InkCanvas* _canvas = nullptr;
};

} // namespace kestrine
