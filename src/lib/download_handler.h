#pragma once

#include <filesystem>
#include <functional>

#include <framework/app/app_handle.h>
#include <framework/app/webview_window.h>
#include <framework/core/result.h>
#include <framework/opener/opener.h>
#include <src/lib/download_name.h>

namespace jyv {

// Where the user's Downloads folder is, or why it cannot be determined.
using DownloadsFolder = std::function<trellis::Result<std::filesystem::path>()>;
// How a finished download is shown selected in the file manager. The shell always uses the opener's
// reveal_item_in_dir; the parameter lets tests put a recorder in its place.
using RevealItem = std::function<trellis::Result<void>(std::filesystem::path const&)>;

// The window's download handler, holding a copy of the application handle for its path resolver and
// the destinations of its downloads in progress. Every download goes ahead: a requested one is moved to
// a free name in the Downloads folder (made when missing), which stays reserved until the download has
// finished or failed; a finished one with a known file is revealed. Failures are dropped.
bool handle_download(trellis::app::AppHandle const& app, ReservedDownloads& reserved,
                     trellis::app::WindowRef const& window, trellis::app::DownloadEvent& event);

// The same with its services given: what handle_download runs.
bool handle_download_event(trellis::app::DownloadEvent& event, DownloadsFolder const& downloads_folder,
                           ReservedDownloads& reserved,
                           RevealItem const& reveal_item = trellis::opener::reveal_item_in_dir);

} // namespace jyv
