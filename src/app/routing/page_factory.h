#pragma once

#include "app/routing/router_stack.h"
#include "core/navigation/page_context.h"

namespace kestrine {

// Builds the pages of the router's stacks. A page whose builder fails (a malformed id, a missing
// extra object) becomes an error page; the application goes on.
class PageFactory final {
public:
    explicit PageFactory(PageContext context)
        : _context(context)
    {
    }

    RoutePage build(const RouterPage& entry) const;
    const PageContext& context() const { return _context; }

private:
    RoutePage errorPage(const RouterPage& entry, const QString& title, const QString& message) const;

    PageContext _context;
};

} // namespace kestrine
