#pragma once

#include "features/books/domain/learning_material.h"

#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace kestrine {

// The grid of material cards inside a scroll area: columns by the width (8 down to 2), 12 px gaps,
// cells 0.52 as wide as high, 32 px margins at the sides, 16 above and 32 below. Cards are made
// only for the rows near the visible part and kept once made, so a long list paints at once.
class MaterialGrid final : public QWidget {
    Q_OBJECT
public:
    using CardFactory = std::function<QWidget*(const LearningMaterial& material, QWidget* parent)>;

    MaterialGrid(QScrollArea* scroll, CardFactory factory);
    Q_DISABLE_COPY_MOVE(MaterialGrid)

    // The number of columns at a width: 8 from 1800, 7 from 1500, 6 from 1200, 5 from 900, 4 from
    // 600, 3 from 400, else 2.
    static int columnCount(double width);

    void setMaterials(std::vector<LearningMaterial> materials);
    const std::vector<LearningMaterial>& materials() const { return _materials; }
    int columns() const;
    QSizeF cellSize() const;
    // The cards made so far, by position (null where none is made yet).
    const std::vector<QWidget*>& cards() const { return _cards; }
    // Makes the cards of the rows within a screen of the visible part.
    void fillVisible();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF cellSizeAt(int width) const;
    void placeCards();

    QScrollArea* _scroll;
    CardFactory _factory;
    std::vector<LearningMaterial> _materials;
    std::vector<QWidget*> _cards;
};

} // namespace kestrine
