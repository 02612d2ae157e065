#include <optional>
#include <utility>

#include <framework/gtk/menu_bar.h>

namespace trellis::app::detail {

namespace {

struct Accelerator {
    guint key;
    GdkModifierType modifiers;
};

struct ItemAction {
    MenuActionHandler handler;
    MenuAction action;
};

} // namespace

static std::optional<Accelerator> accelerator_of(MenuAction action) {
    switch (action) {
    case MenuAction::Hide:
        return Accelerator{GDK_KEY_h, GDK_CONTROL_MASK};
    case MenuAction::Quit:
        return Accelerator{GDK_KEY_q, GDK_CONTROL_MASK};
    case MenuAction::CloseWindow:
        return Accelerator{GDK_KEY_w, GDK_CONTROL_MASK};
    case MenuAction::Fullscreen:
        return Accelerator{GDK_KEY_F11, GdkModifierType{}};
    case MenuAction::Minimize:
        return Accelerator{GDK_KEY_m, GDK_CONTROL_MASK};
    default:
        return std::nullopt;
    }
}

static void on_activate(GtkMenuItem*, gpointer data) {
    auto const& item = *static_cast<ItemAction*>(data);
    item.handler(item.action);
}

static void delete_item_action(gpointer data, GClosure*) {
    delete static_cast<ItemAction*>(data);
}

static GtkWidget* build_item(MenuItem const& item, MenuActionHandler const& on_action,
                             GtkAccelGroup* accelerators, bool& close_window_bound) {
    if (item.kind == MenuItem::Kind::Separator)
        return gtk_separator_menu_item_new();
    auto* widget = gtk_menu_item_new_with_label(item.title.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new ItemAction{on_action, item.action},
                          delete_item_action, GConnectFlags{});
    auto accelerator = accelerator_of(item.action);
    // "Close Window" is in two menus; one key binding serves both.
    if (item.action == MenuAction::CloseWindow && std::exchange(close_window_bound, true))
        accelerator.reset();
    if (accelerator && item.enabled)
        gtk_widget_add_accelerator(widget, "activate", accelerators, accelerator->key, accelerator->modifiers,
                                   GTK_ACCEL_VISIBLE);
    return widget;
}

GtkWidget* build_menu_bar(std::vector<Menu> const& menus, MenuActionHandler on_action,
                          GtkAccelGroup* accelerators) {
    auto* bar = gtk_menu_bar_new();
    bool close_window_bound = false;
    for (auto const& menu : menus) {
        auto* title = gtk_menu_item_new_with_label(menu.title.c_str());
        auto* submenu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        for (auto const& item : menu.items)
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu),
                                  build_item(item, on_action, accelerators, close_window_bound));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    return bar;
}

} // namespace trellis::app::detail
