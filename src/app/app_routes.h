#pragma once

#include "app/routing/route_table.h"

class QWidget;

namespace kestrine {

// The application's route table: 24 full-screen routes, then the tab shell with five branches.
RouteTable appRoutes();

// The quick-capture bubble that the shell lays over the notes tab on narrow windows.
QWidget* buildShootBubble(const PageContext& context);

} // namespace kestrine
