#pragma once

#include <filesystem>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::opener {

// Hands an address to the desktop's default handler (browser, mail program, file manager) and waits
// until the handler's launcher has ended. A launcher that cannot start or ends with a non-zero
// status is an error.
Result<void> open_url(std::string_view address);

// Shows a file selected in the desktop's file manager; where no file manager answers on the session
// bus, opens the folder that holds it. A path that no longer resolves to a file is an error.
Result<void> reveal_item_in_dir(std::filesystem::path const& item);

} // namespace trellis::opener
