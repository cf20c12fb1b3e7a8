#include "ssh/SecretString.h"

#include <sodium.h>

namespace brivane::server::ssh {

SecretString::SecretString(std::string_view text)
{
    assign(text);
}

SecretString::SecretString(const SecretString &other)
{
    assign(other.m_value);
}

SecretString::SecretString(SecretString &&other) noexcept
{
    // Copy-and-wipe rather than a move: a short string lives inside the object itself, and a move would
    // leave its bytes behind in `other`.
    assign(other.m_value);
    other.wipe();
}

SecretString &SecretString::operator=(const SecretString &other)
{
    if (this != &other)
        assign(other.m_value);
    return *this;
}

SecretString &SecretString::operator=(SecretString &&other) noexcept
{
    if (this != &other) {
        assign(other.m_value);
        other.wipe();
    }
    return *this;
}

SecretString::~SecretString()
{
    wipe();
}

void SecretString::assign(std::string_view text)
{
    wipe();
    // Reserving first keeps the text in one allocation, so no stale copy is left by a reallocation.
    m_value.reserve(text.size());
    m_value.assign(text.data(), text.size());
}

void SecretString::clear()
{
    wipe();
}

void SecretString::wipe()
{
    wipeString(m_value);
}

void wipeString(std::string &text)
{
    // Growing to the capacity never reallocates and makes the whole buffer ours to overwrite.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

} // namespace brivane::server::ssh
