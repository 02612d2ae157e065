#include <optional>
#include <stdexcept>

#include <glib.h>
#include <tests/support/files.h>
#include <tests/support/opener_recorder.h>

namespace trellis::opener::testing {

RecordingLauncher::RecordingLauncher(std::filesystem::path const& folder, std::string_view ending)
    : m_program(folder / "launcher"), m_record(folder / "launcher.record") {
    // The stream targets are read through the script's own process before the record's redirection.
    jyv::test::write_file(m_program,
                          "#!/bin/sh\n"
                          "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) "
                          "$(readlink /proc/$$/fd/2)\"\n"
                          "{ printf '%s\\0' \"$streams\"; for argument in \"$@\"; do printf '%s\\0' "
                          "\"$argument\"; done; } > '" +
                              m_record.string() + "'\n" + std::string(ending) + '\n');
    std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
}

bool RecordingLauncher::was_run() const {
    return std::filesystem::exists(m_record);
}

std::vector<std::string> RecordingLauncher::record() const {
    std::vector<std::string> fields;
    std::string const content = jyv::test::read_file(m_record);
    std::size_t start = 0;
    for (std::size_t end = content.find('\0'); end != std::string::npos; end = content.find('\0', start)) {
        fields.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::vector<std::string> RecordingLauncher::arguments() const {
    auto fields = record();
    if (!fields.empty())
        fields.erase(fields.begin());
    return fields;
}

std::string RecordingLauncher::streams() const {
    auto const fields = record();
    return fields.empty() ? std::string() : fields.front();
}

Result<void> run_until_ended(std::function<Result<void>(detail::Ended)> const& start) {
    std::optional<Result<void>> outcome;
    TRY_VOID(start([&outcome](Result<void> ended) { outcome = std::move(ended); }));
    // A generous bound, so that a lost callback fails the test instead of hanging it.
    bool timed_out = false;
    auto const on_timeout = [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    };
    guint const timeout = g_timeout_add_seconds(60, on_timeout, &timed_out);
    while (!outcome && !timed_out)
        g_main_context_iteration(nullptr, TRUE);
    if (!timed_out)
        g_source_remove(timeout);
    if (!outcome)
        return Error{"the opener's work did not end within 60 s"};
    return std::move(*outcome);
}

Result<void> run_opener_to_end(std::filesystem::path const& launcher, std::string_view address) {
    return run_until_ended(
        [&](detail::Ended ended) { return detail::start_opener(launcher, address, ended); });
}

std::filesystem::path SessionBus::write_configuration(std::filesystem::path const& folder) {
    auto const path = folder / "session-bus.conf";
    jyv::test::write_file(path, "<busconfig>\n"
                                "  <type>session</type>\n"
                                "  <listen>unix:dir=" +
                                    folder.string() +
                                    "</listen>\n"
                                    "  <auth>EXTERNAL</auth>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n");
    return path;
}

std::string SessionBus::read_address(jyv::test::ChildProcess& daemon) {
    auto address = daemon.read_line();
    if (address.empty())
        throw std::runtime_error("the session bus daemon did not start");
    return address;
}

SessionBus::SessionBus(std::filesystem::path const& folder)
    : m_daemon({"/usr/bin/dbus-daemon", "--nofork", "--nosyslog", "--print-address=1",
                "--config-file=" + write_configuration(folder).string()}),
      m_address(read_address(m_daemon)), m_variable("DBUS_SESSION_BUS_ADDRESS", m_address) {}

} // namespace trellis::opener::testing
