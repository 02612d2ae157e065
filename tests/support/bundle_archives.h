#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <framework/updater/bundle_swap.h>
#include <framework/updater/install.h>

namespace trellis::updater::testing {

enum class EntryKind {
    File,
    Folder,
    Symlink,
    HardLink,
    CharacterDevice,
    Fifo,
};

// One entry of an archive or of a folder tree made for a test.
struct TestEntry {
    std::string path;
    EntryKind kind = EntryKind::File;
    mode_t mode = 0644;
    std::string data; // a file's content, a link's target
};

enum class Compression {
    Gzip,
    None,
};

// A tar archive of the entries in their order, gzip-compressed unless told. Written with libarchive,
// which keeps paths as given where a tar tool would clean them up.
std::vector<std::uint8_t> make_archive(std::vector<TestEntry> const& entries,
                                       Compression compression = Compression::Gzip);

// Makes the files, folders and symbolic links below `root`, which is created; modes are set exactly.
void make_tree(std::filesystem::path const& root, std::vector<TestEntry> const& entries);

// Everything below `root` and `root` itself ("."), by relative path: "folder 755", "file 644 <content>",
// "link -> <target>". Empty when nothing is at `root`.
std::map<std::string, std::string> snapshot(std::filesystem::path const& root);

// The names in a folder, sorted.
std::vector<std::string> names_in(std::filesystem::path const& folder);

// The identifier of the test's application, which old_bundle() and the new bundle carry.
inline constexpr char const* bundle_identifier = "test.trellis.jyv";

// An XML Info.plist with these keys and text values, in this order.
std::string info_plist(std::vector<std::pair<std::string, std::string>> const& keys);

// What installing the new bundle asks for: the test's application at version 0.2.0.
NewBundleRules new_bundle_rules();

// A bundle as the running application has it (version 0.1.3), and the one a release archive carries
// under `top` (version 0.2.0).
std::vector<TestEntry> old_bundle();
std::vector<TestEntry> new_bundle_archive_entries(std::string const& top = "JYV.app");
// The snapshot that installing new_bundle_archive_entries() gives.
std::map<std::string, std::string> new_bundle_snapshot();

// The real swap steps, except those told to fail, with a record of every call. The administrator step
// runs the command as the current user, or gives `administrator_result` without running it.
class ScriptedSteps : public SwapSteps {
public:
    int exchange(std::filesystem::path const& first, std::filesystem::path const& second) override;
    int move(std::filesystem::path const& from, std::filesystem::path const& to) override;
    bool run_as_administrator(std::vector<std::string> const& command) override;

    std::optional<int> exchange_error;
    std::map<int, int> move_errors; // error number by the move's position, counted from 1
    std::optional<bool> administrator_result;

    std::vector<std::string> calls; // "exchange <a> <b>", "move <a> <b>", "administrator"
    std::optional<std::vector<std::string>> administrator_command;

private:
    int m_moves = 0;
};

} // namespace trellis::updater::testing
