/*
 * Holds either a value or the SshError that prevented it. ok() only tests for the value, so
 * value(), * and -> may be used only after a successful check, and error() matters only when ok()
 * is false.
 */
#pragma once

#include "ssh/SshError.h"

#include <optional>
#include <utility>

namespace brivane::server::ssh {

// A value or the SshError that prevented it.
template<typename T> class SshResult
{
public:
    SshResult(T value) : m_value(std::move(value)) { }
    SshResult(SshError error) : m_error(std::move(error)) { }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }

    const SshError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    SshError m_error;
};

// The void form keeps a flag instead of a value. A default-constructed result, as in `return {};`,
// means success.
template<> class SshResult<void>
{
public:
    SshResult() = default;
    SshResult(SshError error) : m_failed(true), m_error(std::move(error)) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const SshError &error() const { return m_error; }

private:
    bool m_failed = false;
    SshError m_error;
};

using SshStatus = SshResult<void>;

} // namespace brivane::server::ssh
