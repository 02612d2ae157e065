#include <cstdlib>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <tests/support/temp_dir.h>

#include <framework/app/path_resolver.h>

namespace trellis::app {
namespace {

namespace fs = std::filesystem;

constexpr char identifier[] = "vn.example.app";

struct Environment {
    std::map<std::string, std::string> variables;
    std::optional<fs::path> passwd_home;

    PathResolver resolver() const {
        return PathResolver(
            identifier,
            [variables = variables](char const* name) -> std::optional<std::string> {
                auto const found = variables.find(name);
                if (found == variables.end())
                    return std::nullopt;
                return found->second;
            },
            [home = passwd_home] { return home; });
    }
};

struct AppDataCase {
    char const* name;
    Environment environment;
    std::optional<fs::path> expected;
};

class AppDataDir : public testing::TestWithParam<AppDataCase> {};

TEST_P(AppDataDir, FollowsXdgRules) {
    auto const& row = GetParam();
    auto const resolved = row.environment.resolver().app_data_dir();
    if (!row.expected) {
        EXPECT_FALSE(resolved.has_value());
        return;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
    EXPECT_EQ(resolved.value(), *row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppDataDir,
    testing::Values(
        AppDataCase{
            "home", {{{"HOME", "/home/u"}}, "/etc/passwd-home"}, "/home/u/.local/share/vn.example.app"},
        AppDataCase{"xdg_absolute",
                    {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}}, std::nullopt},
                    "/data/vn.example.app"},
        AppDataCase{"xdg_relative_ignored",
                    {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}}, std::nullopt},
                    "/home/u/.local/share/vn.example.app"},
        AppDataCase{"xdg_empty_ignored",
                    {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, std::nullopt},
                    "/home/u/.local/share/vn.example.app"},
        AppDataCase{
            "empty_home_uses_passwd", {{{"HOME", ""}}, "/var/pw"}, "/var/pw/.local/share/vn.example.app"},
        AppDataCase{"unset_home_uses_passwd", {{}, "/var/pw"}, "/var/pw/.local/share/vn.example.app"},
        AppDataCase{"no_home_at_all", {{}, std::nullopt}, std::nullopt},
        AppDataCase{
            "xdg_without_home", {{{"XDG_DATA_HOME", "/data"}}, std::nullopt}, "/data/vn.example.app"}),
    [](auto const& info) { return std::string(info.param.name); });

class DownloadDir : public testing::Test {
protected:
    void write_user_dirs(fs::path const& config_home, std::string const& text) {
        fs::create_directories(config_home);
        std::ofstream(config_home / "user-dirs.dirs") << text;
    }

    jyv::test::TempDir m_temp;
    fs::path m_folder = m_temp.path();
};

TEST_F(DownloadDir, FromUserDirsInDefaultConfigHome) {
    auto const home = m_folder / "home";
    write_user_dirs(home / ".config",
                    "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Tải về\"\n");
    auto const resolved = Environment{{{"HOME", home.string()}}, std::nullopt}.resolver().download_dir();
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved.value(), home / "Tải về");
}

TEST_F(DownloadDir, FromUserDirsInXdgConfigHome) {
    auto const home = m_folder / "home";
    write_user_dirs(m_folder / "config", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n");
    auto const resolved =
        Environment{{{"HOME", home.string()}, {"XDG_CONFIG_HOME", (m_folder / "config").string()}},
                    std::nullopt}
            .resolver()
            .download_dir();
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved.value(), "/srv/downloads");
}

TEST_F(DownloadDir, WithoutUserDirsFileIsHomeDownloads) {
    auto const resolved = Environment{{{"HOME", "/nonexistent/u"}}, std::nullopt}.resolver().download_dir();
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved.value(), "/nonexistent/u/Downloads");
}

TEST_F(DownloadDir, WithoutHomeFails) {
    EXPECT_FALSE((Environment{{}, std::nullopt}.resolver().download_dir().has_value()));
}

struct UserDirsCase {
    char const* name;
    char const* text;
    std::optional<fs::path> expected;
};

class ParseDownloadDir : public testing::TestWithParam<UserDirsCase> {};

TEST_P(ParseDownloadDir, Table) {
    EXPECT_EQ(parse_download_dir(GetParam().text, "/home/u"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDownloadDir,
    testing::Values(UserDirsCase{"home_relative", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"",
                                 "/home/u/Downloads"},
                    UserDirsCase{"absolute", "XDG_DOWNLOAD_DIR=\"/mnt/d\"", "/mnt/d"},
                    UserDirsCase{"home_itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},
                    UserDirsCase{"relative_ignored", "XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
                    UserDirsCase{"home_prefix_of_other_name", "XDG_DOWNLOAD_DIR=\"$HOMEX/d\"", std::nullopt},
                    UserDirsCase{"unquoted_ignored", "XDG_DOWNLOAD_DIR=$HOME/d", std::nullopt},
                    UserDirsCase{"unterminated_ignored", "XDG_DOWNLOAD_DIR=\"$HOME/d", std::nullopt},
                    UserDirsCase{"escaped_quote", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"", "/home/u/a\"b"},
                    UserDirsCase{"other_keys_only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
                    UserDirsCase{"commented_out", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", std::nullopt},
                    UserDirsCase{"blanks_around", "  XDG_DOWNLOAD_DIR = \"$HOME/x\"  \n", "/home/u/x"},
                    UserDirsCase{"last_wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
                                 "/home/u/b"}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace trellis::app
