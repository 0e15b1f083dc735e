#pragma once

#include "app/routing/router_stack.h"

#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace kestrine {

class PageFactory;

// One navigator on screen: the pages of a stack, the top one shown, the ones below kept with their
// state. Pages stay while their key and location stay; pages that leave the stack are deleted.
class PageStackView final : public QWidget {
    Q_OBJECT
public:
    PageStackView(const PageFactory& factory, QWidget* parent);
    Q_DISABLE_COPY_MOVE(PageStackView)

    // Builds the widget that stands for the shell in this stack (the root stack only).
    void setShellBuilder(std::function<QWidget*()> builder) { _shellBuilder = std::move(builder); }
    // Called with each page widget that leaves the stack, before it goes.
    void setRemovalHook(std::function<void(QWidget*)> hook) { _removalHook = std::move(hook); }

    // Makes the stack show `pages`, bottom first; a null entry is the shell.
    void sync(const std::vector<const RouterPage*>& pages);

    int count() const { return int(_items.size()); }
    QWidget* currentWidget() const;
    // The top page, or null when the shell (or nothing) is on top.
    const RoutePage* currentPage() const;
    std::vector<RoutePage> pages() const;
    QWidget* shellWidget() const;

private:
    struct Item {
        bool isShell = false;
        QString key;
        QString uri;
        const void* direct = nullptr;
        RoutePage page;
        QWidget* widget = nullptr;
    };

    const PageFactory& _factory;
    QStackedLayout* _layout;
    std::function<QWidget*()> _shellBuilder;
    std::function<void(QWidget*)> _removalHook;
    std::vector<Item> _items;
};

} // namespace kestrine
