#include <string>
#include <system_error>

#include <framework/app/download_destination.h>

namespace trellis::app {

namespace fs = std::filesystem;

fs::path propose_download_destination(fs::path const& folder, std::string_view suggested_name,
                                      std::set<fs::path> const& in_progress) {
    auto candidate = folder / suggested_name;
    // Without a suggested name the candidate is the folder itself: there is no name to make free, and
    // the download handler names the file from its address.
    if (suggested_name.empty())
        return candidate;
    auto const first_dot = suggested_name.find('.');
    auto const stem = suggested_name.substr(0, first_dot);
    auto const extension =
        first_dot == std::string_view::npos ? std::string_view{} : suggested_name.substr(first_dot);
    auto const is_taken = [&in_progress](fs::path const& path) {
        std::error_code error;
        return in_progress.contains(path) || fs::exists(fs::symlink_status(path, error));
    };
    for (int counter = 1; is_taken(candidate); ++counter)
        candidate =
            folder / (std::string(stem) + " (" + std::to_string(counter) + ")" + std::string(extension));
    return candidate;
}

} // namespace trellis::app
