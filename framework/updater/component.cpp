#include <framework/app/running_executable.h>
#include <framework/updater/component.h>
#include <framework/updater/settings.h>

namespace trellis::updater {

static nlohmann::json const& configured_settings(app::AppHandle const& app) {
    static nlohmann::json const none;
    auto const& plugins = app.config().plugins;
    auto const entry = plugins.find("updater");
    return entry == plugins.end() ? none : entry->second;
}

app::Component component() {
    return {"updater", [](app::AppHandle&, nlohmann::json const& settings) -> Result<void> {
                TRY(Settings::parse(settings));
                return {};
            }};
}

Result<Updater> updater_for(app::AppHandle const& app) {
    return Updater::make(configured_settings(app), app.package_info().version, app::running_executable());
}

} // namespace trellis::updater
