#pragma once

#include <framework/app/app_handle.h>
#include <framework/app/component.h>
#include <framework/core/result.h>
#include <framework/updater/updater.h>

namespace trellis::updater {

// The updater as an application component: its settings are the configuration's "updater" entry,
// checked when the application is built so a bad endpoint fails at start rather than at the first check.
app::Component component();

// An updater for the running application: the configured settings, the package version and the bundle
// that holds the running executable. Made anew for every check, so each one reads them afresh.
Result<Updater> updater_for(app::AppHandle const& app);

} // namespace trellis::updater
