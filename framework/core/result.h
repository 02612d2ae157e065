#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace trellis {

// What went wrong, in words a user or a page may read: the framework's errors are texts.
struct Error {
    std::string message;

    bool operator==(Error const&) const = default;
};

// A value or the error that kept it from being made. No exception crosses the framework's API.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T release_value() { return std::get<0>(std::move(m_state)); }

    Error const& error() const& { return std::get<1>(m_state); }
    Error&& error() && { return std::get<1>(std::move(m_state)); }
    Error release_error() { return std::get<1>(std::move(m_state)); }

    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }

    Error const& error() const& { return m_error; }
    Error release_error() { return std::move(m_error); }

private:
    Error m_error;
    bool m_failed = false;
};

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

} // namespace trellis

// Evaluates a Result; on error returns it from the enclosing function, otherwise yields the value.
#define TRY(expression)                                                                                        \
    ({                                                                                                         \
        auto _try_result = (expression);                                                                       \
        if (!_try_result.has_value())                                                                          \
            return _try_result.release_error();                                                                \
        std::move(_try_result).value();                                                                        \
    })

// The same for Result<void>, which has no value to yield.
#define TRY_VOID(expression)                                                                                   \
    do {                                                                                                       \
        auto _try_result = (expression);                                                                       \
        if (!_try_result.has_value())                                                                          \
            return _try_result.release_error();                                                                \
    } while (false)
