#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace kestrine {

// The whole picture over the window on a dark barrier, panned by dragging and zoomed with the wheel
// (1 to 5 times); a click that does not drag closes it.
class NoteImageViewer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteImageViewer)

public:
    // Opens the viewer over the window of `anchor`.
    static NoteImageViewer* open(QWidget* anchor, const QImage& image, const QString& message);

    double scale() const { return _scale; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NoteImageViewer(QWidget* window, QImage image, QString message);
    QRectF fittedRect() const;

    QImage _image;
    QString _message;
    double _scale = 1;
    QPointF _offset;
    QPointF _pressPoint;
    QPointF _lastPoint;
    bool _dragged = false;
};

} // namespace kestrine
