#include "ssh/KeyProtection.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

namespace brivane::server::ssh {

namespace {

constexpr std::string_view OpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view OpenSshMagic {"openssh-key-v1\0", 15};
// Enough base64 for the magic, the length of the cipher name and any cipher name OpenSSH writes. It is the
// key's header only: no secret byte is decoded.
constexpr std::size_t HeaderBase64Chars = 64;

bool openSshKeyHasCipher(std::string_view text)
{
    std::string base64;
    for (std::size_t i = text.find(OpenSshBegin) + OpenSshBegin.size();
         i < text.size() && base64.size() < HeaderBase64Chars; ++i) {
        const char c = text[i];
        if (c == '-')
            break;
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            base64.push_back(c);
    }
    base64.resize(base64.size() / 4 * 4);
    std::array<unsigned char, HeaderBase64Chars> header {};
    std::size_t length = 0;
    if (sodium_base642bin(header.data(), header.size(), base64.data(), base64.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    const std::string_view bytes(reinterpret_cast<const char *>(header.data()), length);
    if (bytes.size() < OpenSshMagic.size() + 4 || bytes.substr(0, OpenSshMagic.size()) != OpenSshMagic)
        return false;
    std::uint32_t nameLength = 0;
    for (std::size_t i = 0; i < 4; ++i)
        nameLength = (nameLength << 8) | static_cast<unsigned char>(bytes[OpenSshMagic.size() + i]);
    const std::string_view name = bytes.substr(OpenSshMagic.size() + 4);
    if (nameLength > name.size())
        return true; // a cipher name longer than "none"
    return name.substr(0, nameLength) != "none";
}

} // namespace

bool isPassphraseProtected(std::string_view keyText)
{
    if (keyText.find(OpenSshBegin) != std::string_view::npos)
        return openSshKeyHasCipher(keyText);
    return keyText.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
        keyText.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

} // namespace brivane::server::ssh
