#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <framework/app/menu.h>
#include <framework/gtk/menu_bar.h>

namespace trellis::app::detail {
namespace {

class MenuBar : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X server"; }

    void SetUp() override {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        m_accelerators = gtk_accel_group_new();
        gtk_window_add_accel_group(GTK_WINDOW(m_window), m_accelerators);
        m_bar = build_menu_bar(
            default_menu("JYV"), [this](MenuAction action) { m_chosen.push_back(action); }, m_accelerators);
        gtk_container_add(GTK_CONTAINER(m_window), m_bar);
        gtk_widget_show_all(m_window);
    }

    void TearDown() override {
        gtk_widget_destroy(m_window);
        g_object_unref(m_accelerators);
    }

    static std::vector<GtkWidget*> children(GtkWidget* shell) {
        std::vector<GtkWidget*> result;
        GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* each = list; each != nullptr; each = each->next)
            result.push_back(GTK_WIDGET(each->data));
        g_list_free(list);
        return result;
    }

    // "-" for a separator; else the label, "[off]" when insensitive, and the shown accelerator.
    static std::string describe(GtkWidget* item) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(item))
            return "-";
        std::string text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (!gtk_widget_get_sensitive(item))
            text += " [off]";
        GList* closures = gtk_widget_list_accel_closures(item);
        for (GList* each = closures; each != nullptr; each = each->next) {
            auto* closure = static_cast<GClosure*>(each->data);
            auto* found = gtk_accel_group_find(
                gtk_accel_group_from_accel_closure(closure),
                [](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean {
                    return candidate == wanted;
                },
                closure);
            gchar* name = gtk_accelerator_name(found->accel_key, found->accel_mods);
            text += std::string(" ") + name;
            g_free(name);
        }
        g_list_free(closures);
        return text;
    }

    GtkWidget* m_window = nullptr;
    GtkAccelGroup* m_accelerators = nullptr;
    GtkWidget* m_bar = nullptr;
    std::vector<MenuAction> m_chosen;
};

TEST_F(MenuBar, ShowsTheDefaultMenu) {
    std::vector<std::pair<std::string, std::vector<std::string>>> const expected{
        {"JYV",
         {"About JYV", "-", "Services [off]", "-", "Hide JYV <Primary>h", "Hide Others [off]", "-",
          "Quit JYV <Primary>q"}},
        {"File", {"Close Window <Primary>w"}},
        {"Edit", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}},
        {"View", {"Fullscreen F11"}},
        {"Window", {"Minimize <Primary>m", "Maximize", "-", "Close Window"}},
        {"Help", {}},
    };
    auto const menus = children(m_bar);
    ASSERT_EQ(menus.size(), expected.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(menus[i])), expected[i].first);
        std::vector<std::string> items;
        for (auto* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[i]))))
            items.push_back(describe(item));
        EXPECT_EQ(items, expected[i].second) << expected[i].first;
    }
}

TEST_F(MenuBar, ItemsAndKeysReportTheirActions) {
    auto const menus = children(m_bar);
    gtk_menu_item_activate(GTK_MENU_ITEM(children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[2])))[6]));
    gtk_menu_item_activate(GTK_MENU_ITEM(children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[4])))[3]));
    gtk_accel_groups_activate(G_OBJECT(m_window), GDK_KEY_q, GDK_CONTROL_MASK);
    gtk_accel_groups_activate(G_OBJECT(m_window), GDK_KEY_F11, GdkModifierType{});
    EXPECT_EQ(m_chosen, (std::vector<MenuAction>{MenuAction::SelectAll, MenuAction::CloseWindow,
                                                 MenuAction::Quit, MenuAction::Fullscreen}));
}

} // namespace
} // namespace trellis::app::detail
