#pragma once

#include "app/adaptive_page.h"
#include "app/routing/route_matcher.h"
#include "app/routing/router_stack.h"
#include "core/navigation/navigator.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kestrine {

// The path router of the application: it maps locations to pages on a root stack and on the page
// stacks of the tab shell's branches, and asks its redirect before every navigation and on every
// refresh.
class AppRouter final : public Navigator {
    Q_OBJECT
public:
    // More redirects in a row than this end in an error page.
    static constexpr int kRedirectLimit = 5;

    // Where a location's path must go instead; none to stay.
    using Redirect = std::function<std::optional<QString>(const QString& path)>;

    AppRouter(RouteTable table, Redirect redirect, QString initialLocation, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppRouter)

    const RouteTable& table() const { return _table; }
    const RouterStack& stack() const { return _stack; }
    QString initialLocation() const { return _initialLocation; }
    // The location of the topmost page that has one.
    QString location() const;

    void go(const QString& location, std::any extra = {}) override;
    QCoro::Task<std::optional<std::any>> push(const QString& location, std::any extra = {}) override;
    // Pushes a page without a location on the navigator that holds `from`: the branch it sits in
    // while that branch is shown, else the root.
    template <class T> QCoro::Task<std::optional<T>> push(AdaptiveRoute<T> route, const QWidget* from = nullptr)
    {
        std::optional<std::any> value = co_await pushDirect(std::move(route.builder), branchOf(from));
        if constexpr (std::is_same_v<T, std::any>) {
            co_return value;
        } else {
            co_return resultAs<T>(value);
        }
    }
    void replace(const QString& location, std::any extra = {}) override;
    QCoro::Task<std::optional<std::any>> pushView(PageViewBuilder builder, const QWidget* from = nullptr) override;
    void replaceView(PageViewBuilder builder) override;
    bool canPop() const override;
    void pop(std::optional<std::any> result = std::nullopt) override;

    int currentBranch() const { return _stack.currentBranch; }
    // Shows branch `index` of the shell with the pages it kept, or from its first location when
    // `initialLocation` is true (or it has none yet).
    void goBranch(int index, bool initialLocation = false);

    // Runs the redirect again for the current location.
    void refresh();
    // Counts a change of what the redirect reads and refreshes on the next event-loop turn.
    void notifyRefresh();
    int refreshCount() const { return _refreshCount; }

    // How the pages the change being shown removes leave: as their learner asked (a pop, a page's
    // own replace) or by a route they did not ask for (`go`, the shell brought back above them, a
    // redirect), whose pages keep their work without asking (`LeaveGuards::keepRemoved`).
    enum class Removal { asked, withoutAsking };
    Removal removal() const { return _removal; }

    // The branch whose navigator holds `widget` (pages inside a branch carry it), if any.
    static std::optional<int> branchOf(const QWidget* widget);
    static const char* const kBranchProperty;

Q_SIGNALS:
    void changed();

private:
    RouteMatch resolve(const QString& location) const;
    RouterPage pageFor(const RouteMatch& match, QString key, std::any extra) const;
    QString nextPushKey(const QString& base);
    // A push into a branch brings the shell back to the top: the full-screen pages above it leave
    // as `removal` says (a push removes them without asking them).
    void place(RouterPage page, const RouteMatch& match, Removal removal = Removal::withoutAsking);
    void pushIntoBranch(int branch, RouterPage page, Removal removal);
    void dropAboveShell();
    void setStack(RouterStack next, Removal removal = Removal::asked);
    QCoro::Task<std::optional<std::any>> pushDirect(RouteViewBuilder builder, std::optional<int> branch);
    RouterPage directPage(RouteViewBuilder builder);

    RouteTable _table;
    Redirect _redirect;
    QString _initialLocation;
    RouterStack _stack;
    int _pushCount = 0;
    int _refreshCount = 0;
    bool _refreshQueued = false;
    Removal _removal = Removal::asked;
};

} // namespace kestrine
