#pragma once

#include <framework/app/invocation.h>

namespace jyv {

// The application's own page commands, after the framework's permission check. Knows exactly
// "update_ready" and "restart_to_update"; for any other name it answers nothing and gives false.
bool route_page_command(trellis::app::Invocation& invocation);

} // namespace jyv
