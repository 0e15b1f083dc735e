#pragma once

#include "app/routing/route_state.h"

#include <functional>
#include <vector>

class QWidget;

namespace kestrine {

class NavigationShell;
struct PageContext;

// Builds the page of a route (through adaptivePage).
using PageBuilder = std::function<RoutePage(const RouteState&, const PageContext&)>;
// Builds only the view; the router wraps it in its default page.
using ViewBuilder = std::function<QWidget*(const RouteState&, const PageContext&)>;
// Builds the frame around the shell's branches.
using ShellBuilder = std::function<QWidget*(NavigationShell*, const PageContext&)>;

// One location pattern of the router: segments starting with ":" are path parameters.
struct RouteEntry {
    QString path;
    QString name;
    PageBuilder pageBuilder;
    ViewBuilder viewBuilder;
};

// One tab of the shell; its first route is its initial location.
struct ShellBranch {
    std::vector<RouteEntry> routes;

    QString initialLocation() const { return routes.empty() ? QString() : routes.front().path; }
};

// The tab shell: branches that each keep their own page stack.
struct ShellRoute {
    std::vector<ShellBranch> branches;
    ShellBuilder builder;
};

// Every location the router knows: the full-screen routes in order, then the shell.
struct RouteTable {
    std::vector<RouteEntry> routes;
    ShellRoute shell;

    // The full-screen routes and the shell route.
    int entryCount() const { return int(routes.size()) + 1; }
};

} // namespace kestrine
