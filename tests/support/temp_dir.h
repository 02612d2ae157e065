#pragma once

#include <filesystem>
#include <string_view>

namespace jyv::test {

// A fresh folder, removed with everything in it at destruction. Folders without their owner's
// permissions, which tests and unpacked archives make, are removed too.
class TempDir {
public:
    // "<prefix>-XXXXXX" in `parent`, or in the system's temporary folder when `parent` is empty.
    explicit TempDir(std::string_view prefix = "jyv-test", std::filesystem::path const& parent = {});
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Gives every folder below `folder` its owner's read, write and search bits, so that it can be walked
// and emptied. Failures are ignored: the callers are cleaning up.
void make_walkable(std::filesystem::path const& folder);

// Deletes everything below `folder`, which stays, whatever modes the entries have.
void empty_folder(std::filesystem::path const& folder);

} // namespace jyv::test
