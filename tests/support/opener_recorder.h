#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tests/support/environment.h>
#include <tests/support/process.h>

#include <framework/opener/launcher.h>

// Real stand-ins for the opener's tests: a launcher that records how it was run, and a session bus of the
// test's own.
namespace trellis::opener::testing {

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

// Starts the opener's work through `start` and runs the default main context until that work has
// ended: the error of `start` when nothing started, else what `ended` was given.
Result<void> run_until_ended(std::function<Result<void>(detail::Ended)> const& start);

// start_opener, waiting until the default main context has reaped the launcher.
Result<void> run_opener_to_end(std::filesystem::path const& launcher, std::string_view address);

// A private session bus: a message bus daemon of its own, no activatable services, and
// DBUS_SESSION_BUS_ADDRESS pointing at it for as long as it lives.
class SessionBus {
public:
    explicit SessionBus(std::filesystem::path const& folder);

    std::string const& address() const { return m_address; }

private:
    static std::filesystem::path write_configuration(std::filesystem::path const& folder);
    static std::string read_address(jyv::test::ChildProcess& daemon);

    jyv::test::ChildProcess m_daemon;
    std::string m_address;
    jyv::test::ScopedEnvironment m_variable;
};

} // namespace trellis::opener::testing
