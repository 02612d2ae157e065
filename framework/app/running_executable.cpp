#include <framework/app/running_executable.h>

namespace trellis::app {

std::filesystem::path const& running_executable() {
    static std::filesystem::path const path = [] {
        std::error_code error;
        auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : resolved;
    }();
    return path;
}

} // namespace trellis::app
