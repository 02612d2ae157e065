#include <framework/app/menu.h>

namespace trellis::app {

static MenuItem action(MenuAction action, std::string title, bool enabled = true) {
    return MenuItem{MenuItem::Kind::Action, action, std::move(title), enabled};
}

static MenuItem separator() {
    return MenuItem{};
}

std::vector<Menu> default_menu(std::string_view product_name) {
    std::string const name(product_name);
    return {
        Menu{name,
             {action(MenuAction::About, "About " + name), separator(),
              action(MenuAction::Services, "Services", false), separator(),
              action(MenuAction::Hide, "Hide " + name), action(MenuAction::HideOthers, "Hide Others", false),
              separator(), action(MenuAction::Quit, "Quit " + name)}},
        Menu{"File", {action(MenuAction::CloseWindow, "Close Window")}},
        Menu{"Edit",
             {action(MenuAction::Undo, "Undo"), action(MenuAction::Redo, "Redo"), separator(),
              action(MenuAction::Cut, "Cut"), action(MenuAction::Copy, "Copy"),
              action(MenuAction::Paste, "Paste"), action(MenuAction::SelectAll, "Select All")}},
        Menu{"View", {action(MenuAction::Fullscreen, "Fullscreen")}},
        Menu{"Window",
             {action(MenuAction::Minimize, "Minimize"), action(MenuAction::Maximize, "Maximize"), separator(),
              action(MenuAction::CloseWindow, "Close Window")}},
        Menu{"Help", {}},
    };
}

} // namespace trellis::app
