#pragma once

#include <optional>
#include <string>

namespace jyv::test {

// Sets an environment variable for its lifetime, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::string const& value);
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;
    ~ScopedEnvironment();

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace jyv::test
