#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trellis::app::modules {

// The kind of bundle an executable runs from: "app" when it lies in "<name>.app/Contents/MacOS", the
// layout that releases install; nothing for an executable outside a bundle (a build folder).
std::optional<std::string> bundle_type(std::filesystem::path const& executable);

} // namespace trellis::app::modules
