#pragma once

#include <QFrame>

namespace kestrine {

// The card of the interface: white, flat, rounded corners and a one-pixel border inside the edge.
// Put content in it through a layout as with any frame.
class AppCard : public QFrame {
    Q_OBJECT
public:
    explicit AppCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppCard)

    // Changes the ground (a selected card, for example); an invalid colour restores the card colour.
    void setBackground(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _background;
};

} // namespace kestrine
