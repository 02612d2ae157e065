#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <tests/support/test_context.h>
#include <unistd.h>

#include <framework/app/app.h>
#include <framework/app/webview_window.h>

namespace trellis::app {
namespace {

url::Url blank() {
    return url::Url::parse("about:blank").release_value();
}

// Each test runs the application in a child process: run() never returns.
TEST(AppRun, FailedSetupEndsWith101) {
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .setup([](AppHandle&) -> Result<void> { return Error{"boom"}; })
                           .build(test_context());
            app->run([](AppHandle&, RunEvent) {});
        },
        testing::ExitedWithCode(101), "^Failed to setup app: boom\n$");
}

TEST(AppRun, ExitDeliversTheExitEventOnceAndEndsWithItsCode) {
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .setup([](AppHandle& handle) -> Result<void> {
                               handle.exit(3);
                               handle.exit(4);
                               return {};
                           })
                           .build(test_context());
            app->run([](AppHandle&, RunEvent event) {
                std::fprintf(stderr, "%s;", event == RunEvent::Ready ? "ready" : "exit");
            });
        },
        testing::ExitedWithCode(3), "^ready;exit;$");
}

TEST(AppRun, ClosingTheLastWindowEndsTheApplication) {
    EXPECT_EXIT(
        {
            auto app =
                Builder()
                    .setup([](AppHandle& handle) -> Result<void> {
                        TRY(WebviewWindowBuilder(handle, "main", blank()).build());
                        handle.run_on_main_thread([handle] {
                            std::fprintf(stderr, "%s;", handle.get_webview_window("main") ? "open" : "none");
                            // As the user would, through the window manager's close button.
                            GList* toplevels = gtk_window_list_toplevels();
                            for (GList* each = toplevels; each != nullptr; each = each->next)
                                gtk_window_close(GTK_WINDOW(each->data));
                            g_list_free(toplevels);
                        });
                        return {};
                    })
                    .build(test_context());
            app->run([](AppHandle& handle, RunEvent event) {
                if (event == RunEvent::Exit)
                    std::fprintf(stderr, "exit;");
                (void)handle;
            });
        },
        testing::ExitedWithCode(0), "^open;exit;$");
}

// The first menu item titled `title` in the menu bars of the application's windows.
GtkMenuItem* find_menu_item(GtkWidget* widget, std::string const& title) {
    if (GTK_IS_MENU_ITEM(widget)) {
        char const* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        if (label != nullptr && title == label)
            return GTK_MENU_ITEM(widget);
        if (auto* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
            return find_menu_item(submenu, title);
        return nullptr;
    }
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkMenuItem* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* each = children; each != nullptr && found == nullptr; each = each->next)
        found = find_menu_item(GTK_WIDGET(each->data), title);
    g_list_free(children);
    return found;
}

TEST(AppRun, TheQuitMenuItemDeliversTheExitEventOnceAndEndsWithZero) {
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .setup([](AppHandle& handle) -> Result<void> {
                               TRY(WebviewWindowBuilder(handle, "main", blank()).build());
                               handle.run_on_main_thread([] {
                                   GList* toplevels = gtk_window_list_toplevels();
                                   GtkMenuItem* quit = nullptr;
                                   for (GList* each = toplevels; each != nullptr && quit == nullptr;
                                        each = each->next)
                                       quit = find_menu_item(GTK_WIDGET(each->data), "Quit T");
                                   g_list_free(toplevels);
                                   std::fprintf(stderr, "%s;", quit != nullptr ? "found" : "no quit item");
                                   if (quit != nullptr)
                                       gtk_menu_item_activate(quit);
                               });
                               return {};
                           })
                           .build(test_context());
            app->run([](AppHandle&, RunEvent event) {
                if (event == RunEvent::Exit)
                    std::fprintf(stderr, "exit;");
            });
        },
        testing::ExitedWithCode(0), "^found;exit;$");
}

// How a desktop session or `kill` asks a program to quit: a signal to the whole process.
class QuitSignal : public testing::TestWithParam<int> {};

TEST_P(QuitSignal, DeliversTheExitEventOnceAndEndsWithZero) {
    int const quit_signal = GetParam();
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .setup([](AppHandle& handle) -> Result<void> {
                               TRY(WebviewWindowBuilder(handle, "main", blank()).build());
                               return {};
                           })
                           .build(test_context());
            app->run([quit_signal](AppHandle&, RunEvent event) {
                std::fprintf(stderr, "%s;", event == RunEvent::Ready ? "ready" : "exit");
                if (event == RunEvent::Ready)
                    kill(getpid(), quit_signal);
            });
        },
        testing::ExitedWithCode(0), "^ready;exit;$");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](auto const& info) { return std::string(sigabbrev_np(info.param)); });

enum class QuitBy {
    Signal,
    Exit,
};

void PrintTo(QuitBy quit_by, std::ostream* out) {
    *out << (quit_by == QuitBy::Signal ? "a signal" : "AppHandle::exit");
}

// Runs the main loop, nested, for `milliseconds`: GLib's worker thread hands a caught signal on to its
// source, so the source is dispatched a moment after the signal, not at once.
void turn_the_loop_for(unsigned milliseconds) {
    bool over = false;
    g_timeout_add(
        milliseconds,
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    while (!over)
        g_main_context_iteration(nullptr, TRUE);
}

// More SIGTERMs while the exit handler runs, as when a session repeats its request during a long
// installation at exit: the loop turns in between, yet nothing is delivered again and the process is
// not ended by the signal's default action.
class QuitSignalDuringExit : public testing::TestWithParam<QuitBy> {};

TEST_P(QuitSignalDuringExit, DeliversNothingMore) {
    QuitBy const quit_by = GetParam();
    EXPECT_EXIT(
        {
            auto app = Builder().build(test_context());
            app->run([quit_by](AppHandle& handle, RunEvent event) {
                if (event == RunEvent::Ready) {
                    std::fprintf(stderr, "ready;");
                    if (quit_by == QuitBy::Signal)
                        kill(getpid(), SIGTERM);
                    else
                        handle.exit(0);
                    return;
                }
                std::fprintf(stderr, "exit;");
                for (int round = 0; round < 2; ++round) {
                    kill(getpid(), SIGTERM);
                    turn_the_loop_for(300);
                }
                std::fprintf(stderr, "handled;");
            });
        },
        testing::ExitedWithCode(0), "^ready;exit;handled;$");
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitSignalDuringExit, testing::Values(QuitBy::Signal, QuitBy::Exit),
                         [](auto const& info) { return info.param == QuitBy::Signal ? "Signal" : "Exit"; });

TEST(AppRun, WindowLabelsAreCheckedAndUnique) {
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .setup([](AppHandle& handle) -> Result<void> {
                               auto bad = WebviewWindowBuilder(handle, "main window", blank()).build();
                               std::fprintf(stderr, "%s;", bad ? "built" : bad.error().message.c_str());
                               TRY(WebviewWindowBuilder(handle, "main", blank()).build());
                               auto twice = WebviewWindowBuilder(handle, "main", blank()).build();
                               std::fprintf(stderr, "%s;", twice ? "built" : twice.error().message.c_str());
                               handle.exit(0);
                               return {};
                           })
                           .build(test_context());
            app->run([](AppHandle&, RunEvent) {});
        },
        testing::ExitedWithCode(0),
        "^Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`, got \"main window\";"
        "a window with label `main` already exists;$");
}

TEST(AppRun, ComponentsGetTheirSettingsAndStateIsFoundByType) {
    EXPECT_EXIT(
        {
            auto app = Builder()
                           .manage(std::make_shared<int>(42))
                           .component({"greeter",
                                       [](AppHandle& handle, nlohmann::json const& settings) -> Result<void> {
                                           std::fprintf(stderr, "%s %d;",
                                                        settings.at("word").get<std::string>().c_str(),
                                                        *handle.state<int>());
                                           return {};
                                       }})
                           .component({"quiet",
                                       [](AppHandle&, nlohmann::json const& settings) -> Result<void> {
                                           std::fprintf(stderr, "%s;", settings.is_null() ? "null" : "set");
                                           return {};
                                       }})
                           .build(test_context());
            std::exit(app ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^hello 42;null;$");
}

TEST(AppRun, BuildFailsForAStateTypeManagedTwiceAndForAFailingComponent) {
    EXPECT_EXIT(
        {
            auto twice = Builder()
                             .manage(std::make_shared<int>(1))
                             .manage(std::make_shared<int>(2))
                             .build(test_context());
            auto failing = Builder()
                               .component({"broken",
                                           [](AppHandle&, nlohmann::json const&) -> Result<void> {
                                               return Error{"no endpoint"};
                                           }})
                               .build(test_context());
            std::fprintf(stderr, "%s;%s;", twice ? "built" : "refused",
                         failing ? "built" : failing.error().message.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^refused;no endpoint;$");
}

} // namespace
} // namespace trellis::app
