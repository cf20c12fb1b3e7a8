/*
 * Carries either a value or an Error through a return, so callers test ok() or the bool conversion
 * before reading value() or error(). fail() builds the Error that converts into any Result, and
 * Result<void> keeps only a flag and the error text.
 */
#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace brivane {

// A failure carried as a value: the text a caller may show or pass on.
struct Error
{
    QString message;
};

inline Error fail(QString message)
{
    return Error{std::move(message)};
}

// Either a value or an error text; never throws.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    const QString &error() const { return std::get<1>(m_state).message; }
    Error takeError() && { return std::get<1>(std::move(m_state)); }

private:
    // Index 0 holds the value and index 1 the error, which is exactly what ok() tests.
    std::variant<T, Error> m_state;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_error.message; }
    Error takeError() && { return std::move(m_error); }

private:
    Error m_error;
    // A default-constructed Result<void> is a success with an empty error text.
    bool m_failed = false;
};

} // namespace brivane
