#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <framework/core/result.h>

namespace trellis::app {

// The user's folders, found the XDG way. It only computes paths: nothing is tested or created.
class PathResolver {
public:
    using EnvLookup = std::function<std::optional<std::string>(char const* name)>;
    using HomeLookup = std::function<std::optional<std::filesystem::path>()>;

    // `home_from_user_database` is asked only when HOME is unset or empty.
    PathResolver(std::string identifier, EnvLookup env, HomeLookup home_from_user_database);

    // The process environment and the passwd entry of the current user.
    static PathResolver for_process(std::string identifier);

    Result<std::filesystem::path> home_dir() const;
    // $XDG_DATA_HOME (when absolute, else ~/.local/share) joined with the identifier.
    Result<std::filesystem::path> app_data_dir() const;
    // XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Downloads.
    Result<std::filesystem::path> download_dir() const;

private:
    std::optional<std::filesystem::path> absolute_env(char const* name) const;

    std::string m_identifier;
    EnvLookup m_env;
    HomeLookup m_home_from_user_database;
};

// The value of XDG_DOWNLOAD_DIR in the text of a user-dirs.dirs file, with "$HOME" expanded, or
// nothing when the file doesn't set it to "$HOME/..." or an absolute path.
std::optional<std::filesystem::path> parse_download_dir(std::string_view user_dirs,
                                                        std::filesystem::path const& home);

} // namespace trellis::app
