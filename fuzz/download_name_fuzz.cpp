// The name a download is saved under, from the web view's proposed destination (a file name from the
// server) and the download's address. Input: the proposal, NUL, the address.

#include <climits>
#include <filesystem>
#include <string>

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>
#include <fuzz/support/scratch_folder.h>

#include <framework/app/download_destination.h>
#include <src/lib/download_name.h>
#include <src/lib/utf8_text.h>

namespace fs = std::filesystem;

namespace {

// A Downloads folder in which the fall-back name and its first numbered form are taken, so that
// numbering runs too.
fs::path const& downloads() {
    static jyv::fuzz::ScratchFolder const folder("jyv-download-name-fuzz");
    static bool const filled = [] {
        for (char const* name : {"jyv-download", "jyv-download (1)", "index.html", "a.tar.gz", ".env"})
            fs::create_directory(folder.path() / name);
        return true;
    }();
    (void)filled;
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const fields = jyv::fuzz::split_fields(jyv::fuzz::as_text(data, size));
    // The web view gives the proposal as a C string, so it ends at the first NUL.
    fs::path const proposed{std::string(fields[0])};
    static auto const fallback_address =
        trellis::url::Url::parse("https://app.velmoranth.vn/").release_value();
    auto parsed =
        fields.size() > 1 ? trellis::url::Url::parse(fields[1]) : trellis::url::Url(fallback_address);
    auto const& address = parsed ? parsed.value() : fallback_address;

    auto const name = jyv::choose_download_name(proposed, address);
    // One file name in the Downloads folder: no folder part, nothing that climbs out, text a user can read.
    jyv::fuzz::check(!name.empty() && name != "." && name != "..", "the name is a usable file name", name);
    jyv::fuzz::check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
                     "the name has no folder part", name);
    jyv::fuzz::check(jyv::is_valid_utf8(name), "the name is UTF-8", name);

    auto const destination = jyv::download_destination(downloads(), proposed, address);
    jyv::fuzz::check(destination.parent_path() == downloads(),
                     "the download is saved in the Downloads folder", destination.string());
    // The web view's work file beside it must fit the folder too.
    jyv::fuzz::check(destination.filename().native().size() +
                             trellis::app::longest_download_work_suffix.size() <=
                         NAME_MAX,
                     "the name leaves room for the web view's work file", destination.string());
    std::error_code error;
    jyv::fuzz::check(!fs::exists(fs::symlink_status(destination, error)), "the destination is free",
                     destination.string());
    return 0;
}
