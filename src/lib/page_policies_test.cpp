#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <tests/support/opener_recorder.h>
#include <tests/support/temp_dir.h>
#include <unistd.h>

#include <framework/opener/launcher.h>
#include <src/lib/page_policies.h>
#include <src/lib/service_hosts.h>

namespace jyv {
namespace {

using jyv::test::TempDir;
using trellis::opener::testing::RecordingLauncher;

trellis::url::Url parse(std::string const& address) {
    auto url = trellis::url::Url::parse(address);
    EXPECT_TRUE(url.has_value()) << address;
    return url.release_value();
}

std::string on(std::string_view host, std::string_view rest = "/") {
    return "https://" + std::string(host) + std::string(rest);
}

// The opener as the shell runs it, with a launcher that records what it was given.
class WithRecordingLauncher {
protected:
    OpenUrl open_url() const {
        return [this](std::string_view address) {
            return trellis::opener::testing::run_opener_to_end(m_launcher.program(), address);
        };
    }
    std::vector<std::string> handed_over() const {
        return m_launcher.was_run() ? m_launcher.arguments() : std::vector<std::string>{};
    }

    TempDir m_folder;
    RecordingLauncher m_launcher{m_folder.path()};
};

struct NavigationCase {
    std::string address;
    bool allowed;
    std::string handed_over; // empty: nothing reaches the system
};

std::ostream& operator<<(std::ostream& out, NavigationCase const& row) {
    return out << row.address;
}

class AllowNavigation : public WithRecordingLauncher, public ::testing::TestWithParam<NavigationCase> {};

TEST_P(AllowNavigation, KeepsTheWindowOnTheServiceAndHandsOverTheRest) {
    auto const& row = GetParam();

    EXPECT_EQ(allow_navigation(parse(row.address), open_url()), row.allowed);

    auto const expected = row.handed_over.empty() ? std::vector<std::string>{} : std::vector{row.handed_over};
    EXPECT_EQ(handed_over(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    PagePolicies, AllowNavigation,
    ::testing::Values(
        NavigationCase{on(service_hosts.main, "/dashboard"), true, ""},
        NavigationCase{on(service_hosts.agent_portal, "/a?b#c"), true, ""},
        NavigationCase{on(service_hosts.partner_portal, ":8443/x"), true, ""},
        NavigationCase{"https://user:pw@" + std::string(service_hosts.main) + "/", true, ""},
        NavigationCase{"HTTPS://" + std::string(service_hosts.main) + "/Up", true, ""},
        NavigationCase{"http://" + std::string(service_hosts.main) + "/x", false,
                       "http://" + std::string(service_hosts.main) + "/x"},
        NavigationCase{on(service_hosts.download, "/desktop/latest.json"), false,
                       on(service_hosts.download, "/desktop/latest.json")},
        NavigationCase{on("evil.example", "/?next=") + std::string(service_hosts.main), false,
                       on("evil.example", "/?next=") + std::string(service_hosts.main)},
        NavigationCase{on(std::string(service_hosts.main) + ".evil.example"), false,
                       on(std::string(service_hosts.main) + ".evil.example")},
        NavigationCase{"HTTPS://WWW.Example.COM/Path", false, "https://www.example.com/Path"},
        NavigationCase{"mailto:ho.tro@example.com?subject=Xin%20ch%C3%A0o", false,
                       "mailto:ho.tro@example.com?subject=Xin%20ch%C3%A0o"},
        NavigationCase{"tel:+84123456789", false, ""}, NavigationCase{"file:///etc/passwd", false, ""},
        NavigationCase{"about:blank", false, ""}, NavigationCase{"data:text/html,<b>x</b>", false, ""},
        NavigationCase{"blob:" + on(service_hosts.main, "/0f1e"), false, ""},
        NavigationCase{"ftp://example.com/a", false, ""}, NavigationCase{"wss://example.com/", false, ""}));

class HandleNewWindow : public WithRecordingLauncher, public ::testing::Test {};

// A new window is refused even on the service's own hosts; only the hand-over depends on the scheme.
TEST_F(HandleNewWindow, RefusesAndHandsOverEveryLeavingScheme) {
    struct Row {
        std::string address;
        std::string handed_over;
    };
    std::vector<Row> const rows{
        {on(service_hosts.main, "/report"), on(service_hosts.main, "/report")},
        {"https://example.com/", "https://example.com/"},
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"about:blank", ""},
        {"data:text/plain,x", ""},
    };
    for (auto const& row : rows) {
        TempDir folder;
        RecordingLauncher launcher(folder.path());
        auto const open = [&](std::string_view address) {
            return trellis::opener::testing::run_opener_to_end(launcher.program(), address);
        };

        EXPECT_EQ(handle_new_window(parse(row.address), {}, open), trellis::app::NewWindowResponse::Deny);

        auto const expected =
            row.handed_over.empty() ? std::vector<std::string>{} : std::vector{row.handed_over};
        EXPECT_EQ(launcher.was_run() ? launcher.arguments() : std::vector<std::string>{}, expected)
            << row.address;
    }
}

TEST(OpenExternal, FailureToLaunchIsDroppedAndTheAnswerStands) {
    TempDir folder;
    auto const missing = [&](std::string_view address) {
        return trellis::opener::testing::run_opener_to_end(folder.path() / "missing", address);
    };

    EXPECT_FALSE(allow_navigation(parse("https://example.com/"), missing));
    EXPECT_EQ(handle_new_window(parse("https://example.com/"), {}, missing),
              trellis::app::NewWindowResponse::Deny);
}

// The read end of a pipe that collects what the title handler writes.
class TitleOutput {
public:
    TitleOutput() { EXPECT_EQ(pipe2(m_ends, O_CLOEXEC | O_NONBLOCK), 0); }
    ~TitleOutput() {
        close(m_ends[0]);
        close(m_ends[1]);
    }
    int write_end() const { return m_ends[1]; }
    void close_read_end() {
        close(m_ends[0]);
        m_ends[0] = -1;
    }
    std::string written() const {
        std::string content;
        char chunk[512];
        for (ssize_t count; (count = read(m_ends[0], chunk, sizeof chunk)) > 0;)
            content.append(chunk, static_cast<std::size_t>(count));
        return content;
    }

private:
    int m_ends[2] = {-1, -1};
};

trellis::app::WindowRef const main_window(nullptr, "main");

TEST(HandleTitleChange, WritesGateTitlesWholeAndNothingElse) {
    struct Row {
        std::string title;
        std::string written;
    };
    std::vector<Row> const rows{
        {"GATE:ready", "GATE:ready\n"},
        {"GATE:", "GATE:\n"},
        {"GATE: tải xong ✓", "GATE: tải xong ✓\n"},
        {"GATE:a\tb c", "GATE:a\tb c\n"},
        {"gate:ready", ""},
        {"GATE", ""},
        {"GATE-ready", ""},
        {" GATE:ready", ""},
        {"Gate:ready", ""},
        {"", ""},
        {"JYV", ""},
    };
    for (auto const& row : rows) {
        TitleOutput output;
        handle_title_change(main_window, row.title, output.write_end());
        EXPECT_EQ(output.written(), row.written) << row.title;
    }
}

TEST(HandleTitleChange, SameTitleAgainWritesAgain) {
    TitleOutput output;

    handle_title_change(main_window, "GATE:1", output.write_end());
    handle_title_change(main_window, "JYV", output.write_end());
    handle_title_change(main_window, "GATE:1", output.write_end());

    EXPECT_EQ(output.written(), "GATE:1\nGATE:1\n");
}

// With SIGPIPE's default action a closed reader would end the process here.
TEST(HandleTitleChange, ReaderThatHasGoneAwayIsAFailedWriteNotAnEnd) {
    auto const previous_action = signal(SIGPIPE, SIG_DFL);
    TitleOutput gone;
    gone.close_read_end();

    handle_title_change(main_window, "GATE:nobody listens", gone.write_end());

    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    TitleOutput still_there;
    handle_title_change(main_window, "GATE:next", still_there.write_end());
    EXPECT_EQ(still_there.written(), "GATE:next\n");
    signal(SIGPIPE, previous_action);
}

} // namespace
} // namespace jyv
