#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <src/lib/service_hosts.h>
#include <src/lib/start_address.h>
#include <src/lib/utf8_text.h>

namespace jyv {

namespace fs = std::filesystem;

trellis::url::Url default_start_url() {
    // Made from a compiled-in host name that always parses.
    return trellis::url::Url::parse("https://" + std::string(service_hosts.main) + "/dashboard")
        .release_value();
}

std::optional<fs::path> resume_file(trellis::app::AppHandle const& app) {
    auto folder = app.path().app_data_dir();
    if (!folder)
        return std::nullopt;
    return folder.value() / "resume-url.txt";
}

// The whole content of a regular file. Anything else in its place (a folder, a FIFO that would
// block the start, a device) counts as unreadable.
static std::optional<std::string> read_regular_file(fs::path const& path) {
    int const fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> content;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        content.emplace();
        char buffer[65536];
        ssize_t count;
        while ((count = read(fd, buffer, sizeof buffer)) > 0)
            content->append(buffer, static_cast<std::size_t>(count));
        if (count < 0)
            content.reset();
    }
    close(fd);
    return content;
}

trellis::url::Url start_url_from(std::optional<fs::path> const& resume_path) {
    if (!resume_path)
        return default_start_url();
    auto const content = read_regular_file(*resume_path);
    // Deleted before the content is looked at, whatever it holds; a failure (no such file) is fine.
    unlink(resume_path->c_str());
    if (!content || !is_valid_utf8(*content))
        return default_start_url();
    auto address = trellis::url::Url::parse(trim_white_space(*content));
    if (!address || !is_ours(address.value()))
        return default_start_url();
    return address.release_value();
}

} // namespace jyv
