#include <cstdlib>
#include <stdexcept>
#include <string>

#include <tests/support/temp_dir.h>

namespace jyv::test {

TempDir::TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "jyv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace jyv::test
