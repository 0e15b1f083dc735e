/*
 * Stacks items of equal width into columns, each item going to the shortest column so far. The
 * owner's rule turns a width into a column count and a gap, and arrange uses these both to measure
 * and to place, so the two agree for the same width. The rule should therefore give the same
 * answer each time for a width.
 */
#include "shared/widgets/masonry_layout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace kestrine {

MasonryLayout::MasonryLayout(QWidget* parent)
    : QLayout(parent)
{
    // The arrangement uses the full rectangle without subtracting margins, so they are set to
    // zero.
    setContentsMargins(0, 0, 0, 0);
}

MasonryLayout::~MasonryLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void MasonryLayout::setColumnRule(ColumnRule rule)
{
    _rule = std::move(rule);
    invalidate();
}

void MasonryLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
    invalidate();
}

QLayoutItem* MasonryLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* MasonryLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    QLayoutItem* item = _items.takeAt(index);
    invalidate();
    return item;
}

MasonryColumns MasonryLayout::columnsAt(int width) const
{
    MasonryColumns columns = _rule ? _rule(width) : MasonryColumns {};
    // At least one column keeps arrange from dividing by zero, whatever the rule returns.
    columns.count = std::max(1, columns.count);
    columns.spacing = std::max(0, columns.spacing);
    return columns;
}

QSize MasonryLayout::sizeHint() const
{
    // Before the layout has a geometry, 400 stands in for the width so a height can be worked out.
    const int width = geometry().width() > 0 ? geometry().width() : 400;
    return { width, heightForWidth(width) };
}

QSize MasonryLayout::minimumSize() const
{
    return { 0, 0 };
}

int MasonryLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void MasonryLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _current = columnsAt(rect.width());
    arrange(rect, true);
}

int MasonryLayout::arrange(const QRect& rect, bool apply) const
{
    const MasonryColumns columns = columnsAt(rect.width());
    // Gaps come off before the division: 410 pixels with three columns and a gap of 10 give (410 -
    // 20) / 3 = 130 each.
    const int columnWidth = std::max(1, (rect.width() - columns.spacing * (columns.count - 1)) / columns.count);
    // Each column's bottom, less one gap, so the first item of a column starts at the top.
    std::vector<int> heights(size_t(columns.count), -columns.spacing);
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        // On a tie min_element gives the first, so the leftmost column wins and the first row
        // fills from left to right.
        const auto shortest = std::min_element(heights.begin(), heights.end());
        const int column = int(shortest - heights.begin());
        const int top = *shortest + columns.spacing;
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
        if (apply) {
            const int x = rect.x() + column * (columnWidth + columns.spacing);
            item->setGeometry(QRect(x, rect.y() + top, columnWidth, height));
        }
        *shortest = top + height;
    }
    // With no items placed the columns still stand at minus one gap, which is raised to zero here.
    return std::max(0, *std::max_element(heights.begin(), heights.end()));
}

} // namespace kestrine
