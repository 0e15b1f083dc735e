#pragma once

#include <QWidget>

namespace kestrine {

// The strip between the text and the side panel of the two-column reader: dragging it sideways
// moves the split.
class ReaderSplitHandle final : public QWidget {
    Q_OBJECT
public:
    static const QString kAccessibleName;

    explicit ReaderSplitHandle(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderSplitHandle)

Q_SIGNALS:
    // Moved by `dx` pixels since the last report.
    void dragged(int dx);
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _dragging = false;
    int _lastX = 0;
};

} // namespace kestrine
