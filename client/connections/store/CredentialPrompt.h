#pragma once

#include "model/ConnectionRecord.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace brivane::client {

class LanguageStore;

// Where the answer to a prompt is kept: in the keychain, or, when the system has no usable keychain,
// in memory until the app quits. The prompt says which.
enum class CredentialKeeping { KEYCHAIN, THIS_RUN_ONLY };

// Asks the user for a connection's password or private key when the vault has none.
class CredentialPrompt
{
public:
    virtual ~CredentialPrompt() = default;
    // The text as entered, or nothing when the user cancels. label names the connection
    // ("web" or "web → bastion").
    virtual QCoro::Task<std::optional<QString>> ask(QString label, AuthType authType,
                                                    CredentialKeeping keeping) = 0;
};

// The prompt as a small modal dialog: a password field, or a multi-line field to paste a key into.
class CredentialPromptDialog final : public CredentialPrompt
{
public:
    static inline const QString OBJECT_NAME = QStringLiteral("credentialPrompt");

    explicit CredentialPromptDialog(LanguageStore &language, QWidget *parent = nullptr);

    QCoro::Task<std::optional<QString>> ask(QString label, AuthType authType,
                                            CredentialKeeping keeping) override;

    static QString promptText(const LanguageStore &language, const QString &label, AuthType authType,
                              CredentialKeeping keeping = CredentialKeeping::KEYCHAIN);

private:
    LanguageStore &m_language;
    QPointer<QWidget> m_parent;
};

} // namespace brivane::client
