#pragma once

#include <functional>

namespace trellis::app {

class AppHandle;

enum class RunEvent {
    Ready, // the event loop runs and the setup handler has succeeded
    Exit,  // the last event of a run: the application is about to end or restart
};

using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;

} // namespace trellis::app
