#include <unistd.h>

#include <src/lib/resume_file.h>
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

trellis::url::Url start_url_from(std::optional<fs::path> const& resume_path) {
    if (!resume_path)
        return default_start_url();
    auto const content = read_resume_file(*resume_path);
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
