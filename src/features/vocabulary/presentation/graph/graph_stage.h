#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kestrine {

// The graph area of the word graph page: a base that fills it (the canvas or the empty state) with
// layers over it, each 12 pixels from the edges it keeps to: strips across the top (later ones
// over earlier ones), a box at the bottom left and a box at the bottom right.
class GraphStage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 12;

    explicit GraphStage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GraphStage)

    void setBase(QWidget* base);
    void addTopStrip(QWidget* strip);
    void setBottomLeft(QWidget* box);
    void setBottomRight(QWidget* box);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adopt(QWidget* widget);
    void arrange();

    QPointer<QWidget> _base;
    std::vector<QPointer<QWidget>> _strips;
    QPointer<QWidget> _bottomLeft;
    QPointer<QWidget> _bottomRight;
};

} // namespace kestrine
