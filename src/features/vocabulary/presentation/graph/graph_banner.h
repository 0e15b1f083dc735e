#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

namespace kestrine {

// A raised strip over the graph: an information icon and a message, both in one colour, on that
// colour at 12 % opacity.
class GraphBanner final : public QFrame {
    Q_OBJECT
public:
    explicit GraphBanner(const QColor& color, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GraphBanner)

    QString message() const;
    void setMessage(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _ground;
    QLabel* _icon = nullptr;
    QLabel* _text = nullptr;
};

} // namespace kestrine
