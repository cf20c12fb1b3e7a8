#pragma once

#include "core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::server {

// The user's encrypted credential vault. The service keeps the fields as the client sent them; it cannot
// read the blob and never tries to.
struct VaultRecord
{
    std::string id;
    std::string userId;
    std::string scopeType;
    std::int64_t vaultVersion = 0;
    std::string salt;
    std::string encryptedVaultKey;
    std::string encryptedBlob;
    std::string blobSha256;
    std::string deviceId;
    // Starts at 1 with the first store and counts up with every later one.
    std::int64_t revision = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

inline constexpr const char *VaultConflictCode = "VAULT_CONFLICT";

struct DeviceKeyRecord
{
    std::string userId;
    std::string deviceId;
    std::string keyId;
    std::string publicKey;
    std::string algorithm;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
};

class VaultStore
{
public:
    virtual ~VaultStore() = default;
    virtual Expected<std::optional<VaultRecord>> find(std::string_view userId) = 0;
    // Creates or replaces the user's record; `id` and `createdAt` of an existing record are kept and the
    // revision counts up. With `expectedRevision` the store happens only while the stored revision is that
    // one (0: no record yet); otherwise it fails with VaultConflictCode and changes nothing.
    virtual Expected<VaultRecord> save(const VaultRecord &record,
                                       std::optional<std::int64_t> expectedRevision = std::nullopt) = 0;
    // Creates or replaces one device key. A user holds at most `maxKeys` keys: a new one beyond that fails
    // with codes::LimitExceeded and changes nothing.
    virtual Expected<void> saveDeviceKey(const DeviceKeyRecord &key, std::size_t maxKeys) = 0;
    virtual Expected<std::vector<DeviceKeyRecord>> deviceKeys(std::string_view userId) = 0;
};

} // namespace brivane::server
