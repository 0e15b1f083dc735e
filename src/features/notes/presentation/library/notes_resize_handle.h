#pragma once

#include <QWidget>

#include <optional>

namespace kestrine {

// A 4 px strip between two columns with the column-resize cursor; every horizontal move of a press
// on it reports the distance moved (positive to the right).
class NotesResizeHandle final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesResizeHandle)

public:
    explicit NotesResizeHandle(QWidget* parent = nullptr);
    ~NotesResizeHandle() override;

signals:
    void dragged(double dx);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<double> _lastX;
};

} // namespace kestrine
