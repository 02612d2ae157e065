#include <memory>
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

// One reveal on its way through the asynchronous steps; each step takes it over from the one before.
// A connection of its own, closed after the call, always follows the current session bus address and
// leaves no shared state behind.
struct Reveal {
    std::string item_uri;
    std::string folder_uri;
    std::filesystem::path launcher;
    Ended ended;
    GObjectPtr<GDBusConnection> connection;

    void finish(Result<void> outcome) const {
        if (ended)
            ended(std::move(outcome));
    }
};

using RevealPtr = std::unique_ptr<Reveal>;

// Without a file manager on the bus, the folder's default handler is the next best thing.
void open_folder(RevealPtr reveal) {
    auto const started = start_opener(reveal->launcher, reveal->folder_uri, reveal->ended);
    if (!started)
        reveal->finish(started);
}

void on_shown(GObject* connection, GAsyncResult* result, gpointer data) {
    RevealPtr reveal(static_cast<Reveal*>(data));
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr));
    // The close finishes on its own; its task holds the connection until then.
    g_dbus_connection_close(reveal->connection.get(), nullptr, nullptr, nullptr);
    if (reply)
        reveal->finish({});
    else
        open_folder(std::move(reveal));
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    RevealPtr reveal(static_cast<Reveal*>(data));
    reveal->connection.reset(g_dbus_connection_new_for_address_finish(result, nullptr));
    if (!reveal->connection)
        return open_folder(std::move(reveal));

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", reveal->item_uri.c_str());
    auto* connection = reveal->connection.get();
    g_dbus_connection_call(connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, on_shown,
                           reveal.release());
}

// Asks the file manager on the session bus to show the file selected; every wait happens on the main
// context's loop, not in this call.
void show_items(RevealPtr reveal) {
    // Only the bus address is found here, as GLib's own bus look-up does before it connects.
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!address)
        return open_folder(std::move(reveal));
    auto const flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address.get(), flags, nullptr, nullptr, on_connected, reveal.release());
}

} // namespace

Result<void> detail::reveal_item_in_dir(std::filesystem::path const& item,
                                        std::filesystem::path const& launcher, Ended ended) {
    std::error_code error;
    auto const resolved = std::filesystem::canonical(item, error);
    if (error)
        return Error{"cannot resolve " + item.string() + ": " + error.message()};

    show_items(std::make_unique<Reveal>(Reveal{TRY(file_uri(resolved)), TRY(file_uri(resolved.parent_path())),
                                               launcher, std::move(ended), nullptr}));
    return {};
}

Result<void> reveal_item_in_dir(std::filesystem::path const& item) {
    return detail::reveal_item_in_dir(item, detail::default_launcher);
}

} // namespace trellis::opener
