#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

#include <framework/app/menu.h>

namespace trellis::app::detail {

using MenuActionHandler = std::function<void(MenuAction)>;

// A GTK menu bar showing `menus`; activating an item calls `on_action` with the item's action.
// Keys that the web view handles itself (the editing commands) get no accelerator here, so pages still
// receive them; the others are bound in `accelerators`.
GtkWidget* build_menu_bar(std::vector<Menu> const& menus, MenuActionHandler on_action,
                          GtkAccelGroup* accelerators);

} // namespace trellis::app::detail
