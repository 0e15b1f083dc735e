#pragma once

#include "core/session/account_guard.h"
#include "features/notes/domain/note_image_style.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QSlider;

namespace kestrine {

class NoteImageContentWidget;
class ProviderContainer;

// The style sheet of an image block: shape, corner radius, width share and crop, previewed as they
// change. Nothing reaches the note until "完成".
class NoteImageEditorSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteImageEditorSheet)

public:
    // An attachment only the service holds is read for `learner` (the guard of the screen's key).
    NoteImageEditorSheet(ProviderContainer* container, AccountGuard learner, QString noteId, QString source,
        const QString& alt, NoteImageStyle style, QWidget* parent = nullptr);

    const NoteImageStyle& style() const { return _style; }
    bool hasBytes() const { return _bytes.has_value(); }

    // Sets the style shown (as the sheet's controls do).
    void setStyle(const NoteImageStyle& style);
    QAbstractButton* cropButton() const { return _crop; }
    QAbstractButton* doneButton() const { return _done; }
    QAbstractButton* resetButton() const { return _reset; }
    QAbstractButton* cancelButton() const { return _cancel; }
    QAbstractButton* shapeButton(NoteImageShape shape) const;
    QSlider* radiusSlider() const { return _radius; }
    QSlider* widthSlider() const { return _width; }

Q_SIGNALS:
    // The image's bytes were read (or found unreadable).
    void bytesRead();
    // Closes the sheet with a style, or with none.
    void finished(std::optional<NoteImageStyle> style);

private:
    QCoro::Task<> readImage();
    QCoro::Task<> openCropper();
    void refresh();

    QPointer<ProviderContainer> _container;
    AccountGuard _learner;
    QString _noteId;
    QString _source;
    NoteImageStyle _style;
    std::optional<QByteArray> _bytes;
    std::optional<QSize> _pixels;
    bool _cropperOpen = false;

    NoteImageContentWidget* _preview = nullptr;
    QButtonGroup* _shapes = nullptr;
    QLabel* _radiusCaption = nullptr;
    QSlider* _radius = nullptr;
    QLabel* _widthCaption = nullptr;
    QSlider* _width = nullptr;
    QAbstractButton* _crop = nullptr;
    QAbstractButton* _removeCrop = nullptr;
    QLabel* _cropHint = nullptr;
    QAbstractButton* _reset = nullptr;
    QAbstractButton* _cancel = nullptr;
    QAbstractButton* _done = nullptr;
};

// Opens the style sheet over the window of `context` and waits for its answer.
QCoro::Task<std::optional<NoteImageStyle>> showNoteImageEditorSheet(QWidget* context, QString alt, QString noteId,
    NoteImageStyle style, ProviderContainer* container, AccountGuard learner, QString source);

} // namespace kestrine
