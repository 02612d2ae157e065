#pragma once

#include <filesystem>
#include <string_view>

namespace jyv::fuzz {

// A fresh folder in the temporary folder, deleted with everything in it when the process ends normally.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix);
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;
    ~ScratchFolder();

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Gives every folder below `folder` its owner's read, write and search bits, so that it can be walked
// and emptied: unpacked folders may lack them.
void make_walkable(std::filesystem::path const& folder);

// Deletes everything below `folder`, which stays, whatever modes the entries have.
void empty_folder(std::filesystem::path const& folder);

} // namespace jyv::fuzz
