#pragma once

#include <framework/app/context.h>

namespace trellis::app {

// A small application's compiled-in context, as the generator would make it: a product "T" with one
// component's settings, no icon and no permission authority.
inline Context test_context() {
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

} // namespace trellis::app
