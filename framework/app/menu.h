#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trellis::app {

enum class MenuAction {
    About,
    Services,
    Hide,
    HideOthers,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
    Maximize,
};

struct MenuItem {
    enum class Kind { Action, Separator };

    Kind kind = Kind::Separator;
    MenuAction action = MenuAction::About;
    std::string title;
    bool enabled = true;

    bool operator==(MenuItem const&) const = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;

    bool operator==(Menu const&) const = default;
};

// The application menu every window shows when the application sets none of its own. Items that
// mean nothing on this desktop (the system services, hiding other applications) are shown disabled
// so the menu keeps its familiar shape.
std::vector<Menu> default_menu(std::string_view product_name);

} // namespace trellis::app
