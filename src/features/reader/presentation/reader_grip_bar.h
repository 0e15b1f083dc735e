#pragma once

#include <QWidget>

namespace kestrine {

// The short rounded bar at the top of the reader's side panel that says it can be dragged.
class ReaderGripBar final : public QWidget {
    Q_OBJECT
public:
    explicit ReaderGripBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderGripBar)

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
