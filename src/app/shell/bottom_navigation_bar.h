#pragma once

#include "app/shell/nav_item.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace kestrine {

// One destination of the bottom bar: the icon over its label, the selected one on a pill.
class BottomNavigationItem final : public QAbstractButton {
    Q_OBJECT
public:
    BottomNavigationItem(const NavItem& item, QWidget* parent);
    Q_DISABLE_COPY_MOVE(BottomNavigationItem)

    const NavItem& item() const { return _item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NavItem _item;
};

// The tab bar of narrow windows along the bottom edge.
class BottomNavigationBar final : public QWidget {
    Q_OBJECT
public:
    BottomNavigationBar(const std::vector<NavItem>& items, QWidget* parent);
    Q_DISABLE_COPY_MOVE(BottomNavigationBar)

    void setCurrentIndex(int index);
    int currentIndex() const { return _currentIndex; }
    BottomNavigationItem* item(int index) const { return _items.at(size_t(index)); }
    int count() const { return int(_items.size()); }

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<BottomNavigationItem*> _items;
    int _currentIndex = -1;
};

} // namespace kestrine
