#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include <framework/core/result.h>

namespace trellis::app {

class AppHandle;

// A piece of the framework that the application opts into. Its settings are the configuration's
// entry under its name (null when there is none); a failed initialisation fails the build.
struct Component {
    std::string name;
    std::function<Result<void>(AppHandle&, nlohmann::json const& settings)> initialise;
};

} // namespace trellis::app
