#include <cstdlib>
#include <stdexcept>
#include <string>

#include <tests/support/temp_dir.h>

namespace jyv::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix, fs::path const& parent) {
    auto pattern =
        ((parent.empty() ? fs::temp_directory_path() : parent) / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    empty_folder(m_path);
    fs::remove(m_path, ignored);
}

void make_walkable(fs::path const& folder) {
    std::error_code error;
    // Top down: a folder is opened only after its own bits are set.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        std::error_code ignored;
        if (fs::is_directory(it->symlink_status(ignored)))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

void empty_folder(fs::path const& folder) {
    make_walkable(folder);
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

} // namespace jyv::test
