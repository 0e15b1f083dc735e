#pragma once

#include <QWidget>

namespace kestrine {

// The raised sheet at the bottom of the narrow reader that holds the side panel. Dragging it
// where its content does not take the drag (its grip, its margins) makes it taller or lower.
class ReaderPanelSheet final : public QWidget {
    Q_OBJECT
public:
    explicit ReaderPanelSheet(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderPanelSheet)

    // Puts `panel` on the sheet (the sheet does not own a panel it no longer shows).
    void setPanel(QWidget* panel);
    QWidget* panel() const { return _panel; }

Q_SIGNALS:
    // Dragged `dy` pixels down (negative: up) since the last report.
    void dragged(int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _panel = nullptr;
    bool _dragging = false;
    int _lastY = 0;
};

} // namespace kestrine
