/*
 * Lays cards out in a grid whose column count, cell size and total height all come from the width,
 * and makes each card through the factory only when its row comes near the viewport. setMaterials,
 * a resize and scrolling all lead to fillVisible, which fills the empty slots in range. placeCards
 * then positions the cards made so far. _materials and _cards share one index and must keep the
 * same length.
 */
#include "features/home/presentation/material_grid.h"

#include "features/home/presentation/home_style.h"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace kestrine {

MaterialGrid::MaterialGrid(QScrollArea* scroll, CardFactory factory)
    : _scroll(scroll)
    , _factory(std::move(factory))
{
    setObjectName(QStringLiteral("materialGrid"));
    // QScrollArea reads this flag from the policy of a resizable widget without a layout. Without
    // it the area would not ask heightForWidth, and the scroll range would not match the rows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MaterialGrid::fillVisible);
}

int MaterialGrid::columnCount(double width)
{
    if (width >= 1800) {
        return 8;
    }
    if (width >= 1500) {
        return 7;
    }
    if (width >= 1200) {
        return 6;
    }
    if (width >= 900) {
        return 5;
    }
    if (width >= 600) {
        return 4;
    }
    return width >= 400 ? 3 : 2;
}

void MaterialGrid::setMaterials(std::vector<LearningMaterial> materials)
{
    for (QWidget* card : _cards) {
        if (card) {
            // Hidden at once because deleteLater only acts when control is back in the event loop;
            // until then the old card would still paint over the new ones.
            card->hide();
            card->deleteLater();
        }
    }
    _materials = std::move(materials);
    _cards.assign(_materials.size(), nullptr);
    updateGeometry();
    placeCards();
    fillVisible();
}

int MaterialGrid::columns() const
{
    return columnCount(width());
}

QSizeF MaterialGrid::cellSizeAt(int width) const
{
    // At width 800 there are 4 columns: 800 - 64 of margins - 36 of gaps leaves 700, so a cell is
    // 175 wide and about 336.5 high.
    const int count = columnCount(width);
    const double inner = std::max(0, width - 2 * HomeStyle::kGridSideMargin);
    const double cellWidth = std::max(0.0, (inner - (count - 1) * HomeStyle::kGridGap) / count);
    return { cellWidth, cellWidth / HomeStyle::kCellAspect };
}

QSizeF MaterialGrid::cellSize() const
{
    return cellSizeAt(width());
}

int MaterialGrid::heightForWidth(int width) const
{
    const int count = columnCount(width);
    // Rounds up so that a part-filled row counts: 10 materials in 4 columns give (10 + 3) / 4 = 3
    // rows.
    const int rows = int((_materials.size() + size_t(count) - 1) / size_t(count));
    const QSizeF cell = cellSizeAt(width);
    const double content = rows > 0 ? rows * cell.height() + (rows - 1) * HomeStyle::kGridGap : 0;
    return int(std::ceil(HomeStyle::kGridTopMargin + content + HomeStyle::kGridBottomMargin));
}

QSize MaterialGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 800;
    return { w, heightForWidth(w) };
}

void MaterialGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
    fillVisible();
}

void MaterialGrid::placeCards()
{
    const int count = columns();
    const QSizeF cell = cellSize();
    for (size_t i = 0; i < _cards.size(); ++i) {
        if (QWidget* card = _cards[i]) {
            const int row = int(i) / count;
            const int column = int(i) % count;
            const double x = HomeStyle::kGridSideMargin + column * (cell.width() + HomeStyle::kGridGap);
            const double y = HomeStyle::kGridTopMargin + row * (cell.height() + HomeStyle::kGridGap);
            card->setGeometry(QRectF(x, y, cell.width(), cell.height()).toRect());
        }
    }
}

void MaterialGrid::fillVisible()
{
    if (_materials.empty() || width() <= 0) {
        return;
    }
    const int count = columns();
    const double rowHeight = cellSize().height() + HomeStyle::kGridGap;
    if (rowHeight <= 0) {
        return;
    }
    const int viewport = std::max(_scroll->viewport()->height(), 1);
    const int top = _scroll->verticalScrollBar()->value();
    // A screen above and below the visible part is made ahead of the scroll.
    const double from = std::max(0, top - viewport) - HomeStyle::kGridTopMargin;
    const double to = top + 2 * viewport;
    // With rows 350 high, a viewport of 700 and top at 1400, from is 684 and to is 2800, so rows 1
    // to 8 are filled. Near the top from is negative, hence the clamp to 0.
    const int firstRow = std::max(0, int(from / rowHeight));
    const int lastRow = int(to / rowHeight);
    const size_t first = size_t(firstRow) * size_t(count);
    const size_t last = std::min(_materials.size(), size_t(lastRow + 1) * size_t(count));
    bool made = false;
    for (size_t i = first; i < last; ++i) {
        if (!_cards[i]) {
            _cards[i] = _factory(_materials[i], this);
            made = true;
        }
    }
    if (made) {
        // New cards sit at the parent's origin until placed, so they are shown only afterwards.
        placeCards();
        for (size_t i = first; i < last; ++i) {
            _cards[i]->show();
        }
    }
}

} // namespace kestrine
