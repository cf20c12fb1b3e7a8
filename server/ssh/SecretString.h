#pragma once

#include <string>
#include <string_view>

namespace brivane::server::ssh {

// Text that must not outlive its use: a password or a private key. The bytes are wiped when the object
// dies or is overwritten. There is deliberately no stream operator and no implicit conversion, so a secret
// does not end up in a log line or an error text by accident; `reveal()` makes every use visible.
class SecretString
{
public:
    SecretString() = default;
    explicit SecretString(std::string_view text);
    SecretString(const SecretString &other);
    SecretString(SecretString &&other) noexcept;
    SecretString &operator=(const SecretString &other);
    SecretString &operator=(SecretString &&other) noexcept;
    ~SecretString();

    void assign(std::string_view text);
    void clear();

    bool empty() const { return m_value.empty(); }
    std::size_t size() const { return m_value.size(); }
    const std::string &reveal() const { return m_value; }

private:
    void wipe();

    std::string m_value;
};

// Overwrites a plain string that held a secret for a moment, then empties it.
void wipeString(std::string &text);

} // namespace brivane::server::ssh
