#include <framework/app/modules/bundle_type.h>

namespace trellis::app::modules {

std::optional<std::string> bundle_type(std::filesystem::path const& executable) {
    auto const macos = executable.parent_path();
    auto const contents = macos.parent_path();
    auto const bundle = contents.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app" &&
        bundle.stem() != "")
        return "app";
    return std::nullopt;
}

} // namespace trellis::app::modules
