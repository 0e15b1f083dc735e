/*
 * Holds one page stack per shell branch and shows the current one. A switch goes out through
 * goBranch to the router and takes effect here only when sync receives the router's stacks, so the
 * router stays the one authority on the current branch.
 */
#include "app/routing/navigation_shell.h"

#include "app/app_router.h"
#include "app/routing/page_stack_view.h"

#include <QStackedLayout>

namespace kestrine {

NavigationShell::NavigationShell(AppRouter& router, const PageFactory& factory, int branchCount, QWidget* parent)
    : QWidget(parent)
    , _router(router)
    , _layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigationShell"));
    _layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < branchCount; ++i) {
        auto* view = new PageStackView(factory, this);
        view->setObjectName(QStringLiteral("branch%1").arg(i));
        view->setProperty(AppRouter::kBranchProperty, i);
        _layout->addWidget(view);
        _branches.push_back(view);
    }
}

void NavigationShell::goBranch(int index, bool initialLocation)
{
    _router.goBranch(index, initialLocation);
}

void NavigationShell::sync(const RouterStack& stack)
{
    // Stops at the shorter list, so views without a matching stack stay as they are.
    for (size_t i = 0; i < _branches.size() && i < stack.branches.size(); ++i) {
        std::vector<const RouterPage*> pages;
        for (const RouterPage& page : stack.branches[i]) {
            // These pointers lead into the caller's stack, which must stay unchanged until the
            // branch has been synced.
            pages.push_back(&page);
        }
        _branches[i]->sync(pages);
    }
    if (stack.currentBranch >= 0 && size_t(stack.currentBranch) < _branches.size()) {
        _layout->setCurrentWidget(_branches[size_t(stack.currentBranch)]);
    }
    // Emitted after the layout has switched, and only on a change. The index starts at -1, so a
    // first sync to branch 0 emits as well.
    if (_currentIndex != stack.currentBranch) {
        _currentIndex = stack.currentBranch;
        Q_EMIT currentIndexChanged(_currentIndex);
    }
}

} // namespace kestrine
