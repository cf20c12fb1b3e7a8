#include "editor/EditorBasicPage.h"

#include "editor/ConnectionEditorState.h"
#include "editor/EditorField.h"
#include "editor/EditorStyle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace brivane::client {

void syncText(QLineEdit *input, const QString &text)
{
    if (input->text() != text)
        input->setText(text);
}

EditorBasicPage::EditorBasicPage(const WorkbenchLook &look, ConnectionEditorState &state, QWidget *parent)
    : QWidget(parent), m_look(look), m_state(state), m_nameInput(new QLineEdit), m_hostInput(new QLineEdit),
      m_portInput(new QLineEdit), m_name(new EditorField(look, m_nameInput, this)),
      m_host(new EditorField(look, m_hostInput, this)), m_port(new EditorField(look, m_portInput, this)),
      m_checklist(new QWidget(this)), m_checklistTitle(new QLabel(m_checklist)),
      m_checklistText(new QLabel(m_checklist))
{
    m_nameInput->setObjectName(QStringLiteral("connectionNameInput"));
    m_hostInput->setObjectName(QStringLiteral("hostAddressInput"));
    m_portInput->setObjectName(QStringLiteral("portInput"));
    m_portInput->setInputMethodHints(Qt::ImhDigitsOnly);
    m_portInput->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_portInput));
    m_checklist->setObjectName(QStringLiteral("connectionChecklist"));
    m_checklist->setAttribute(Qt::WA_StyledBackground);
    m_checklistText->setWordWrap(true);

    auto *checklistColumn = new QVBoxLayout(m_checklist);
    checklistColumn->setContentsMargins(14, 12, 14, 12);
    checklistColumn->setSpacing(4);
    checklistColumn->addWidget(m_checklistTitle);
    checklistColumn->addWidget(m_checklistText);

    auto *address = new QHBoxLayout;
    address->setSpacing(12);
    address->addWidget(m_host, 3, Qt::AlignTop);
    address->addWidget(m_port, 1, Qt::AlignTop);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(m_name);
    column->addLayout(address);
    column->addWidget(m_checklist);
    column->addStretch(1);

    connect(m_nameInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.name = text;
        Q_EMIT edited();
    });
    connect(m_hostInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.host = text;
        Q_EMIT edited();
    });
    connect(m_portInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.setPortText(text);
        Q_EMIT edited();
    });
    // While typing the text stays as typed; once the field is left it shows the port that will be used.
    connect(m_portInput, &QLineEdit::editingFinished, this,
            [this] { syncText(m_portInput, QString::number(m_state.fields.port)); });
}

void EditorBasicPage::load()
{
    syncText(m_portInput, QString::number(m_state.fields.port));
    render();
}

void EditorBasicPage::render()
{
    using namespace editorfield;
    const ThemeColors &colors = m_look.colors();
    m_name->setLabel(m_look.t(QStringLiteral("connectionName")));
    m_name->setBadge(EditorField::Badge::Required, m_look.t(QStringLiteral("required")));
    m_nameInput->setPlaceholderText(m_look.t(QStringLiteral("connectionNamePlaceholder")));
    m_host->setLabel(m_look.t(QStringLiteral("hostAddress")));
    m_host->setBadge(EditorField::Badge::Required, m_look.t(QStringLiteral("required")));
    m_hostInput->setPlaceholderText(m_look.t(QStringLiteral("hostAddressPlaceholder")));
    m_port->setLabel(m_look.t(QStringLiteral("port")));
    m_checklistTitle->setText(m_look.t(QStringLiteral("connectionReadyTitle")));
    m_checklistText->setText(m_look.t(QStringLiteral("connectionReadyDesc")));
    restyle(m_checklist, editorstyle::cardSheet(colors, m_checklist->objectName()));
    restyle(m_checklistTitle, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    restyle(m_checklistText, editorstyle::textSheet(m_look, colors.textSecondary.color, -2));

    syncText(m_nameInput, m_state.fields.name);
    syncText(m_hostInput, m_state.fields.host);
    // A text that reads as the port in use ("0" or nothing while typing) is left as typed.
    if (ConnectionEditorState::portFromText(m_portInput->text()) != m_state.fields.port)
        syncText(m_portInput, QString::number(m_state.fields.port));

    const auto errorText = [this](const QString &field) {
        const QString key = m_state.error(field);
        return key.isEmpty() ? QString() : m_look.t(key);
    };
    m_name->setError(errorText(NAME));
    m_host->setError(errorText(HOST));
    m_port->setError(errorText(PORT));
}

} // namespace brivane::client
