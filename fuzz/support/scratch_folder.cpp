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

void empty_folder(fs::path const& folder) {
    std::error_code error;
    // Owner bits first, top down, so that every folder can be walked and emptied.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    for (auto const& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

} // namespace jyv::fuzz
