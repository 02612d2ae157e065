#pragma once

namespace trellis::app::detail {

struct AppCore;

// Makes SIGTERM, SIGINT and SIGHUP quit the application through the main loop, as the Quit menu item
// does: the exit event once, then the process ends with status 0. A logout or `kill` is how a desktop
// program is usually asked to quit here, and the default action would end it without the exit event.
void quit_on_signals(AppCore& core);

} // namespace trellis::app::detail
