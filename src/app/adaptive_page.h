#pragma once

#include "app/routing/route_state.h"
#include "core/navigation/navigator.h"

#include <any>
#include <functional>

class QWidget;

namespace kestrine {

struct PageContext;

// The page of a router location: keyed by the location's page key, named after the route (or its
// path pattern), with the path parameters and then the query parameters as its arguments.
RoutePage adaptivePage(const RouteState& state, QWidget* child);

// Builds the view of a page pushed directly on a navigator.
using RouteViewBuilder = PageViewBuilder;

// A plain full-screen page pushed directly on a navigator, without a location or a name; T is the
// type of the result it pops with.
template <class T = std::any> struct AdaptiveRoute {
    RouteViewBuilder builder;
};

template <class T = std::any> AdaptiveRoute<T> adaptiveRoute(RouteViewBuilder builder)
{
    return AdaptiveRoute<T> { std::move(builder) };
}

} // namespace kestrine
