#pragma once

#include "features/notes/domain/note_image_geometry.h"

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QButtonGroup;

namespace kestrine {

// The cropper's frame: the picture fitted whole inside a black frame with a white border, panned by
// dragging and zoomed with the wheel (1 to 6 times), under a rule-of-thirds grid.
class NoteCropperFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteCropperFrame)

public:
    NoteCropperFrame(QImage image, QSize pixels, QWidget* parent = nullptr);

    // Width over height; none: the image's own.
    void setAspect(std::optional<double> aspect);
    std::optional<double> aspect() const { return _aspect; }
    double effectiveAspect() const;
    void setTransform(const NoteCropperTransform& transform);
    const NoteCropperTransform& transform() const { return _transform; }
    // Applies the starting transform of a stored crop once, after the first layout.
    void setStartCrop(std::optional<NoteImageCrop> crop);
    QSizeF frameSize() const { return size(); }
    NoteImageCrop computeCrop() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage _image;
    QSize _pixels;
    std::optional<double> _aspect;
    NoteCropperTransform _transform;
    std::optional<NoteImageCrop> _startCrop;
    bool _startApplied = false;
    double _frameWidth = 0;
    QPointF _lastPoint;
};

// The cropper sheet: title and hint, the frame, aspect chips and the two buttons.
class NoteImageCropperSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteImageCropperSheet)

public:
    NoteImageCropperSheet(
        const QByteArray& bytes, QSize pixels, std::optional<NoteImageCrop> crop, QWidget* parent = nullptr);

    NoteCropperFrame* frame() const { return _frame; }
    QAbstractButton* aspectButton(int index) const;
    QAbstractButton* doneButton() const { return _done; }

Q_SIGNALS:
    void finished(std::optional<NoteImageCrop> crop);

private:
    void chooseAspect(int index);
    void refreshChips();

    NoteCropperFrame* _frame = nullptr;
    QButtonGroup* _aspects = nullptr;
    QAbstractButton* _done = nullptr;
};

QCoro::Task<std::optional<NoteImageCrop>> showNoteImageCropperSheet(
    QWidget* context, QByteArray bytes, QSize pixels, std::optional<NoteImageCrop> crop);

} // namespace kestrine
