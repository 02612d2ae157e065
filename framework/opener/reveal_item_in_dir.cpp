#include <string>
#include <system_error>

#include <framework/opener/gio_handles.h>
#include <framework/opener/launcher.h>
#include <framework/opener/opener.h>

namespace trellis::opener {

namespace {

using namespace detail;

// A file manager that opens slowly is given a few seconds; after that the folder is opened instead.
constexpr int show_items_timeout_ms = 5000;

Result<std::string> file_uri(std::filesystem::path const& absolute_path) {
    GError* error = nullptr;
    GCharPtr uri(g_filename_to_uri(absolute_path.c_str(), nullptr, &error));
    if (!uri)
        return Error{"cannot make a file address of " + absolute_path.string() + ": " + take_message(error)};
    return std::string(uri.get());
}

// Asks the file manager on the session bus to show the file selected. A connection of our own, closed
// after the call, always follows the current session bus address and leaves no shared state behind.
Result<void> show_items(std::string const& uri) {
    GError* error = nullptr;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address)
        return Error{"no session bus: " + take_message(error)};

    auto const flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error));
    if (!connection)
        return Error{"cannot connect to the session bus: " + take_message(error)};

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, &error));
    std::string const failure = reply ? std::string() : take_message(error);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (!reply)
        return Error{"the file manager did not show the file: " + failure};
    return {};
}

} // namespace

Result<void> detail::reveal_item_in_dir(std::filesystem::path const& item,
                                        std::filesystem::path const& launcher) {
    std::error_code error;
    auto const resolved = std::filesystem::canonical(item, error);
    if (error)
        return Error{"cannot resolve " + item.string() + ": " + error.message()};

    if (show_items(TRY(file_uri(resolved))))
        return {};
    // Without a file manager on the bus, the folder's default handler is the next best thing.
    return run_opener(launcher, TRY(file_uri(resolved.parent_path())));
}

Result<void> reveal_item_in_dir(std::filesystem::path const& item) {
    return detail::reveal_item_in_dir(item, detail::default_launcher);
}

} // namespace trellis::opener
