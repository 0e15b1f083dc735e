/*
 * Holds the application's pages as one value, a root stack plus a page list per shell branch. A
 * navigation resolves its location through the redirect, builds a page, edits a copy of the stack
 * and hands it to setStack, which swaps it in, completes the results of pages that left and emits
 * changed(). A pushed page carries a pending result that its caller awaits, so removing a page
 * must also complete it. The branch lists keep the length of the table's branches, which lets the
 * code index them directly.
 */
#include "app/app_router.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

#include <set>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "kestrine.router", QtWarningMsg)

void collectResults(const RouterStack& stack, std::set<PendingResult*>& into)
{
    // The addresses only identify pages for comparison; a shell slot's own page is an empty
    // default.
    for (const RootSlot& slot : stack.root) {
        if (!slot.isShell && slot.page.result) {
            into.insert(slot.page.result.get());
        }
    }
    for (const auto& branch : stack.branches) {
        for (const RouterPage& page : branch) {
            if (page.result) {
                into.insert(page.result.get());
            }
        }
    }
}

void completeAll(const std::vector<RouterPage>& pages)
{
    for (const RouterPage& page : pages) {
        if (page.result) {
            page.result->complete();
        }
    }
}

} // namespace

const char* const AppRouter::kBranchProperty = "kestrineBranch";

AppRouter::AppRouter(RouteTable table, Redirect redirect, QString initialLocation, QObject* parent)
    : Navigator(parent)
    , _table(std::move(table))
    , _redirect(std::move(redirect))
    , _initialLocation(std::move(initialLocation))
{
    // The branch lists must exist before go, which also asks the redirect at once. Nothing can be
    // connected to changed() yet, so a view must read stack() for its start.
    _stack.branches.resize(_table.shell.branches.size());
    go(_initialLocation);
}

QString AppRouter::location() const
{
    // Searches from the top down past pages without a location: a branch with "/notes" under a
    // page from a view builder gives "/notes". If the shown branch has none, the search goes on
    // below the shell.
    for (auto slot = _stack.root.rbegin(); slot != _stack.root.rend(); ++slot) {
        if (!slot->isShell) {
            if (slot->page.hasLocation()) {
                return slot->page.state.uri;
            }
            continue;
        }
        const auto& branch = _stack.branches.at(size_t(_stack.currentBranch));
        for (auto page = branch.rbegin(); page != branch.rend(); ++page) {
            if (page->hasLocation()) {
                return page->state.uri;
            }
        }
    }
    return QString();
}

RouteMatch AppRouter::resolve(const QString& location) const
{
    QString current = parseLocation(location).path == QLatin1String("/") ? _initialLocation : location;
    QStringList history { parseLocation(current).uri };
    for (;;) {
        RouteMatch match = matchLocation(_table, current);
        std::optional<QString> next = _redirect ? _redirect(match.state.matchedLocation) : std::nullopt;
        if (!next) {
            return match;
        }
        const QString nextUri = parseLocation(*next).uri;
        const bool loop = history.contains(nextUri);
        history << nextUri;
        // The history holds the start and each target, so five redirects pass and the sixth gives
        // 7 - 1 > 5, an error. "/a" to "/b" and back to "/a" fails as a loop whatever the count.
        if (loop || history.size() - 1 > kRedirectLimit) {
            RouteMatch failure;
            failure.state.uri = parseLocation(location).uri;
            failure.state.matchedLocation = parseLocation(location).path;
            failure.state.error
                = (loop ? QStringLiteral("redirect loop detected ") : QStringLiteral("too many redirects "))
                + history.join(QStringLiteral(" => "));
            qCWarning(lcRouter).noquote() << failure.state.error;
            return failure;
        }
        current = *next;
    }
}

RouterPage AppRouter::pageFor(const RouteMatch& match, QString key, std::any extra) const
{
    RouterPage page;
    page.key = std::move(key);
    page.state = match.state;
    page.state.extra = std::move(extra);
    page.state.pageKey = page.key;
    page.route = match.route;
    return page;
}

QString AppRouter::nextPushKey(const QString& base)
{
    // One counter serves all pushes: two pushes of "/notes" may become "/notes-p1" and
    // "/notes-p2", distinct from each other and from go's plain "/notes".
    return base + QStringLiteral("-p") + QString::number(++_pushCount);
}

// Leaves one root entry, the shell or a full-screen page. In the shell the target branch is cut to
// one page and the others keep theirs; a full-screen target empties every branch.
void AppRouter::go(const QString& location, std::any extra)
{
    const RouteMatch match = resolve(location);
    RouterPage page = pageFor(match, match.state.matchedLocation, std::move(extra));
    RouterStack next;
    if (match.found() && match.inShell()) {
        next.branches
            = _stack.hasShell() ? _stack.branches : std::vector<std::vector<RouterPage>>(_table.shell.branches.size());
        auto& branch = next.branches[size_t(match.branch)];
        // The same location keeps its page (and whatever it holds).
        auto kept = std::find_if(branch.begin(), branch.end(),
            [&](const RouterPage& p) { return p.key == page.key && p.state.uri == page.state.uri; });
        // A kept page brings its old extra and result, and the new extra is dropped. The uri must
        // match too, so another query makes a new page.
        branch = { kept != branch.end() ? *kept : page };
        next.currentBranch = match.branch;
        next.root.push_back(RootSlot { true, {} });
    } else {
        next.branches.resize(_table.shell.branches.size());
        auto kept = std::find_if(_stack.root.begin(), _stack.root.end(), [&](const RootSlot& s) {
            return !s.isShell && s.page.key == page.key && s.page.state.uri == page.state.uri;
        });
        next.root.push_back(RootSlot { false, kept != _stack.root.end() ? kept->page : page });
    }
    setStack(std::move(next), Removal::withoutAsking);
}

// QCoro tasks start at once, so the page is on the stack when the call returns. The reference
// parameter is read only before the suspension, and the local result outlives the page's stay on
// the stack.
QCoro::Task<std::optional<std::any>> AppRouter::push(const QString& location, std::any extra)
{
    const RouteMatch match = resolve(location);
    RouterPage page = pageFor(match, nextPushKey(match.state.matchedLocation), std::move(extra));
    std::shared_ptr<PendingResult> result = PendingResult::create();
    page.result = result;
    place(std::move(page), match);
    co_return co_await *result;
}

RouterPage AppRouter::directPage(RouteViewBuilder builder)
{
    RouterPage page;
    page.key = nextPushKey(QStringLiteral("route"));
    page.state.pageKey = page.key;
    page.direct = std::make_shared<const RouteViewBuilder>(std::move(builder));
    return page;
}

QCoro::Task<std::optional<std::any>> AppRouter::pushView(PageViewBuilder builder, const QWidget* from)
{
    return pushDirect(std::move(builder), branchOf(from));
}

// Swaps the top full-screen page, or the top of the shown branch if another page lies under it. A
// branch's only page stays, and the new page goes on the root above it.
void AppRouter::replaceView(PageViewBuilder builder)
{
    RouterPage page = directPage(std::move(builder));
    page.result = PendingResult::create();
    RouterStack next = _stack;
    std::shared_ptr<PendingResult> replaced;
    if (!next.root.empty() && !next.root.back().isShell) {
        replaced = next.root.back().page.result;
        next.root.back().page = std::move(page);
    } else if (next.shellOnTop() && next.branches[size_t(next.currentBranch)].size() > 1) {
        auto& branch = next.branches[size_t(next.currentBranch)];
        replaced = branch.back().result;
        branch.back() = std::move(page);
    } else {
        next.root.push_back(RootSlot { false, std::move(page) });
    }
    setStack(std::move(next));
    if (replaced) {
        replaced->complete();
    }
}

QCoro::Task<std::optional<std::any>> AppRouter::pushDirect(RouteViewBuilder builder, std::optional<int> branch)
{
    RouterPage page = directPage(std::move(builder));
    std::shared_ptr<PendingResult> result = PendingResult::create();
    page.result = result;
    // The branch is used only while it is on show. A widget in branch 1 while branch 0 is shown,
    // or a full-screen page over the shell, sends the new page to the root.
    if (branch && _stack.shellOnTop() && *branch == _stack.currentBranch) {
        RouterStack next = _stack;
        next.branches[size_t(*branch)].push_back(std::move(page));
        setStack(std::move(next));
    } else {
        RouterStack next = _stack;
        next.root.push_back(RootSlot { false, std::move(page) });
        setStack(std::move(next));
    }
    co_return co_await *result;
}

void AppRouter::place(RouterPage page, const RouteMatch& match, Removal removal)
{
    if (match.found() && match.inShell()) {
        pushIntoBranch(match.branch, std::move(page), removal);
        return;
    }
    RouterStack next = _stack;
    next.root.push_back(RootSlot { false, std::move(page) });
    setStack(std::move(next));
}

void AppRouter::pushIntoBranch(int branch, RouterPage page, Removal removal)
{
    RouterStack next = _stack;
    // Without a shell, one is added above the root pages with empty branches. Otherwise [shell,
    // page, page] shrinks to [shell], and setStack completes the two pages' results.
    const int shell = next.shellPosition();
    if (shell < 0) {
        next.root.push_back(RootSlot { true, {} });
        next.branches.assign(_table.shell.branches.size(), {});
    } else {
        // The shell comes back to the top; full-screen pages above it leave.
        next.root.resize(size_t(shell) + 1);
    }
    next.branches[size_t(branch)].push_back(std::move(page));
    next.currentBranch = branch;
    setStack(std::move(next), removal);
}

void AppRouter::replace(const QString& location, std::any extra)
{
    const RouteMatch match = resolve(location);
    RouterPage page = pageFor(match, nextPushKey(match.state.matchedLocation), std::move(extra));
    RouterStack next = _stack;
    std::shared_ptr<PendingResult> replaced;
    if (!next.root.empty() && !next.root.back().isShell) {
        replaced = next.root.back().page.result;
        next.root.pop_back();
    } else if (next.shellOnTop()) {
        auto& branch = next.branches[size_t(next.currentBranch)];
        // A branch's only page is taken only if the new page lands in the same branch. Replacing a
        // lone "/notes" by "/profile" therefore keeps "/notes" in branch 0 and adds "/profile" to
        // branch 4.
        if (!branch.empty() && (branch.size() > 1 || (match.found() && match.branch == next.currentBranch))) {
            replaced = branch.back().result;
            branch.pop_back();
        }
    }
    // Written without changed(), so the views see removal and new page as one change. setStack no
    // longer finds the old page, so its result is completed here.
    _stack = std::move(next);
    if (replaced) {
        replaced->complete();
    }
    // The page that replaces itself leaves as it asked.
    place(std::move(page), match, Removal::asked);
}

bool AppRouter::canPop() const
{
    if (_stack.root.size() > 1) {
        return true;
    }
    return _stack.shellOnTop() && _stack.branches[size_t(_stack.currentBranch)].size() > 1;
}

void AppRouter::pop(std::optional<std::any> result)
{
    if (!canPop()) {
        return;
    }
    RouterStack next = _stack;
    std::shared_ptr<PendingResult> popped;
    if (!next.root.back().isShell) {
        popped = next.root.back().page.result;
        next.root.pop_back();
    } else if (auto& branch = next.branches[size_t(next.currentBranch)]; branch.size() > 1) {
        popped = branch.back().result;
        branch.pop_back();
    } else {
        next.root.pop_back(); // the shell itself goes, with its branches
        // Happens when a shell location was pushed over a full-screen page and its branch has no
        // second page. The lists are emptied, not removed, to keep their number.
        for (auto& pages : next.branches) {
            pages.clear();
        }
    }
    if (popped) {
        // Comes before setStack, which completes the results of removed pages without a value.
        popped->complete(std::move(result));
    }
    setStack(std::move(next));
}

void AppRouter::goBranch(int index, bool initialLocation)
{
    if (index < 0 || size_t(index) >= _table.shell.branches.size()) {
        return;
    }
    const auto& pages = _stack.branches[size_t(index)];
    const auto withLocation
        = std::find_if(pages.rbegin(), pages.rend(), [](const RouterPage& p) { return p.hasLocation(); });
    if (!_stack.hasShell() || initialLocation || withLocation == pages.rend()) {
        go(_table.shell.branches[size_t(index)].initialLocation());
        return;
    }
    // The branch comes back as it was left, unless the redirect sends its location elsewhere.
    const QString location = withLocation->state.uri;
    // go resolves the location again and follows the redirect; location is a copy because go
    // replaces the stack it came from.
    if (_redirect && _redirect(withLocation->state.matchedLocation)) {
        go(location);
        return;
    }
    RouterStack next = _stack;
    next.root.resize(size_t(next.shellPosition()) + 1);
    next.currentBranch = index;
    setStack(std::move(next), Removal::withoutAsking);
}

void AppRouter::refresh()
{
    // Cleared first, so that a change reported during this run queues another.
    _refreshQueued = false;
    const QString current = location();
    if (current.isEmpty() || !_redirect) {
        return;
    }
    // go runs only when the redirect objects, since it would otherwise cut away pushed pages.
    if (_redirect(parseLocation(current).path)) {
        go(current);
    }
}

void AppRouter::notifyRefresh()
{
    ++_refreshCount;
    if (_refreshQueued) {
        return;
    }
    // Three calls in one turn add three to the count but run refresh once. Qt drops the queued
    // call if the router is destroyed first.
    _refreshQueued = true;
    QMetaObject::invokeMethod(this, &AppRouter::refresh, Qt::QueuedConnection);
}

void AppRouter::setStack(RouterStack next, Removal removal)
{
    // Pages are matched by pending result, so one that only moved within the stack is not
    // completed. Pages without a result need no completion.
    std::set<PendingResult*> kept;
    collectResults(next, kept);
    std::vector<RouterPage> removed;
    for (const RootSlot& slot : _stack.root) {
        if (!slot.isShell && slot.page.result && !kept.contains(slot.page.result.get())) {
            removed.push_back(slot.page);
        }
    }
    for (const auto& branch : _stack.branches) {
        for (const RouterPage& page : branch) {
            if (page.result && !kept.contains(page.result.get())) {
                removed.push_back(page);
            }
        }
    }
    _stack = std::move(next);
    completeAll(removed);
    // Read by the views while they show this change: what they remove keeps its work first.
    _removal = removal;
    // The value holds only while directly connected slots run; afterwards removal() is back to
    // asked.
    Q_EMIT changed();
    _removal = Removal::asked;
}

std::optional<int> AppRouter::branchOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant branch = w->property(kBranchProperty);
        if (branch.isValid()) {
            return branch.toInt();
        }
    }
    return std::nullopt;
}

} // namespace kestrine
