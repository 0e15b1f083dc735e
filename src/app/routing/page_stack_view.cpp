/*
 * Keeps a stack of widgets in step with a list of router entries. Each sync reuses the widgets
 * whose identity is unchanged, builds the others through the factory, retires what is left over
 * and raises the last entry. A leaving widget passes through the removal hook before it is hidden
 * and scheduled for deletion.
 */
#include "app/routing/page_stack_view.h"

#include "app/routing/page_factory.h"

#include <QStackedLayout>

namespace kestrine {

PageStackView::PageStackView(const PageFactory& factory, QWidget* parent)
    : QWidget(parent)
    , _factory(factory)
    , _layout(new QStackedLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
}

void PageStackView::sync(const std::vector<const RouterPage*>& pages)
{
    // The old items move aside; those that still have a widget after the loop below have left the
    // stack.
    std::vector<Item> previous = std::move(_items);
    _items.clear();
    for (const RouterPage* entry : pages) {
        auto same = std::find_if(previous.begin(), previous.end(), [&](const Item& item) {
            if (!item.widget) {
                return false;
            }
            if (!entry) {
                return item.isShell;
            }
            // Key, location and direct builder must all agree. If a key stays while
            // "/documents/7/read" becomes "/documents/8/read", the page is built anew.
            return !item.isShell && item.key == entry->key && item.uri == entry->state.uri
                && item.direct == entry->direct.get();
        });
        if (same != previous.end()) {
            _items.push_back(std::move(*same));
            // Moving an Item only copies its raw pointer, so it is cleared by hand. Otherwise the
            // cleanup loop would delete a widget still in use, and a second equal entry could
            // claim it again.
            same->widget = nullptr;
            continue;
        }
        Item item;
        if (!entry) {
            item.isShell = true;
            item.key = QStringLiteral("shell");
            item.widget = _shellBuilder ? _shellBuilder() : new QWidget();
        } else {
            item.key = entry->key;
            item.uri = entry->state.uri;
            // Kept as an identity to compare with, and not dereferenced.
            item.direct = entry->direct.get();
            item.page = _factory.build(*entry);
            item.widget = item.page.child;
        }
        _layout->addWidget(item.widget);
        _items.push_back(std::move(item));
    }
    // Pages that left the stack go once the event that removed them has been handled, so a page
    // may pop itself from its own button.
    for (Item& gone : previous) {
        if (gone.widget) {
            if (_removalHook) {
                // The hook runs while the page is still in the layout, so it can read the page's
                // state.
                _removalHook(gone.widget);
            }
            _layout->removeWidget(gone.widget);
            gone.widget->hide();
            gone.widget->deleteLater();
        }
    }
    if (!_items.empty()) {
        // Chosen by widget, not by index: reused widgets keep their layout position and new ones
        // are appended. Going from A, C to A, B, C leaves the layout as A, C, B.
        _layout->setCurrentWidget(_items.back().widget);
    }
}

QWidget* PageStackView::currentWidget() const
{
    return _items.empty() ? nullptr : _items.back().widget;
}

const RoutePage* PageStackView::currentPage() const
{
    if (_items.empty() || _items.back().isShell) {
        return nullptr;
    }
    // Points into _items, so the next sync invalidates it.
    return &_items.back().page;
}

std::vector<RoutePage> PageStackView::pages() const
{
    std::vector<RoutePage> pages;
    for (const Item& item : _items) {
        if (!item.isShell) {
            pages.push_back(item.page);
        }
    }
    return pages;
}

QWidget* PageStackView::shellWidget() const
{
    for (const Item& item : _items) {
        if (item.isShell) {
            return item.widget;
        }
    }
    return nullptr;
}

} // namespace kestrine
