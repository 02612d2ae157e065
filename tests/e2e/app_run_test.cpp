#include <cstdio>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <framework/app/app.h>
#include <framework/app/webview_window.h>

namespace trellis::app {
namespace {

Context test_context() {
    return Context{
        .config = {.product_name = "T",
                   .version = "1.2.3",
                   .identifier = "test.trellis.app",
                   .build = {.dev_url = url::Url::parse("http://localhost:1/").release_value(),
                             .frontend_url = url::Url::parse("https://t.test/").release_value()},
                   .bundle = {},
                   .plugins = {{"greeter", nlohmann::json{{"word", "hello"}}}}},
        .package_info = {.name = "T",
                         .version = {1, 2, 3, {}, {}},
                         .authors = "",
                         .description = "",
                         .package_name = "t"},
        .app_icon = std::nullopt,
        .default_window_icon = {},
        .authority = nullptr,
        .assets = std::make_unique<AssetTable>(),
    };
}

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
