#pragma once

#include "app/shell/nav_item.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace kestrine {

// One tab of the sidebar: only its icon, with the label as tooltip.
class SidebarTile final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarTile(const NavItem& item, QWidget* parent);
    Q_DISABLE_COPY_MOVE(SidebarTile)

    const NavItem& item() const { return _item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NavItem _item;
};

// The 64-pixel tab column of wider windows: the brand icon on top, then one tile per tab.
class IconSidebar final : public QWidget {
    Q_OBJECT
public:
    IconSidebar(const std::vector<NavItem>& items, QWidget* parent);
    Q_DISABLE_COPY_MOVE(IconSidebar)

    void setCurrentIndex(int index);
    int currentIndex() const { return _currentIndex; }
    SidebarTile* tile(int index) const { return _tiles.at(size_t(index)); }
    int count() const { return int(_tiles.size()); }

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SidebarTile*> _tiles;
    int _currentIndex = -1;
};

} // namespace kestrine
