/*
 * Converts a credential to and from the compact JSON text kept in the keychain, and turns a stored
 * credential back into a form for saving.
 */
#include "vault/Credential.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brivane::client {
namespace {

// QJsonDocument does the escaping: the one-element array serialises as ["..."], and dropping its
// first and last character leaves the quoted, escaped string. For example, a"b becomes ["a\"b"],
// then "a\"b".
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString Credential::toText() const
{
    // authType is written as a bare number, so the text always starts with that member.
    QString text = QStringLiteral("{\"authType\":%1").arg(authType);
    if (password)
        text += QStringLiteral(",\"password\":") + jsonString(*password);
    if (privateKey)
        text += QStringLiteral(",\"privateKey\":") + jsonString(*privateKey);
    if (passphrase)
        text += QStringLiteral(",\"passphrase\":") + jsonString(*passphrase);
    return text + QLatin1Char('}');
}

Result<Credential> Credential::fromText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("the stored credential is not readable: %1").arg(error.errorString()));
    const QJsonObject object = document.object();
    Credential credential;
    // A missing or non-numeric authType falls back to 1, the same value as the struct's default.
    credential.authType = object.value(QStringLiteral("authType")).toInt(1);
    // Members that are absent or not strings stay unset, so text written by toText reads back as
    // an equal Credential.
    if (object.value(QStringLiteral("password")).isString())
        credential.password = object.value(QStringLiteral("password")).toString();
    if (object.value(QStringLiteral("privateKey")).isString())
        credential.privateKey = object.value(QStringLiteral("privateKey")).toString();
    if (object.value(QStringLiteral("passphrase")).isString())
        credential.passphrase = object.value(QStringLiteral("passphrase")).toString();
    return credential;
}

CredentialForm CredentialForm::from(const Credential &credential, bool remember)
{
    // Absent members become empty strings, which saveConnectionCredential treats as absent again.
    return {credential.authType, credential.password.value_or(QString()), credential.privateKey.value_or(QString()),
            credential.passphrase.value_or(QString()), remember};
}

} // namespace brivane::client
