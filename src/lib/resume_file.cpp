#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <src/lib/resume_file.h>

namespace jyv {

namespace fs = std::filesystem;

std::optional<fs::path> resume_file(trellis::app::AppHandle const& app) {
    auto folder = app.path().app_data_dir();
    if (!folder)
        return std::nullopt;
    return folder.value() / "resume-url.txt";
}

std::optional<std::string> read_resume_file(fs::path const& path) {
    int const fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> content;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // One byte past the limit tells a file that is too large from one that fills it exactly.
        std::string buffer(resume_file_limit + 1, '\0');
        std::size_t filled = 0;
        ssize_t count = 0;
        while (filled < buffer.size() &&
               (count = read(fd, buffer.data() + filled, buffer.size() - filled)) > 0)
            filled += static_cast<std::size_t>(count);
        if (count >= 0 && filled <= resume_file_limit) {
            buffer.resize(filled);
            content = std::move(buffer);
        }
    }
    close(fd);
    return content;
}

// Creates `folder` and every missing folder above it, each with mode 0700, as the XDG base directories
// ask of folders that an application makes in the user's data home.
static bool create_private_folders(fs::path const& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error))
        return true;
    auto const parent = folder.parent_path();
    if (parent != folder && !create_private_folders(parent))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

void write_resume_file(fs::path const& path, std::string_view address) {
    if (!create_private_folders(path.parent_path()))
        return;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << address;
}

} // namespace jyv
