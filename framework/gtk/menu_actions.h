#pragma once

#include <framework/app/menu.h>

namespace trellis::app::detail {

struct AppCore;
struct Window;

// Carries out a menu item chosen in `window`'s menu bar.
void perform_menu_action(AppCore& core, Window& window, MenuAction action);

} // namespace trellis::app::detail
