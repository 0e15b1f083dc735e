#pragma once

#include "app/adaptive_page.h"
#include "app/routing/route_table.h"
#include "shared/widgets/pending_result.h"

#include <memory>
#include <vector>

namespace kestrine {

// One page of the router's stacks: a location's page, an error page, or a page pushed directly.
struct RouterPage {
    QString key;
    RouteState state;
    // The route that builds it; null for error pages and directly pushed pages.
    const RouteEntry* route = nullptr;
    // The builder of a directly pushed page.
    std::shared_ptr<const RouteViewBuilder> direct;
    // Completed when the page leaves the stack; present for pushed pages.
    std::shared_ptr<PendingResult> result;

    bool isError() const { return state.hasError(); }
    bool isDirect() const { return direct != nullptr; }
    bool hasLocation() const { return !isDirect(); }
};

// An entry of the root stack: a full-screen page, or the tab shell.
struct RootSlot {
    bool isShell = false;
    RouterPage page;
};

// What the router shows: the root stack (the last entry on top) and, while the shell is in it, the
// page stacks of the shell's branches.
struct RouterStack {
    std::vector<RootSlot> root;
    int currentBranch = 0;
    std::vector<std::vector<RouterPage>> branches;

    int shellPosition() const
    {
        for (size_t i = 0; i < root.size(); ++i) {
            if (root[i].isShell) {
                return int(i);
            }
        }
        return -1;
    }
    bool hasShell() const { return shellPosition() >= 0; }
    bool shellOnTop() const { return !root.empty() && root.back().isShell; }
};

} // namespace kestrine
