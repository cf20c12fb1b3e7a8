// glib uses the identifier "signals", which Qt defines as a macro: libsecret comes first, and this
// file is built with QT_NO_KEYWORDS.
#include <libsecret/secret.h>

#include "vault/SecretServiceStore.h"

namespace brivane::host {
namespace {

// These two strings form the only modifier pair that open accepts.
constexpr auto kAccessPolicy = "access-policy";
constexpr auto kThisDeviceAfterFirstUnlock = "after-first-unlock-this-device-only";
// This is the text remove reports when no item matched the attributes.
constexpr auto kNoEntry = "No matching entry found in secure storage";

// The schema is a function-local static, so it is built once and every item uses the same pointer.
// Its attribute list ends with a null name.
const SecretSchema *schema()
{
    // DONT_MATCH_NAME: items written by earlier versions under another schema name still match.
    static const SecretSchema s = {
        "org.brivane.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Takes ownership of the GError. The message is copied into the Error before the GError is freed,
// so callers must not touch it afterwards.
Error takeGError(GError *error)
{
    Error e{QString::fromUtf8(error->message)};
    g_error_free(error);
    return e;
}

class SecretServiceItem final : public KeyringItem
{
public:
    // The attributes are kept as UTF-8 because the libsecret varargs take C strings. Constructing
    // an item does no I/O.
    SecretServiceItem(const QString &service, const QString &account)
        : m_service(service.toUtf8()), m_account(account.toUtf8())
    {
    }

    Result<std::optional<QByteArray>> readSecret() override
    {
        GError *error = nullptr;
        // The attribute pairs are varargs and must end with nullptr.
        SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                                m_service.constData(), "account",
                                                                m_account.constData(), nullptr);
        if (error)
            return takeGError(error);
        // No error and no value means no matching item. That case is the empty optional, which is
        // distinct from a read failure.
        if (!value)
            return std::optional<QByteArray>();
        gsize length = 0;
        // The pointer refers into value's memory, so the bytes are copied into the QByteArray
        // before the value is unreffed.
        const gchar *bytes = secret_value_get(value, &length);
        QByteArray secret(bytes, qsizetype(length));
        secret_value_unref(value);
        return std::optional<QByteArray>(std::move(secret));
    }

    Result<void> writeSecret(const QByteArray &secret) override
    {
        SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        // An example label is "Brivane: org.brivane.vault (ssh-credentials)".
        const QByteArray label = "Brivane: " + m_service + " (" + m_account + ")";
        GError *error = nullptr;
        const gboolean stored = secret_password_store_binary_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error, "service",
            m_service.constData(), "account", m_account.constData(), nullptr);
        secret_value_unref(value);
        if (error)
            return takeGError(error);
        // A FALSE result without a GError is still treated as failure, with a fixed message.
        if (!stored)
            return fail(QStringLiteral("the secret store refused the item"));
        return {};
    }

    Result<void> remove() override
    {
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service",
                                                            m_service.constData(), "account",
                                                            m_account.constData(), nullptr);
        if (error)
            return takeGError(error);
        // Clearing returns FALSE when nothing matched. Callers that treat a missing item as fine
        // discard this result.
        if (!removed)
            return fail(QString::fromLatin1(kNoEntry));
        return {};
    }

private:
    QByteArray m_service;
    QByteArray m_account;
};

} // namespace

Result<void> SecretServiceStore::init()
{
    GError *error = nullptr;
    // Opening a session checks that the service can actually be reached, not just that the bus
    // exists. The service object is released right away because nothing else is kept.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        // The error path can also return an object, and it is unreffed here so it does not leak.
        if (service)
            g_object_unref(service);
        return takeGError(error);
    }
    if (!service)
        return fail(QStringLiteral("no Secret Service is available on the session bus"));
    g_object_unref(service);
    return {};
}

Result<std::unique_ptr<KeyringItem>> SecretServiceStore::open(const QString &service, const QString &account,
                                                              const KeyringModifiers &modifiers)
{
    // Secret Service items stay in the local collection and are readable once the collection has
    // been unlocked, which is the access policy the vault asks for; nothing else is understood.
    for (auto it = modifiers.cbegin(); it != modifiers.cend(); ++it) {
        // Every modifier must be exactly access-policy=after-first-unlock-this-device-only. An
        // empty modifier map passes the loop untouched.
        if (it.key() != QLatin1String(kAccessPolicy) || it.value() != QLatin1String(kThisDeviceAfterFirstUnlock))
            return fail(QStringLiteral("unsupported item modifier %1=%2").arg(it.key(), it.value()));
    }
    return std::unique_ptr<KeyringItem>(std::make_unique<SecretServiceItem>(service, account));
}

} // namespace brivane::host
