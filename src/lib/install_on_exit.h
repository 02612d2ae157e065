#pragma once

#include <framework/app/app_handle.h>
#include <framework/app/run_event.h>

namespace jyv {

// The run-event handler: on the exit event, installs a release that is still pending, so the next start
// runs it. Never restarts, never reports.
void install_on_exit(trellis::app::AppHandle& app, trellis::app::RunEvent event);

} // namespace jyv
