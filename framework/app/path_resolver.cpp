#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <framework/app/path_resolver.h>

namespace trellis::app {

namespace fs = std::filesystem;

PathResolver::PathResolver(std::string identifier, EnvLookup env, HomeLookup home_from_user_database)
    : m_identifier(std::move(identifier)), m_env(std::move(env)),
      m_home_from_user_database(std::move(home_from_user_database)) {}

static std::optional<fs::path> passwd_home() {
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0')
        return std::nullopt;
    return fs::path(found->pw_dir);
}

PathResolver PathResolver::for_process(std::string identifier) {
    auto env = [](char const* name) -> std::optional<std::string> {
        char const* value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    };
    return PathResolver(std::move(identifier), env, passwd_home);
}

Result<fs::path> PathResolver::home_dir() const {
    if (auto home = m_env("HOME"); home && !home->empty())
        return fs::path(*home);
    if (auto home = m_home_from_user_database())
        return *home;
    return Error{"Could not determine the home folder"};
}

std::optional<fs::path> PathResolver::absolute_env(char const* name) const {
    // The XDG base-directory rules ignore relative values.
    auto value = m_env(name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return fs::path(*value);
}

Result<fs::path> PathResolver::app_data_dir() const {
    auto data_home = absolute_env("XDG_DATA_HOME");
    if (!data_home)
        data_home = TRY(home_dir()) / ".local" / "share";
    return *data_home / m_identifier;
}

Result<fs::path> PathResolver::download_dir() const {
    auto const home = TRY(home_dir());
    auto config_home = absolute_env("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream file(config_home / "user-dirs.dirs");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto dir = parse_download_dir(text.str(), home))
            return *dir;
    }
    return home / "Downloads";
}

// A value is a double-quoted shell string that starts with "$HOME/" or "/"; a backslash quotes the
// character after it.
static std::optional<fs::path> parse_user_dir_value(std::string_view value, fs::path const& home) {
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    std::string text;
    std::size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    if (i == value.size())
        return std::nullopt;
    std::string_view const home_prefix = "$HOME";
    if (text.starts_with(home_prefix)) {
        std::string_view rest = std::string_view(text).substr(home_prefix.size());
        if (!rest.empty() && rest.front() != '/')
            return std::nullopt;
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
        return rest.empty() ? home : home / rest;
    }
    if (text.starts_with('/'))
        return fs::path(text);
    return std::nullopt;
}

static std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::optional<fs::path> parse_download_dir(std::string_view user_dirs, fs::path const& home) {
    std::string_view const key = "XDG_DOWNLOAD_DIR";
    std::optional<fs::path> found;
    while (!user_dirs.empty()) {
        auto const end = user_dirs.find('\n');
        std::string_view line = without_leading_blanks(user_dirs.substr(0, end));
        user_dirs = end == std::string_view::npos ? std::string_view{} : user_dirs.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        line = without_leading_blanks(line.substr(key.size()));
        if (!line.starts_with('='))
            continue;
        line = without_leading_blanks(line.substr(1));
        // The last assignment wins, as when the file is sourced by a shell.
        if (auto dir = parse_user_dir_value(line, home))
            found = std::move(dir);
    }
    return found;
}

} // namespace trellis::app
