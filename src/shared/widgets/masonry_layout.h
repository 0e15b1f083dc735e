#pragma once

#include <QLayout>

#include <functional>

namespace kestrine {

// How many columns a masonry grid has at a width, and the gap between its items (across and down).
struct MasonryColumns {
    int count = 1;
    int spacing = 0;
    bool operator==(const MasonryColumns&) const = default;
};

// A masonry grid: items keep their own heights (height for width) and each goes, in order, to
// the column that is shortest so far. The number of columns and the gap follow the layout's width
// by a rule the owner gives.
class MasonryLayout final : public QLayout {
    Q_OBJECT
public:
    using ColumnRule = std::function<MasonryColumns(int width)>;

    explicit MasonryLayout(QWidget* parent = nullptr);
    ~MasonryLayout() override;
    Q_DISABLE_COPY_MOVE(MasonryLayout)

    void setColumnRule(ColumnRule rule);
    // The columns at the width the layout was last given.
    MasonryColumns currentColumns() const { return _current; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures when `apply` is false); gives the height used.
    int arrange(const QRect& rect, bool apply) const;
    MasonryColumns columnsAt(int width) const;

    QList<QLayoutItem*> _items;
    ColumnRule _rule;
    MasonryColumns _current;
};

} // namespace kestrine
