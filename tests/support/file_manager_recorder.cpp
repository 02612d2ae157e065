// A stand-in file manager for the opener's tests: owns org.freedesktop.FileManager1 on the session bus
// and appends every ShowItems call to a record file as one line, "ShowItems", the startup id and each
// address, separated by tabs. Prints "ready" once it owns the name. With "--fail" it answers every
// call with an error, as a broken file manager would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gio/gio.h>

namespace {

constexpr char const* interface_xml = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

char const* record_path = nullptr;
bool answer_with_error = false;

void record_call(GVariant* parameters) {
    GVariantIter* uris = nullptr;
    gchar const* startup_id = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    std::ofstream record(record_path, std::ios::app);
    record << "ShowItems\t" << startup_id;
    gchar const* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
        record << '\t' << uri;
    record << '\n';
    g_variant_iter_free(uris);
}

void on_method_call(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (std::strcmp(method, "ShowItems") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
        return;
    }
    record_call(parameters);
    if (answer_with_error)
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "broken");
    else
        g_dbus_method_invocation_return_value(invocation, nullptr);
}

GDBusInterfaceVTable const vtable = {on_method_call, nullptr, nullptr, {}};

void on_bus_acquired(GDBusConnection* connection, gchar const*, gpointer user_data) {
    auto* node = static_cast<GDBusNodeInfo*>(user_data);
    GError* error = nullptr;
    if (g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                          &vtable, nullptr, nullptr, &error) == 0) {
        std::fprintf(stderr, "register_object: %s\n", error->message);
        std::exit(1);
    }
}

void on_name_acquired(GDBusConnection*, gchar const*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, gchar const*, gpointer) {
    std::fputs("cannot own org.freedesktop.FileManager1\n", stderr);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: file_manager_recorder RECORD_FILE [--fail]\n", stderr);
        return 2;
    }
    record_path = argv[1];
    answer_with_error = argc > 2 && std::strcmp(argv[2], "--fail") == 0;

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                   on_bus_acquired, on_name_acquired, on_name_lost, node, nullptr);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
