/*
 * Turns a router location into a page, using its page key for restoration too.
 */
#include "app/adaptive_page.h"

namespace kestrine {

RoutePage adaptivePage(const RouteState& state, QWidget* child)
{
    RoutePage page;
    page.key = state.pageKey;
    page.restorationId = state.pageKey;
    page.name = state.name.isEmpty() ? state.path : state.name;
    page.arguments = state.pathParameters;
    // Inserted last, so a query value replaces a path value of the same name.
    for (auto it = state.queryParameters.cbegin(); it != state.queryParameters.cend(); ++it) {
        page.arguments.insert(it.key(), it.value());
    }
    page.child = child;
    return page;
}

} // namespace kestrine
