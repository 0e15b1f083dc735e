#pragma once

#include <QFrame>

namespace kestrine {

// The relations of the word graph with their colours, in the relation table's order (the fallback
// "相关" is not listed), on a raised see-through white card.
class GraphLegend final : public QFrame {
    Q_OBJECT
public:
    explicit GraphLegend(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GraphLegend)

    // The labels, top to bottom.
    QStringList labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
