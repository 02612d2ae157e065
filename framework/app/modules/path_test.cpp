#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include <framework/app/modules/path.h>

namespace trellis::app::modules {
namespace {

struct TextCase {
    char const* input;
    char const* expected;
};

void PrintTo(TextCase const& row, std::ostream* out) {
    *out << '"' << row.input << '"';
}

class Normalize : public testing::TestWithParam<TextCase> {};

TEST_P(Normalize, FoldsDotsAndSlashes) {
    EXPECT_EQ(normalize(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Normalize,
                         testing::Values(TextCase{"", "."}, TextCase{".", "."}, TextCase{"./", "./"},
                                         TextCase{"/", "/"}, TextCase{"//a//b/", "/a/b/"},
                                         TextCase{"a/./b/../c", "a/c"}, TextCase{"a/..", "."},
                                         TextCase{"a/../", "./"}, TextCase{"..", ".."},
                                         TextCase{"../a/../../b", "../../b"},
                                         TextCase{"a/b/../../../c", "../c"}, TextCase{"/../a", "/a"},
                                         TextCase{"/a/b/../../..", "/"}, TextCase{"a/b/c", "a/b/c"}));

class Basename : public testing::TestWithParam<TextCase> {};

TEST_P(Basename, IsTheLastSegment) {
    EXPECT_EQ(basename(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Basename,
                         testing::Values(TextCase{"/a/b.txt", "b.txt"}, TextCase{"/a/b/", "b"},
                                         TextCase{"b", "b"}, TextCase{"/", ""}, TextCase{"", ""},
                                         TextCase{"a//b//", "b"}));

TEST(Basename, DropsAGivenSuffixOnlyFromALongerName) {
    EXPECT_EQ(basename("/a/b.txt", ".txt"), "b");
    EXPECT_EQ(basename("/a/b.txt.txt", ".txt"), "b.txt");
    EXPECT_EQ(basename("/a/.txt", ".txt"), ".txt");
    EXPECT_EQ(basename("/a/b.txt", ".md"), "b.txt");
    EXPECT_EQ(basename("/a/b.txt/", ".txt"), "b");
}

class Dirname : public testing::TestWithParam<TextCase> {};

TEST_P(Dirname, IsEverythingBeforeTheLastSegment) {
    EXPECT_EQ(dirname(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dirname,
                         testing::Values(TextCase{"/a/b/c", "/a/b"}, TextCase{"/a/b/", "/a"},
                                         TextCase{"/a", "/"}, TextCase{"/", "/"}, TextCase{"a", "."},
                                         TextCase{"", "."}, TextCase{"a//b", "a"}, TextCase{"//a", "/"},
                                         TextCase{"a/b", "a"}));

class Extname : public testing::TestWithParam<TextCase> {};

TEST_P(Extname, StartsAtTheLastDotOfTheLastSegment) {
    EXPECT_EQ(extname(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Extname,
                         testing::Values(TextCase{"index.html", ".html"}, TextCase{"a/b.tar.gz", ".gz"},
                                         TextCase{".profile", ""}, TextCase{"dir/.hidden.txt", ".txt"},
                                         TextCase{"index.", "."}, TextCase{"noext", ""},
                                         TextCase{"a.b/c", ""}, TextCase{"file.txt/", ".txt"},
                                         TextCase{"", ""}));

TEST(IsAbsolute, OnlyPathsFromTheRoot) {
    EXPECT_TRUE(is_absolute("/"));
    EXPECT_TRUE(is_absolute("/a/b"));
    EXPECT_FALSE(is_absolute("a/b"));
    EXPECT_FALSE(is_absolute("./a"));
    EXPECT_FALSE(is_absolute(""));
}

struct PartsCase {
    std::vector<std::string> parts;
    char const* expected;
};

void PrintTo(PartsCase const& row, std::ostream* out) {
    *out << testing::PrintToString(row.parts);
}

class Join : public testing::TestWithParam<PartsCase> {};

TEST_P(Join, KeepsEverySegment) {
    EXPECT_EQ(join(GetParam().parts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Join,
                         testing::Values(PartsCase{{"a", "b", "c"}, "a/b/c"},
                                         PartsCase{{"/a/", "/b"}, "/a/b"}, PartsCase{{"a", "", "../b"}, "b"},
                                         PartsCase{{}, "."}, PartsCase{{"", ""}, "."},
                                         PartsCase{{"a/", "b/"}, "a/b/"}, PartsCase{{"..", "a"}, "../a"}));

class Resolve : public testing::TestWithParam<PartsCase> {};

TEST_P(Resolve, StartsFromTheWorkingFolderOrTheLastAbsolutePart) {
    EXPECT_EQ(resolve(GetParam().parts, "/home/ana"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Resolve,
                         testing::Values(PartsCase{{}, "/home/ana"}, PartsCase{{""}, "/home/ana"},
                                         PartsCase{{"x"}, "/home/ana/x"}, PartsCase{{"/etc", "x/"}, "/etc/x"},
                                         PartsCase{{"a", "/b", "../c"}, "/c"},
                                         PartsCase{{"..", "..", ".."}, "/"}, PartsCase{{"/"}, "/"}));

PathResolver resolver(std::map<std::string, std::string> variables) {
    return PathResolver(
        "vn.example.app",
        [variables = std::move(variables)](char const* name) -> std::optional<std::string> {
            auto const found = variables.find(name);
            if (found == variables.end())
                return std::nullopt;
            return found->second;
        },
        [] { return std::optional<std::filesystem::path>(); });
}

struct DirectoryCase {
    char const* directory;
    std::optional<std::string> path;
    char const* expected;
};

void PrintTo(DirectoryCase const& row, std::ostream* out) {
    *out << row.directory << " + " << row.path.value_or("(none)");
}

class ResolveDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ResolveDirectory, JoinsThePathToTheUsersFolder) {
    ASSERT_EQ(setenv("TMPDIR", "/var/tmp", 1), 0);
    auto const paths = resolver({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/nonexistent"}});
    auto const resolved = resolve_directory(GetParam().directory, GetParam().path, paths);
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
    EXPECT_EQ(*resolved, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDirectory,
    testing::Values(DirectoryCase{"appData", std::nullopt, "/home/ana/.local/share/vn.example.app"},
                    DirectoryCase{"appData", "resume-url.txt",
                                  "/home/ana/.local/share/vn.example.app/resume-url.txt"},
                    DirectoryCase{"download", std::nullopt, "/home/ana/Downloads"},
                    DirectoryCase{"download", "", "/home/ana/Downloads"},
                    DirectoryCase{"home", "a/../b", "/home/ana/b"},
                    DirectoryCase{"temp", "x", "/var/tmp/x"}));

TEST(ResolveDirectory, NamesWhatItCannotFind) {
    auto const homeless = resolver({});
    auto const unknown = resolve_directory("cache", std::nullopt, homeless);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, "unknown base directory \"cache\"");
    EXPECT_FALSE(resolve_directory("home", std::nullopt, homeless).has_value());
    EXPECT_FALSE(resolve_directory("download", "x", homeless).has_value());
}

} // namespace
} // namespace trellis::app::modules
