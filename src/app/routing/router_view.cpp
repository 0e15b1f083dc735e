/*
 * Keeps the widgets on screen in step with the router. Each change signal leads to sync, which
 * copies the router's stacks, hands the root entries to the root view and then the branch stacks
 * to the shell. The root view calls back into buildShell when the shell enters the stack and into
 * removing when a page leaves it. Navigation that happens during a sync is folded into another
 * round of the same loop.
 */
#include "app/routing/router_view.h"

#include "app/app_router.h"
#include "app/routing/navigation_shell.h"
#include "app/routing/navigator_key.h"
#include "app/routing/page_stack_view.h"
#include "core/navigation/leave_guards.h"

#include <QVBoxLayout>

namespace kestrine {

RouterView::RouterView(AppRouter& router, const PageContext& context, NavigatorKey* key, QWidget* parent)
    : QWidget(parent)
    , _router(router)
    , _factory(context)
    , _key(key)
    , _root(new PageStackView(_factory, this))
{
    setObjectName(QStringLiteral("routerView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_root);
    _root->setObjectName(QStringLiteral("rootNavigator"));
    // Both hooks must be in place before the first sync below; without the builder, the root view
    // would put an empty widget where the shell belongs.
    _root->setShellBuilder([this]() { return buildShell(); });
    _root->setRemovalHook([this](QWidget* page) { removing(page); });
    if (_key) {
        _key->attach(_root, context);
    }
    connect(&_router, &AppRouter::changed, this, &RouterView::changed);
    // Shows what the router already holds, since the signal reports only later changes.
    sync();
}

RouterView::~RouterView()
{
    if (_key) {
        _key->detach(_root);
    }
}

QWidget* RouterView::buildShell()
{
    const RouteTable& table = _router.table();
    auto* shell = new NavigationShell(_router, _factory, int(table.shell.branches.size()));
    for (int branch = 0; branch < shell->branchCount(); ++branch) {
        // Pages inside a branch leave through that branch's own stack, so each branch needs the
        // hook as well as the root.
        shell->branch(branch)->setRemovalHook([this](QWidget* page) { removing(page); });
    }
    _shell = shell;
    if (table.shell.builder) {
        // The frame stands in the root stack in place of the shell, so shellWidget() and _shell
        // can be different widgets.
        return table.shell.builder(shell, _factory.context());
    }
    return shell;
}

QWidget* RouterView::shellWidget() const
{
    return _root->shellWidget();
}

const RoutePage* RouterView::currentPage() const
{
    if (const RoutePage* page = _root->currentPage()) {
        return page;
    }
    // The root has no page to report while the shell is on top, so the answer comes from the
    // current branch.
    if (_shell && _root->currentWidget() == _root->shellWidget()) {
        return _shell->branch(_shell->currentIndex())->currentPage();
    }
    return nullptr;
}

void RouterView::changed()
{
    if (_router.removal() == AppRouter::Removal::withoutAsking) {
        // Raised here but lowered only at the end of sync, because a change that arrives during a
        // sync is merged into it and must not cancel the flag of an earlier one.
        _withoutAsking = true;
    }
    sync();
}

void RouterView::removing(QWidget* page)
{
    if (_withoutAsking) {
        LeaveGuards::of(_router).keepRemoved(page);
    }
}

void RouterView::sync()
{
    // A page built here may navigate at once; that navigation is shown right after this one.
    if (_syncing) {
        _syncAgain = true;
        return;
    }
    _syncing = true;
    do {
        _syncAgain = false;
        // A copy: a navigation during the build replaces the router's stacks.
        const RouterStack stack = _router.stack();
        std::vector<const RouterPage*> pages;
        for (const RootSlot& slot : stack.root) {
            // The pointers lead into the local copy, which lives until the end of this round.
            pages.push_back(slot.isShell ? nullptr : &slot.page);
        }
        _root->sync(pages);
        // Runs after the root sync, which may only now have built the shell. The stack is checked
        // too, because a removed shell lives on until its deferred deletion.
        if (_shell && stack.hasShell()) {
            _shell->sync(stack);
        }
    } while (_syncAgain);
    _syncing = false;
    // Cleared after the last round, so the flag covers removals in repeated rounds too.
    _withoutAsking = false;
}

} // namespace kestrine
