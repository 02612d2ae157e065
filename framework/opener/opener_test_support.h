#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// Real stand-ins for the opener's tests: a folder, a launcher that records how it was run, and child
// processes (a bus daemon, a file manager) that live as long as a test.
namespace trellis::opener::testing {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A shell script in place of the desktop's launcher. It records its arguments and where its standard
// streams lead, then runs `ending` (for example "exit 3").
class RecordingLauncher {
public:
    explicit RecordingLauncher(std::filesystem::path const& folder, std::string_view ending = "exit 0");

    std::filesystem::path const& program() const { return m_program; }
    bool was_run() const;
    std::vector<std::string> arguments() const;
    // The targets of standard input, output and error, in that order.
    std::string streams() const;

private:
    std::vector<std::string> record() const;

    std::filesystem::path m_program;
    std::filesystem::path m_record;
};

// A child process whose standard output the test reads; stopped and reaped when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> const& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // The next line of the child's standard output without its line end; empty on end or timeout.
    std::string read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// A private session bus: a message bus daemon of its own, no activatable services, and
// DBUS_SESSION_BUS_ADDRESS pointing at it for as long as it lives.
class SessionBus {
public:
    explicit SessionBus(std::filesystem::path const& folder);
    ~SessionBus();

    std::string const& address() const { return m_address; }

private:
    static std::filesystem::path write_configuration(std::filesystem::path const& folder);

    ChildProcess m_daemon;
    std::string m_address;
    std::optional<std::string> m_previous_address;
};

std::string read_file(std::filesystem::path const& path);

} // namespace trellis::opener::testing
