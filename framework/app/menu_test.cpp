#include <gtest/gtest.h>

#include <framework/app/menu.h>

namespace trellis::app {
namespace {

// One line per item: "-" for a separator, else the title, with " (disabled)" when it can't be chosen.
std::vector<std::string> describe(Menu const& menu) {
    std::vector<std::string> lines;
    for (auto const& item : menu.items) {
        if (item.kind == MenuItem::Kind::Separator)
            lines.push_back("-");
        else
            lines.push_back(item.title + (item.enabled ? "" : " (disabled)"));
    }
    return lines;
}

TEST(DefaultMenu, HasTheMenusAndItemsInOrder) {
    auto const menus = default_menu("JYV");
    std::vector<std::pair<std::string, std::vector<std::string>>> const expected{
        {"JYV",
         {"About JYV", "-", "Services (disabled)", "-", "Hide JYV", "Hide Others (disabled)", "-",
          "Quit JYV"}},
        {"File", {"Close Window"}},
        {"Edit", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}},
        {"View", {"Fullscreen"}},
        {"Window", {"Minimize", "Maximize", "-", "Close Window"}},
        {"Help", {}},
    };
    ASSERT_EQ(menus.size(), expected.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i].title, expected[i].first);
        EXPECT_EQ(describe(menus[i]), expected[i].second) << menus[i].title;
    }
}

TEST(DefaultMenu, ItemsCarryTheirActions) {
    auto const menus = default_menu("JYV");
    EXPECT_EQ(menus[0].items[0].action, MenuAction::About);
    EXPECT_EQ(menus[0].items[7].action, MenuAction::Quit);
    EXPECT_EQ(menus[1].items[0].action, MenuAction::CloseWindow);
    EXPECT_EQ(menus[2].items[6].action, MenuAction::SelectAll);
    EXPECT_EQ(menus[3].items[0].action, MenuAction::Fullscreen);
    EXPECT_EQ(menus[4].items[3].action, MenuAction::CloseWindow);
}

} // namespace
} // namespace trellis::app
