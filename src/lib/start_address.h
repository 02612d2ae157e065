#pragma once

#include <filesystem>
#include <optional>

#include <framework/url/url.h>

namespace jyv {

// https on the main service host, path "/dashboard".
trellis::url::Url default_start_url();

// The address the main window opens first: the resume file's address (read_resume_file) when it is one
// of ours, else default_start_url(). The resume file is deleted whenever its path is known, before its
// content is looked at.
trellis::url::Url start_url_from(std::optional<std::filesystem::path> const& resume_path);

} // namespace jyv
