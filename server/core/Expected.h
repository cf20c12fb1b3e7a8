#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brivane::server {

// A failure carried as a value: a short machine-readable code (it becomes the `code` of an answer's envelope)
// and a message a person can read.
struct Failure
{
    std::string code;
    std::string message;
};

inline Failure failure(std::string code, std::string message)
{
    return Failure {std::move(code), std::move(message)};
}

// Either a value or a Failure; never throws.
template<typename T> class [[nodiscard]] Expected
{
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) { }
    Expected(Failure error) : m_state(std::in_place_index<1>, std::move(error)) { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    T &&operator*() && { return std::get<0>(std::move(m_state)); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    const Failure &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Failure> m_state;
};

template<> class [[nodiscard]] Expected<void>
{
public:
    Expected() = default;
    Expected(Failure error) : m_error(std::move(error)), m_failed(true) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Failure &error() const { return m_error; }

private:
    Failure m_error;
    bool m_failed = false;
};

// Codes shared by several areas; an area may add its own next to its code.
namespace codes {
inline constexpr const char *InvalidJson = "INVALID_JSON";
inline constexpr const char *InvalidArgument = "INVALID_ARGUMENT";
inline constexpr const char *PayloadTooLarge = "PAYLOAD_TOO_LARGE";
inline constexpr const char *NotFound = "NOT_FOUND";
inline constexpr const char *MethodNotAllowed = "METHOD_NOT_ALLOWED";
inline constexpr const char *Unauthorized = "401";
inline constexpr const char *LimitExceeded = "LIMIT_EXCEEDED";
inline constexpr const char *NotSupported = "NOT_SUPPORTED";
inline constexpr const char *StorageError = "STORAGE_ERROR";
inline constexpr const char *InternalError = "INTERNAL_ERROR";
} // namespace codes

} // namespace brivane::server
