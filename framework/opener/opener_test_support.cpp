#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <framework/opener/opener_test_support.h>

extern char** environ;

namespace trellis::opener::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "opener-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_file(std::filesystem::path const& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

RecordingLauncher::RecordingLauncher(std::filesystem::path const& folder, std::string_view ending)
    : m_program(folder / "launcher"), m_record(folder / "launcher.record") {
    // The stream targets are read through the script's own process before the record's redirection.
    std::ofstream(m_program) << "#!/bin/sh\n"
                             << "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) "
                                "$(readlink /proc/$$/fd/2)\"\n"
                             << "{ printf '%s\\0' \"$streams\"; for argument in \"$@\"; do printf '%s\\0' "
                                "\"$argument\"; done; } > '"
                             << m_record.string() << "'\n"
                             << ending << '\n';
    std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
}

bool RecordingLauncher::was_run() const {
    return std::filesystem::exists(m_record);
}

std::vector<std::string> RecordingLauncher::record() const {
    std::vector<std::string> fields;
    std::string const content = read_file(m_record);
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

ChildProcess::ChildProcess(std::vector<std::string> const& argv) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    std::vector<char*> arguments;
    for (auto const& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int const error = posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    m_output = pipe_ends[0];
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    close(m_output);
}

std::string ChildProcess::read_line(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto const end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[256];
        ssize_t const count = read(m_output, chunk, sizeof chunk);
        if (count <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

std::filesystem::path SessionBus::write_configuration(std::filesystem::path const& folder) {
    auto const path = folder / "session-bus.conf";
    std::ofstream(path) << "<busconfig>\n"
                        << "  <type>session</type>\n"
                        << "  <listen>unix:dir=" << folder.string() << "</listen>\n"
                        << "  <auth>EXTERNAL</auth>\n"
                        << "  <policy context=\"default\">\n"
                        << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        << "    <allow eavesdrop=\"true\"/>\n"
                        << "    <allow own=\"*\"/>\n"
                        << "  </policy>\n"
                        << "</busconfig>\n";
    return path;
}

SessionBus::SessionBus(std::filesystem::path const& folder)
    : m_daemon({"/usr/bin/dbus-daemon", "--nofork", "--nosyslog", "--print-address=1",
                "--config-file=" + write_configuration(folder).string()}),
      m_address(m_daemon.read_line()) {
    if (m_address.empty())
        throw std::runtime_error("the session bus daemon did not start");
    if (char const* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        m_previous_address = previous;
    setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

SessionBus::~SessionBus() {
    if (m_previous_address)
        setenv("DBUS_SESSION_BUS_ADDRESS", m_previous_address->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace trellis::opener::testing
