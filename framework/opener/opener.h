#pragma once

#include <filesystem>
#include <string_view>

#include <framework/core/result.h>

namespace trellis::opener {

// Hands an address to the desktop's default handler (browser, mail program, file manager) and comes
// back once the handler's launcher has started, without waiting for it to end; the default main context
// reaps it. A launcher that cannot start is an error; how it ends is not looked at.
Result<void> open_url(std::string_view address);

// Shows a file selected in the desktop's file manager; where no file manager answers on the session
// bus, opens the folder that holds it. Comes back at once: the file manager is asked, and the folder
// opened, from the default main context. A path that no longer resolves to a file is an error.
Result<void> reveal_item_in_dir(std::filesystem::path const& item);

} // namespace trellis::opener
