#include "editor/EditorAuthPage.h"

#include "editor/ConnectionEditorState.h"
#include "editor/EditorBasicPage.h"
#include "editor/EditorField.h"
#include "editor/EditorStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace brivane::client {
namespace {

constexpr int KEY_ROWS = 6;

const QString kKeyPlaceholder =
    QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n...\n-----END RSA PRIVATE KEY-----");

QPushButton *methodButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

EditorAuthPage::EditorAuthPage(const WorkbenchLook &look, ConnectionEditorState &state, QWidget *parent)
    : QWidget(parent), m_look(look), m_state(state), m_savedCard(new QWidget(this)),
      m_savedTitle(new QLabel(m_savedCard)), m_savedText(new QLabel(m_savedCard)),
      m_savedHint(new QLabel(m_savedCard)), m_methodLabel(new QLabel(this)), m_methods(new QWidget(this)),
      m_passwordKind(methodButton(m_methods, QStringLiteral("authPasswordButton"))),
      m_privateKeyKind(methodButton(m_methods, QStringLiteral("authPrivateKeyButton"))),
      m_usernameInput(new QLineEdit), m_passwordInput(new QLineEdit), m_privateKeyInput(new QPlainTextEdit),
      m_passphraseInput(new QLineEdit), m_username(new EditorField(look, m_usernameInput, this)),
      m_password(new EditorField(look, m_passwordInput, this)),
      m_privateKey(new EditorField(look, m_privateKeyInput, this)),
      m_passphrase(new EditorField(look, m_passphraseInput, this)), m_remember(new QCheckBox(this)),
      m_securityNotice(new QLabel(this))
{
    m_savedCard->setObjectName(QStringLiteral("savedCredentialCard"));
    m_savedCard->setAttribute(Qt::WA_StyledBackground);
    m_savedHint->setWordWrap(true);
    auto *savedRow = new QHBoxLayout;
    savedRow->setSpacing(8);
    savedRow->addWidget(m_savedTitle);
    savedRow->addWidget(m_savedText);
    savedRow->addStretch(1);
    auto *savedColumn = new QVBoxLayout(m_savedCard);
    savedColumn->setContentsMargins(14, 12, 14, 12);
    savedColumn->setSpacing(4);
    savedColumn->addLayout(savedRow);
    savedColumn->addWidget(m_savedHint);

    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_passwordKind);
    kinds->addButton(m_privateKeyKind);
    auto *methodRow = new QHBoxLayout(m_methods);
    methodRow->setContentsMargins(0, 0, 0, 0);
    methodRow->setSpacing(8);
    methodRow->addWidget(m_passwordKind, 1);
    methodRow->addWidget(m_privateKeyKind, 1);
    m_methodLabel->setBuddy(m_passwordKind);

    m_usernameInput->setObjectName(QStringLiteral("usernameInput"));
    m_usernameInput->setPlaceholderText(QStringLiteral("root"));
    m_passwordInput->setObjectName(QStringLiteral("passwordInput"));
    m_passwordInput->setEchoMode(QLineEdit::Password);
    m_privateKeyInput->setObjectName(QStringLiteral("privateKeyInput"));
    m_privateKeyInput->setTabChangesFocus(true);
    m_privateKeyInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_privateKeyInput->setPlaceholderText(kKeyPlaceholder);
    m_passphraseInput->setObjectName(QStringLiteral("passphraseInput"));
    m_passphraseInput->setEchoMode(QLineEdit::Password);
    m_remember->setObjectName(QStringLiteral("rememberCredentialBox"));
    m_remember->setCursor(Qt::PointingHandCursor);
    m_securityNotice->setWordWrap(true);

    auto *methodColumn = new QVBoxLayout;
    methodColumn->setSpacing(6);
    methodColumn->addWidget(m_methodLabel);
    methodColumn->addWidget(m_methods);

    auto *rememberColumn = new QVBoxLayout;
    rememberColumn->setSpacing(6);
    rememberColumn->addWidget(m_remember);
    rememberColumn->addWidget(m_securityNotice);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(m_savedCard);
    column->addLayout(methodColumn);
    column->addWidget(m_username);
    column->addWidget(m_password);
    column->addWidget(m_privateKey);
    column->addWidget(m_passphrase);
    column->addLayout(rememberColumn);
    column->addStretch(1);

    connect(m_passwordKind, &QPushButton::clicked, this, [this] {
        m_state.fields.authType = AuthType::PASSWORD;
        Q_EMIT edited();
    });
    connect(m_privateKeyKind, &QPushButton::clicked, this, [this] {
        m_state.fields.authType = AuthType::PRIVATE_KEY;
        Q_EMIT edited();
    });
    connect(m_usernameInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.username = text;
        Q_EMIT edited();
    });
    connect(m_passwordInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.password = text;
        Q_EMIT edited();
    });
    connect(m_privateKeyInput, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_privateKeyInput->toPlainText();
        if (text == m_state.fields.privateKey)
            return;
        m_state.fields.privateKey = text;
        Q_EMIT edited();
    });
    connect(m_passphraseInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.passphrase = text;
        Q_EMIT edited();
    });
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_state.fields.rememberCredential)
            return;
        m_state.fields.rememberCredential = on;
        Q_EMIT edited();
    });
}

void EditorAuthPage::renderSavedCard()
{
    const ThemeColors &colors = m_look.colors();
    const std::optional<ConnectionRecord> &editing = m_state.editing();
    m_savedCard->setVisible(editing.has_value());
    if (!editing)
        return;
    m_savedTitle->setText(m_look.t(QStringLiteral("saved")));
    m_savedText->setText(m_look.t(usesPrivateKey(editing->authType) ? QStringLiteral("privateKeySaved")
                                                                    : QStringLiteral("passwordSaved")));
    m_savedHint->setText(m_look.t(QStringLiteral("credentialVaultEditingHint")));
    restyle(m_savedCard, editorstyle::cardSheet(colors, m_savedCard->objectName()));
    restyle(m_savedTitle, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    restyle(m_savedText, editorstyle::textSheet(m_look, colors.green.color, -1, 600));
    restyle(m_savedHint, editorstyle::textSheet(m_look, colors.textSecondary.color, -2));
}

void EditorAuthPage::render()
{
    using namespace editorfield;
    const ThemeColors &colors = m_look.colors();
    const bool editing = m_state.isEditing();
    const bool usesKey = usesPrivateKey(m_state.fields.authType);
    renderSavedCard();

    m_methodLabel->setText(m_look.t(QStringLiteral("authMethod")));
    m_methods->setAccessibleName(m_methodLabel->text());
    restyle(m_methodLabel, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    m_passwordKind->setText(m_look.t(QStringLiteral("authPassword")));
    m_passwordKind->setAccessibleName(m_passwordKind->text());
    m_privateKeyKind->setText(m_look.t(QStringLiteral("authPrivateKey")));
    m_privateKeyKind->setAccessibleName(m_privateKeyKind->text());
    m_passwordKind->setChecked(!usesKey);
    m_privateKeyKind->setChecked(usesKey);
    const QString chosen =
        QStringLiteral("QPushButton:checked { background-color: %1; border: 1px solid %2; color: %2;"
                       " font-weight: 600; }")
            .arg(editorstyle::rgba(colors.accent.color, 0x26), colors.accent.color.name());
    restyle(m_passwordKind, chosen);
    restyle(m_privateKeyKind, chosen);

    m_username->setLabel(m_look.t(QStringLiteral("username")));
    m_username->setBadge(EditorField::Badge::Required, m_look.t(QStringLiteral("required")));

    // Editing: the label tells that a blank field keeps the saved credential, and the badge says it is saved.
    const QString optional = m_look.t(QStringLiteral("credentialOptionalUpdate"));
    const QString suffix = editing ? QStringLiteral(" (") + optional + QLatin1Char(')') : QString();
    const EditorField::Badge badge = editing ? EditorField::Badge::Saved : EditorField::Badge::Required;
    const QString savedText = m_state.editing() && usesPrivateKey(m_state.editing()->authType)
        ? m_look.t(QStringLiteral("privateKeySaved"))
        : m_look.t(QStringLiteral("passwordSaved"));
    const QString badgeText = editing ? savedText : m_look.t(QStringLiteral("required"));
    m_password->setVisible(!usesKey);
    m_password->setLabel(m_look.t(QStringLiteral("authPassword")) + suffix);
    m_password->setBadge(badge, badgeText);
    m_passwordInput->setPlaceholderText(editing ? optional : m_look.t(QStringLiteral("passwordPlaceholder")));
    m_privateKey->setVisible(usesKey);
    m_privateKey->setLabel(m_look.t(QStringLiteral("privateKeyContent")) + suffix);
    m_privateKey->setBadge(badge, badgeText);
    m_privateKey->setHelp(m_look.t(QStringLiteral("privateKeyHelp")));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    restyle(
        m_privateKeyInput,
        QStringLiteral("font-family: \"%1\"; font-size: %2px;").arg(fixed.family()).arg(m_look.fontSize(-1)));
    const int rowsHeight = QFontMetrics(m_privateKeyInput->font()).lineSpacing() * KEY_ROWS;
    m_privateKeyInput->setFixedHeight(rowsHeight + 2 * int(m_privateKeyInput->document()->documentMargin()) +
                                      12);

    m_passphrase->setVisible(m_state.typedKeyIsEncrypted());
    m_passphrase->setLabel(m_look.t(QStringLiteral("keyPassphrase")));
    m_passphrase->setBadge(EditorField::Badge::Required, m_look.t(QStringLiteral("required")));
    m_passphrase->setHelp(m_look.t(QStringLiteral("keyPassphraseHint")));
    m_passphraseInput->setPlaceholderText(m_look.t(QStringLiteral("keyPassphrasePlaceholder")));

    m_remember->setText(m_look.t(QStringLiteral("rememberCredentialLocal")));
    m_remember->setAccessibleName(m_remember->text());
    m_securityNotice->setText(m_look.t(QStringLiteral("credentialSecurityNotice")));
    restyle(m_securityNotice, editorstyle::textSheet(m_look, colors.textDim.color, -2));

    syncText(m_usernameInput, m_state.fields.username);
    syncText(m_passwordInput, m_state.fields.password);
    if (m_privateKeyInput->toPlainText() != m_state.fields.privateKey)
        m_privateKeyInput->setPlainText(m_state.fields.privateKey);
    syncText(m_passphraseInput, m_state.fields.passphrase);
    m_remember->setChecked(m_state.fields.rememberCredential);

    const auto errorText = [this](const QString &field) {
        const QString key = m_state.error(field);
        return key.isEmpty() ? QString() : m_look.t(key);
    };
    m_username->setError(errorText(USERNAME));
    m_password->setError(errorText(PASSWORD));
    m_privateKey->setError(errorText(PRIVATE_KEY));
    m_passphrase->setError(errorText(PASSPHRASE));
}

} // namespace brivane::client
