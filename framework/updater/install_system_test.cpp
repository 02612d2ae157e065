// The installation against the parts of the system that need root to arrange: other devices, a user
// without write permission and the administrator prompt, and a process killed half-way. Runs as root in
// a private mount namespace (unshare --mount), where every mount it makes goes away with it.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tests/support/bundle_archives.h>
#include <tests/support/environment.h>
#include <tests/support/files.h>
#include <tests/support/process.h>
#include <tests/support/temp_dir.h>
#include <unistd.h>

#include <framework/updater/install.h>
#include <framework/updater/install_syscalls.h>

namespace trellis::updater {
namespace {

using jyv::test::ScopedEnvironment;
using jyv::test::TempDir;
using testing::make_archive;
using testing::names_in;
using testing::new_bundle_archive_entries;
using testing::new_bundle_rules;
using testing::new_bundle_snapshot;
using testing::snapshot;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

void require(bool condition, std::string const& what) {
    if (!condition)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

void mount_tmpfs(std::filesystem::path const& at) {
    require(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64m,mode=1777") == 0,
            "mount tmpfs on " + at.string());
}

void unmount(std::filesystem::path const& at) {
    ::umount2(at.c_str(), MNT_DETACH);
}

void change_owner(std::filesystem::path const& root, uid_t user, gid_t group) {
    require(::lchown(root.c_str(), user, group) == 0, "lchown " + root.string());
    if (std::filesystem::is_directory(std::filesystem::symlink_status(root))) {
        for (auto const& entry : std::filesystem::directory_iterator(root))
            change_owner(entry.path(), user, group);
    }
}

std::string private_mount_namespace_problem() {
    if (::geteuid() != 0)
        return "needs root";
    // The wrapper, unshare, runs this program in place of itself, so the parent is outside the namespace.
    std::error_code error;
    auto const parent = "/proc/" + std::to_string(::getppid()) + "/ns/mnt";
    if (std::filesystem::read_symlink("/proc/self/ns/mnt", error) ==
            std::filesystem::read_symlink(parent, error) ||
        error)
        return "must run in a mount namespace of its own (unshare --mount), as it mounts over /tmp and "
               "/usr/bin";
    return "";
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto const problem = private_mount_namespace_problem(); !problem.empty())
            GTEST_FAIL() << problem;
        m_scratch.emplace("jyv-install-test", "/var/tmp");
        std::filesystem::permissions(m_scratch->path(), std::filesystem::perms(0755));
    }

    void TearDown() override {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            unmount(*it);
    }

    std::filesystem::path folder(std::string const& name, mode_t mode = 0755) const {
        auto const path = m_scratch->path() / name;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms(mode));
        return path;
    }

    void mount_tmpfs_at(std::filesystem::path const& at) {
        mount_tmpfs(at);
        m_mounts.push_back(at);
    }

    std::optional<TempDir> m_scratch;
    std::vector<std::filesystem::path> m_mounts;
    std::vector<std::uint8_t> const m_archive = make_archive(new_bundle_archive_entries());
};

TEST_F(SystemTest, WorksBesideTheBundleWhenTheTemporaryFolderIsOnAnotherDevice) {
    mount_tmpfs_at("/tmp");
    auto const apps = folder("apps");
    testing::make_tree(apps / "JYV.app", testing::old_bundle());
    ScopedEnvironment const temporary("TMPDIR", "/tmp");
    testing::ScriptedSteps steps;

    auto const installed = install_bundle(m_archive, apps / "JYV.app", new_bundle_rules(), steps);

    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    ASSERT_EQ(steps.calls.size(), 1u);
    EXPECT_TRUE(steps.calls[0].starts_with("exchange " + (apps / ".trellis-update-").string()))
        << steps.calls[0];
    EXPECT_EQ(snapshot(apps / "JYV.app"), new_bundle_snapshot());
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"JYV.app"});
    EXPECT_EQ(names_in("/tmp"), std::vector<std::string>{});
}

TEST_F(SystemTest, FailsWhenNoWorkFolderIsOnTheBundlesDevice) {
    auto const apps = folder("apps");
    auto const bundle = folder("apps/JYV.app");
    mount_tmpfs_at(bundle);
    testing::make_tree(bundle, testing::old_bundle());
    auto const old = snapshot(bundle);
    ScopedEnvironment const temporary("TMPDIR", folder("tmp").string());

    auto const installed = install_bundle(m_archive, bundle, new_bundle_rules());

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, "temp directory is not on the same mount point as the app");
    EXPECT_EQ(snapshot(bundle), old);
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"JYV.app"});
    EXPECT_EQ(names_in(m_scratch->path() / "tmp"), std::vector<std::string>{});
}

// The installation as user nobody, with a stand-in for pkexec (set-user-ID root, see
// install_test_pkexec.cpp) and a recording touch that fails, both laid over /usr/bin.
class AdministratorTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        if (HasFatalFailure())
            return;
        auto const upper = folder("overlay/upper");
        auto const work = folder("overlay/work");
        std::filesystem::copy_file(JYV_PKEXEC_STANDIN, upper / "pkexec");
        require(::chmod((upper / "pkexec").c_str(), 04755) == 0, "chmod pkexec");
        write_script(upper / "touch", "printf '%s\\n' \"$*\" >> \"$JYV_TOUCH_LOG\"\nexit 1\n");
        auto const options = "lowerdir=/usr/bin,upperdir=" + upper.string() + ",workdir=" + work.string();
        require(::mount("overlay", "/usr/bin", "overlay", 0, options.c_str()) == 0,
                "mount overlay on /usr/bin");
        m_mounts.push_back("/usr/bin");

        // Fails the moves whose numbers are in JYV_FAIL_MOVES, counting in the file JYV_MOVE_COUNT.
        write_script(folder("fake-bin") / "mv", R"(count=$(($(cat "$JYV_MOVE_COUNT") + 1))
echo "$count" > "$JYV_MOVE_COUNT"
case " $JYV_FAIL_MOVES " in *" $count "*) echo "mv: failed by the test" >&2; exit 1 ;; esac
exec /usr/bin/mv "$@"
)");
        auto const logs = folder("logs", 0777);
        for (auto const* log : {"pkexec.log", "touch.log", "move-count"})
            jyv::test::write_file(logs / log, log == std::string("move-count") ? "0" : "");
        for (auto const& entry : std::filesystem::directory_iterator(logs))
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));

        m_apps = folder("system apps");
        m_bundle = m_apps / "JYV's app.app";
        testing::make_tree(m_bundle, testing::old_bundle());
        m_old = snapshot(m_bundle);
        m_temporary = folder("tmp", 01777);
        m_home = folder("home");
        change_owner(m_home, nobody, nogroup);
        for (auto const& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"TMPDIR", m_temporary.string()},
                 {"HOME", m_home.string()},
                 {"JYV_PKEXEC_LOG", (logs / "pkexec.log").string()},
                 {"JYV_PKEXEC_PATH", (m_scratch->path() / "fake-bin").string() + ":/usr/bin:/bin"},
                 {"JYV_TOUCH_LOG", (logs / "touch.log").string()},
                 {"JYV_MOVE_COUNT", (logs / "move-count").string()},
             })
            m_environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

    static void write_script(std::filesystem::path const& path, std::string const& body) {
        jyv::test::write_file(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }

    // Installs in a child process that has become nobody; gives "installed" or the error message.
    std::string install_as_nobody() const {
        auto const run = jyv::test::run_forked([this] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(3);
            auto const installed = install_bundle(m_archive, m_bundle, new_bundle_rules());
            std::string const text = installed.has_value() ? "installed" : installed.error().message;
            auto const written = ::write(STDOUT_FILENO, text.data(), text.size());
            ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
        });
        EXPECT_EQ(run.status, 0);
        return run.output;
    }

    // Each call of the pkexec stand-in: the caller's user id, then the arguments.
    std::vector<std::vector<std::string>> pkexec_calls() const {
        std::vector<std::vector<std::string>> calls;
        auto const log = jyv::test::read_file(m_scratch->path() / "logs/pkexec.log");
        std::size_t start = 0;
        for (std::size_t end; (end = log.find("\n\x1e\n", start)) != std::string::npos; start = end + 3) {
            std::vector<std::string> fields;
            auto const record = log.substr(start, end - start);
            for (std::size_t field = 0, zero; (zero = record.find('\0', field)) != std::string::npos;
                 field = zero + 1)
                fields.push_back(record.substr(field, zero - field));
            calls.push_back(fields);
        }
        return calls;
    }

    std::string touch_log() const { return jyv::test::read_file(m_scratch->path() / "logs/touch.log"); }

    std::filesystem::path m_apps;
    std::filesystem::path m_bundle;
    std::filesystem::path m_temporary;
    std::filesystem::path m_home;
    std::map<std::string, std::string> m_old;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
};

TEST_F(AdministratorTest, AUserWhoMayWriteTheFolderNeedsNoAdministrator) {
    change_owner(m_apps, nobody, nogroup);

    EXPECT_EQ(install_as_nobody(), "installed");
    EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
    EXPECT_TRUE(pkexec_calls().empty());
    EXPECT_EQ(touch_log(), m_bundle.string() + "\n");
    EXPECT_EQ(names_in(m_temporary), std::vector<std::string>{});
}

enum class Temporary {
    OnTheBundlesDevice,
    OnATmpfs, // as many distributions mount /tmp
};

struct AdministratorCase {
    std::string name;
    Temporary temporary;
    std::string mode;       // of the pkexec stand-in
    std::string fail_moves; // the mv calls of the command that fail
    std::string outcome;    // "installed", "old" in place, or "kept" beside it in the administrator's folder
};

// Test names, not bytes, in the output.
void PrintTo(AdministratorCase const& test_case, std::ostream* out) {
    *out << test_case.name;
}

// Whether every entry below `root`, and `root` itself, belongs to `user` and `group`.
bool owned_by(std::filesystem::path const& root, uid_t user, gid_t group) {
    struct stat info;
    if (::lstat(root.c_str(), &info) != 0 || info.st_uid != user || info.st_gid != group)
        return false;
    if (S_ISDIR(info.st_mode)) {
        for (auto const& entry : std::filesystem::directory_iterator(root)) {
            if (!owned_by(entry.path(), user, group))
                return false;
        }
    }
    return true;
}

// A system-wide installation: the bundle and its folder belong to root, and the user who runs the
// application, nobody, may write neither.
class AdministratorCaseTest : public AdministratorTest,
                              public ::testing::WithParamInterface<AdministratorCase> {};

TEST_P(AdministratorCaseTest, EndsAsExpected) {
    auto const& expected = GetParam();
    if (expected.temporary == Temporary::OnATmpfs)
        mount_tmpfs_at(m_temporary);
    ScopedEnvironment const mode("JYV_PKEXEC_MODE", expected.mode);
    ScopedEnvironment const failures("JYV_FAIL_MOVES", expected.fail_moves);

    auto const message = install_as_nobody();

    auto const calls = pkexec_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 9u);
    EXPECT_EQ(calls[0][0], std::to_string(nobody));
    EXPECT_EQ((std::vector<std::string>{calls[0][1], calls[0][2], calls[0][3], calls[0][5], calls[0][6]}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/bin/sh", "-c", "sh", m_bundle.string()}));
    EXPECT_TRUE(calls[0][7].starts_with((m_temporary / ".trellis-update-").string())) << calls[0][7];
    auto const administrator_folder = calls[0][8];
    EXPECT_TRUE(administrator_folder.starts_with((m_apps / ".trellis-backup-").string()))
        << administrator_folder;

    std::vector<std::string> in_apps{m_bundle.filename().string()};
    if (expected.outcome == "installed") {
        EXPECT_EQ(message, "installed");
        EXPECT_EQ(snapshot(m_bundle), new_bundle_snapshot());
        EXPECT_TRUE(owned_by(m_bundle, 0, 0)) << "the new bundle does not belong to the old one's owner";
        EXPECT_EQ(touch_log(), m_bundle.string() + "\n");
    } else if (expected.outcome == "old") {
        EXPECT_EQ(message, "Failed to move the new app into place");
        EXPECT_EQ(snapshot(m_bundle), m_old);
        EXPECT_EQ(touch_log(), "");
    } else {
        auto const backup = std::filesystem::path(administrator_folder) / "current_app";
        EXPECT_EQ(message,
                  "failed to install the update and to restore the previous app, which was left at " +
                      backup.string());
        EXPECT_FALSE(something_exists_at(m_bundle));
        EXPECT_EQ(snapshot(backup), m_old);
        EXPECT_EQ(touch_log(), "");
        in_apps = {std::filesystem::path(administrator_folder).filename().string()};
    }
    EXPECT_EQ(names_in(m_apps), in_apps);
    EXPECT_EQ(names_in(m_temporary), std::vector<std::string>{});
    EXPECT_EQ(names_in(m_home), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AdministratorCaseTest,
    ::testing::Values(
        AdministratorCase{"Authorised", Temporary::OnTheBundlesDevice, "run", "", "installed"},
        AdministratorCase{"AuthorisedWithTheTemporaryFolderOnATmpfs", Temporary::OnATmpfs, "run", "",
                          "installed"},
        AdministratorCase{"PkexecFails", Temporary::OnATmpfs, "fail", "", "old"},
        AdministratorCase{"PromptCancelled", Temporary::OnTheBundlesDevice, "cancel", "", "old"},
        AdministratorCase{"MoveInFailsAndTheOldBundleGoesBack", Temporary::OnATmpfs, "run", "2", "old"},
        AdministratorCase{"NothingGoesBackAndTheOldBundleWaitsBesideIt", Temporary::OnTheBundlesDevice, "run",
                          "2 3", "kept"}),
    [](auto const& info) { return info.param.name; });

// Runs install_bundle in a child traced with ptrace and kills it with SIGKILL at its `kill_at`-th
// system-call stop (entry or exit), or lets it finish when there are fewer. Gives the number of stops
// passed.
int install_killed_at(std::vector<std::uint8_t> const& archive, std::filesystem::path const& bundle,
                      int kill_at) {
    pid_t const child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::_exit(install_bundle(archive, bundle, new_bundle_rules()).has_value() ? 0 : 1);
    }
    int status;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int stops = 0;
    int pending_signal = 0;
    while (true) {
        if (stops == kill_at) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return stops;
        }
        ::ptrace(PTRACE_SYSCALL, child, nullptr, pending_signal);
        pending_signal = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return stops;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80))
            ++stops;
        else
            pending_signal = WSTOPSIG(status);
    }
}

TEST_F(SystemTest, AKilledInstallationLeavesTheOldOrTheNewBundleWhole) {
    auto const root = folder("crash");
    mount_tmpfs_at(root);
    auto const apps = root / "apps";
    auto const bundle = apps / "JYV.app";
    auto const temporary = root / "tmp";
    ScopedEnvironment const temporary_variable("TMPDIR", temporary.string());
    auto const reset = [&] {
        remove_tree(apps);
        remove_tree(temporary);
        std::filesystem::create_directories(temporary);
        testing::make_tree(bundle, testing::old_bundle());
    };
    reset();
    auto const old = snapshot(bundle);

    int const all_stops = install_killed_at(m_archive, bundle, -1);
    ASSERT_EQ(snapshot(bundle), new_bundle_snapshot());
    ASSERT_GT(all_stops, 20);

    int old_seen = 0;
    int new_seen = 0;
    for (int kill_at = 0; kill_at <= all_stops; ++kill_at) {
        reset();
        install_killed_at(m_archive, bundle, kill_at);
        auto const after = snapshot(bundle);
        if (after == old) {
            ++old_seen;
        } else if (after == new_bundle_snapshot()) {
            ++new_seen;
        } else {
            ADD_FAILURE() << "killed at stop " << kill_at << " of " << all_stops
                          << ": neither bundle is whole";
        }
    }
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

} // namespace
} // namespace trellis::updater
