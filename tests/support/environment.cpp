#include <cstdlib>

#include <tests/support/environment.h>

namespace jyv::test {

ScopedEnvironment::ScopedEnvironment(std::string name, std::string const& value) : m_name(std::move(name)) {
    if (char const* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace jyv::test
