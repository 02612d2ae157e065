#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include <framework/app/invocation.h>
#include <framework/core/result.h>

namespace trellis::app {

// One command of a framework module: its answer to the page, or the error text the page receives.
using ModuleCommand = std::function<Result<nlohmann::json>(Invocation const&)>;

// A framework module that pages reach as "plugin:<name>|<command>". It knows exactly the commands
// of its table; the bridge answers any other name as not found.
struct Module {
    std::string name;
    std::map<std::string, ModuleCommand, std::less<>> commands;
};

// The registered modules by name.
using Modules = std::map<std::string, Module, std::less<>>;

} // namespace trellis::app
