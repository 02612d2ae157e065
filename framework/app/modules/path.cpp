#include <framework/app/modules/path.h>

namespace trellis::app::modules {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

} // namespace

std::string normalize(std::string_view path) {
    if (path.empty())
        return ".";
    bool const absolute = path.starts_with('/');
    std::vector<std::string_view> segments;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto const segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
            continue;
        }
        segments.push_back(segment);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i)
        normal.append(i == 0 ? "" : "/").append(segments[i]);
    if (normal.empty())
        normal = ".";
    if (path.ends_with('/') && !normal.ends_with('/'))
        normal.push_back('/');
    return normal;
}

std::string join(std::vector<std::string> const& parts) {
    std::string joined;
    for (auto const& part : parts) {
        if (part.empty())
            continue;
        joined.append(joined.empty() ? "" : "/").append(part);
    }
    return normalize(joined);
}

std::string resolve(std::vector<std::string> const& parts, std::string_view working_dir) {
    std::string resolved(working_dir);
    for (auto const& part : parts) {
        if (part.empty())
            continue;
        resolved = is_absolute(part) ? part : resolved + "/" + part;
    }
    return std::string(without_trailing_slashes(normalize(resolved)));
}

std::string basename(std::string_view path, std::optional<std::string_view> suffix) {
    auto const trimmed = without_trailing_slashes(path);
    if (trimmed == "/")
        return "";
    auto const slash = trimmed.rfind('/');
    auto base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (suffix && base.size() > suffix->size() && base.ends_with(*suffix))
        base.remove_suffix(suffix->size());
    return std::string(base);
}

std::string dirname(std::string_view path) {
    auto const trimmed = without_trailing_slashes(path);
    auto const slash = trimmed.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    auto const dir = without_trailing_slashes(trimmed.substr(0, slash));
    return dir.empty() ? "/" : std::string(dir);
}

std::string extname(std::string_view path) {
    auto const base = basename(path);
    auto const dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return base.substr(dot);
}

bool is_absolute(std::string_view path) {
    return path.starts_with('/');
}

Result<std::filesystem::path> base_directory(std::string_view name, PathResolver const& paths) {
    if (name == "appData")
        return paths.app_data_dir();
    if (name == "download")
        return paths.download_dir();
    if (name == "home")
        return paths.home_dir();
    if (name == "temp") {
        std::error_code error;
        auto temp = std::filesystem::temp_directory_path(error);
        if (error)
            return Error{"no folder for temporary files: " + error.message()};
        return temp;
    }
    return Error{"unknown base directory \"" + std::string(name) + "\""};
}

Result<std::string> resolve_directory(std::string_view name, std::optional<std::string> const& path,
                                      PathResolver const& paths) {
    auto const base = TRY(base_directory(name, paths));
    return join({base.string(), path.value_or("")});
}

} // namespace trellis::app::modules
