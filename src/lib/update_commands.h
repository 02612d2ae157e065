#pragma once

#include <optional>
#include <string>

#include <framework/app/app_handle.h>
#include <src/lib/pending_update.h>

namespace jyv {

// The text a page gets from restart_to_update when no release is pending.
inline constexpr char const* no_pending_update_text = "Chưa có bản mới";

// The pending release's version text, or nothing.
std::optional<std::string> update_ready(PendingUpdate& pending);

// Saves the main window's address for the next start, installs the pending release and restarts into
// it. Comes back only with the text the page gets: nothing pending, why the installation failed (the
// release then stays pending), or why the installed program could not be started (this one then goes
// on running).
std::string restart_to_update(trellis::app::AppHandle const& app, PendingUpdate& pending);

} // namespace jyv
