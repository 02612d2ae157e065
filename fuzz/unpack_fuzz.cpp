// Release archives (gzip-compressed tar) unpacked into a temporary folder before the installation.
//
// The archive is unpacked into <scratch>/box/inner. Whether it is accepted or refused, nothing may be
// written beside inner, and no symbolic link inside it may lead out of it. The process runs where only
// the scratch and libFuzzer's own folders are writable, so a fault cannot harm the machine.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fuzz/support/check.h>
#include <fuzz/support/read_only_sandbox.h>
#include <fuzz/support/scratch_folder.h>
#include <sys/mount.h>
#include <unistd.h>

#include <framework/updater/unpack.h>

namespace fs = std::filesystem;

namespace {

// The scratch is a small file system of its own: quick to write, and an archive that unpacks to more
// than it holds fails instead of filling the disk.
struct Folders {
    jyv::fuzz::ScratchFolder scratch{"jyv-unpack-fuzz"};
    fs::path box = scratch.path() / "box";
    fs::path inner = box / "inner";

    Folders() {
        jyv::fuzz::check(::mount("tmpfs", scratch.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                 "size=256m,mode=0700") == 0,
                         "the scratch file system can be mounted", std::strerror(errno));
        fs::create_directories(inner);
    }
    ~Folders() { ::umount2(scratch.path().c_str(), MNT_DETACH); }
};

Folders& folders() {
    static Folders instance;
    return instance;
}

// The folders libFuzzer writes to: corpora and artifact folders named on the command line, the working
// folder, and the temporary folder where merging keeps its control file and the scratch lies.
std::vector<fs::path> libfuzzer_folders(int argc, char** argv) {
    std::vector<fs::path> result = {fs::current_path(), fs::temp_directory_path()};
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        for (std::string_view const flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            if (argument.starts_with(flag)) {
                auto const path = fs::absolute(argument.substr(flag.size()));
                result.push_back(argument.ends_with('/') ? path : path.parent_path());
            }
        }
        std::error_code error;
        if (!argument.starts_with('-') && fs::is_directory(argument, error))
            result.emplace_back(argument);
    }
    return result;
}

std::vector<std::string> names_in(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Where `relative` leads from the real folder `start` when every link met is followed; past a missing
// name the rest is taken as written. Nothing for a loop, which leads nowhere.
std::optional<fs::path> follow(fs::path const& start, fs::path const& relative, int hops = 0) {
    if (hops > 40)
        return std::nullopt;
    fs::path current = relative.is_absolute() ? fs::path("/") : start;
    for (auto const& part : relative.relative_path()) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        auto const next = current / part;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(next, error))) {
            current = next;
            continue;
        }
        auto const resolved = follow(current, fs::read_symlink(next, error), hops + 1);
        if (!resolved)
            return std::nullopt;
        current = *resolved;
    }
    return current;
}

bool is_within(fs::path const& path, fs::path const& root) {
    auto const [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

void check_nothing_left_the_folder() {
    auto const& paths = folders();
    jyv::fuzz::check(names_in(paths.scratch.path()) == std::vector<std::string>{"box"},
                     "nothing is written beside the box", paths.scratch.path().string());
    jyv::fuzz::check(names_in(paths.box) == std::vector<std::string>{"inner"},
                     "nothing is written beside the folder unpacked into", paths.box.string());
    auto const root = fs::canonical(paths.inner);
    jyv::fuzz::make_walkable(paths.inner);
    for (auto const& entry : fs::recursive_directory_iterator(paths.inner)) {
        if (!fs::is_symlink(entry.symlink_status()))
            continue;
        auto const target = fs::read_symlink(entry.path());
        auto const leads_to = follow(fs::canonical(entry.path().parent_path()), target);
        jyv::fuzz::check(!leads_to || is_within(*leads_to, root), "no link leads out of the folder",
                         entry.path().string() + " -> " + target.string());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    jyv::fuzz::enter_read_only_sandbox(libfuzzer_folders(*argc, *argv));
    (void)folders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const& paths = folders();
    (void)trellis::updater::unpack_bundle({data, size}, paths.inner);
    check_nothing_left_the_folder();
    jyv::fuzz::empty_folder(paths.inner);
    return 0;
}
