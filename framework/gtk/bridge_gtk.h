#pragma once

#include <memory>

#include <framework/app/event_hub.h>
#include <framework/app/page_bridge.h>
#include <framework/core/result.h>

namespace trellis::app::detail {

struct AppCore;
struct Window;

// The application's side of the page bridge: one key for the process, the registered modules and the
// pages' event listeners.
struct BridgeHost {
    std::shared_ptr<EventHub> events;
    PageBridge bridge;
};

// Fails only when the kernel gives no random bytes for the key.
Result<std::shared_ptr<BridgeHost>> make_bridge_host(AppCore const& core);

// Gives the web view of `window` the framework's page script, in its main frame at document start, and
// the message channel that the script posts page commands to.
void attach_bridge(AppCore& core, Window& window);

} // namespace trellis::app::detail
