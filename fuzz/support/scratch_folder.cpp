#include <cstdlib>
#include <string>

#include <fuzz/support/check.h>
#include <fuzz/support/scratch_folder.h>

namespace jyv::fuzz {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::error_code error;
    auto const temporary = fs::temp_directory_path(error);
    check(!error, "a temporary folder is available", error.message());
    std::string pattern = (temporary / (std::string(prefix) + "-XXXXXX")).string();
    check(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made", pattern);
    m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    empty_folder(m_path);
    std::error_code ignored;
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

} // namespace jyv::fuzz
