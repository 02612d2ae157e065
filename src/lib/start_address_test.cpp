#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tests/support/temp_dir.h>

#include <src/lib/resume_file.h>
#include <src/lib/service_hosts.h>
#include <src/lib/start_address.h>

namespace jyv {
namespace {

namespace fs = std::filesystem;

std::string const main_host(service_hosts.main);
std::string const agent_host(service_hosts.agent_portal);
std::string const dashboard = "https://" + main_host + "/dashboard";

class StartAddress : public testing::Test {
protected:
    void write_resume(std::string const& content) { std::ofstream(m_resume, std::ios::binary) << content; }

    jyv::test::TempDir m_temp;
    fs::path m_folder = m_temp.path();
    fs::path m_resume = m_folder / "resume-url.txt";
};

struct ResumeCase {
    char const* name;
    std::string content;
    std::string expected;
};

class ResumeFileContent : public StartAddress, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeFileContent, ChoosesAndDeletes) {
    write_resume(GetParam().content);
    EXPECT_EQ(start_url_from(m_resume).href(), GetParam().expected);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_resume)));
}

std::string const agent_page = "https://" + agent_host + "/orders/7?tab=items&x=%20y#line-3";

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeFileContent,
    testing::Values(
        ResumeCase{"agent_page_with_query_and_fragment", agent_page, agent_page},
        ResumeCase{"trailing_line_end", agent_page + "\n", agent_page},
        ResumeCase{"crlf", agent_page + "\r\n", agent_page},
        ResumeCase{"blanks_and_tabs", " \t " + agent_page + "\t  ", agent_page},
        ResumeCase{"unicode_blanks", "\u3000\u00a0" + agent_page + "\u2029\u0085", agent_page},
        ResumeCase{"http_main_host", "http://" + main_host + "/x", dashboard},
        ResumeCase{"other_host", "https://example.com/x", dashboard},
        ResumeCase{"sub_domain", "https://evil." + main_host + "/x", dashboard},
        ResumeCase{"host_with_suffix", "https://" + main_host + ".evil.com/x", dashboard},
        ResumeCase{"trailing_dot", "https://" + main_host + "./x", dashboard},
        ResumeCase{"other_port", "https://" + main_host + ":8443/x", "https://" + main_host + ":8443/x"},
        ResumeCase{"explicit_default_port", "https://" + main_host + ":443/x", "https://" + main_host + "/x"},
        ResumeCase{"user_name", "https://ana@" + main_host + "/x", "https://ana@" + main_host + "/x"},
        ResumeCase{"upper_case",
                   "HTTPS://" +
                       [] {
                           std::string upper = main_host;
                           for (auto& c : upper)
                               c = static_cast<char>(std::toupper(c));
                           return upper;
                       }() +
                       "/Dash",
                   "https://" + main_host + "/Dash"},
        ResumeCase{"empty", "", dashboard}, ResumeCase{"only_blanks", " \n\t ", dashboard},
        ResumeCase{"relative", "/dashboard", dashboard}, ResumeCase{"malformed", "https://[::1/x", dashboard},
        ResumeCase{"invalid_utf8", "https://" + main_host + "/\xff\xfe", dashboard},
        ResumeCase{"overlong_utf8", "\xc0\xa0https://" + main_host + "/", dashboard},
        ResumeCase{"binary",
                   [] {
                       std::string bytes;
                       for (int i = 0; i < 1024; ++i)
                           bytes += static_cast<char>(i % 256);
                       return bytes;
                   }(),
                   dashboard},
        ResumeCase{"data_address", "data:text/html,hi", dashboard}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(StartAddress, NoResumeFile) {
    EXPECT_EQ(start_url_from(m_resume).href(), dashboard);
    EXPECT_FALSE(fs::exists(m_resume));
}

TEST_F(StartAddress, NoDataFolderPath) {
    EXPECT_EQ(start_url_from(std::nullopt).href(), dashboard);
}

TEST_F(StartAddress, SecondStartAfterOneUpdateOpensTheDefault) {
    write_resume(agent_page);
    EXPECT_EQ(start_url_from(m_resume).href(), agent_page);
    EXPECT_EQ(start_url_from(m_resume).href(), dashboard);
}

// An address padded beyond what the start reads is no address: the default opens, and the file goes.
TEST_F(StartAddress, ResumeFileBeyondTheLimitOpensTheDefault) {
    write_resume(std::string(resume_file_limit, ' ') + agent_page);
    EXPECT_EQ(start_url_from(m_resume).href(), dashboard);
    EXPECT_FALSE(fs::exists(m_resume));
}

TEST_F(StartAddress, FolderInPlaceOfTheFileIsLeftAlone) {
    fs::create_directories(m_resume / "inside");
    EXPECT_EQ(start_url_from(m_resume).href(), dashboard);
    EXPECT_TRUE(fs::is_directory(m_resume));
}

TEST_F(StartAddress, FifoInPlaceOfTheFileDoesNotBlock) {
    ASSERT_EQ(mkfifo(m_resume.c_str(), 0600), 0);
    EXPECT_EQ(start_url_from(m_resume).href(), dashboard);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_resume)));
}

TEST_F(StartAddress, DefaultStartUrl) {
    auto const url = default_start_url();
    EXPECT_EQ(url.href(), dashboard);
    EXPECT_FALSE(url.query().has_value());
    EXPECT_FALSE(url.fragment().has_value());
}

} // namespace
} // namespace jyv
