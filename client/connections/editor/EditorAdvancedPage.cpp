/*
 * Builds the Advanced tab of the connection editor: connect-timeout and keepalive sliders, a
 * jump-host card with a switch and a connection list, a start-up command line, compression and
 * strict host-key switches, and a host-key card shown only when editing. Each control writes the
 * user's change straight into the shared ConnectionEditorState fields and emits edited(). render()
 * and its helpers then copy the fields back into the controls. The programmatic slider, switch and
 * list updates run under a QSignalBlocker, so rendering does not echo back as an edit. The forget
 * button's click is passed on unchanged as forgetHostKeyRequested.
 */
#include "editor/EditorAdvancedPage.h"

#include "editor/ConnectionEditorState.h"
#include "editor/EditorBasicPage.h"
#include "editor/EditorField.h"
#include "editor/EditorStyle.h"
#include "editor/EditorSwitchRow.h"
#include "editor/SwitchToggle.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brivane::client {
namespace {

using State = ConnectionEditorState;

// The sliders move in whole steps; their positions count steps, not seconds.
int stepIndex(int seconds, int step, int minimum, int maximum)
{
    // Rounds to the nearest step and clamps into the slider's range. A 33 s timeout gives 6.6,
    // rounded to 7, the 35 s position. A 400 s keepalive gives 40, held at 30, the 300 s end.
    const int index = int(std::lround(double(seconds) / step));
    return std::clamp(index, minimum / step, maximum / step);
}

QSlider *stepSlider(QWidget *parent, const QString &objectName, int minimum, int maximum, int step)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(objectName);
    // The range counts steps: 1 to 24 for the timeout, 0 to 30 for keepalive.
    slider->setRange(minimum / step, maximum / step);
    slider->setSingleStep(1);
    // A page step moves two steps: 10 s on the timeout slider, 20 s on the keepalive one.
    slider->setPageStep(2);
    slider->setCursor(Qt::PointingHandCursor);
    return slider;
}

QWidget *card(QWidget *parent, const QString &objectName)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(objectName);
    // Lets the card's style sheet paint a background, which a plain QWidget otherwise skips.
    widget->setAttribute(Qt::WA_StyledBackground);
    return widget;
}

QString fixedFontSheet(const WorkbenchLook &look)
{
    // The system's fixed-width family at the look's size for -1, used for the start-up command and
    // the fingerprint.
    return QStringLiteral("font-family: \"%1\"; font-size: %2px;")
        .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family())
        .arg(look.fontSize(-1));
}

} // namespace

EditorAdvancedPage::EditorAdvancedPage(const WorkbenchLook &look, ConnectionEditorState &state,
                                       QWidget *parent)
    : QWidget(parent), m_look(look), m_state(state),
      m_timeoutSlider(stepSlider(nullptr, QStringLiteral("connectTimeoutSlider"), State::MIN_CONNECT_TIMEOUT,
                                 State::MAX_CONNECT_TIMEOUT, State::CONNECT_TIMEOUT_STEP)),
      m_keepaliveSlider(stepSlider(nullptr, QStringLiteral("keepaliveSlider"), 0,
                                   State::MAX_KEEPALIVE_INTERVAL, State::KEEPALIVE_INTERVAL_STEP)),
      m_timeout(new EditorField(look, m_timeoutSlider, this)),
      m_keepalive(new EditorField(look, m_keepaliveSlider, this)),
      m_jumpCard(card(this, QStringLiteral("jumpHostCard"))), m_jump(new EditorSwitchRow(look, m_jumpCard)),
      m_jumpDetails(new QWidget(m_jumpCard)), m_jumpHostBox(new QComboBox),
      m_jumpHost(new EditorField(look, m_jumpHostBox, m_jumpDetails)),
      m_jumpEmptyHint(new QLabel(m_jumpDetails)), m_jumpFlowHint(new QLabel(m_jumpDetails)),
      m_startupInput(new QLineEdit), m_startup(new EditorField(look, m_startupInput, this)),
      m_switchCard(card(this, QStringLiteral("connectionSwitchesCard"))),
      m_compression(new EditorSwitchRow(look, m_switchCard)),
      m_strict(new EditorSwitchRow(look, m_switchCard)),
      m_hostKeyCard(card(this, QStringLiteral("hostKeyCard"))), m_hostKeyTitle(new QLabel(m_hostKeyCard)),
      m_hostKeyValue(new QLabel(m_hostKeyCard)), m_hostKeyDescription(new QLabel(m_hostKeyCard)),
      m_forgetHostKey(new QPushButton(m_hostKeyCard))
{
    m_jump->toggle()->setObjectName(QStringLiteral("jumpHostSwitch"));
    m_jumpHostBox->setObjectName(QStringLiteral("jumpHostBox"));
    m_jumpEmptyHint->setWordWrap(true);
    m_jumpFlowHint->setWordWrap(true);
    m_startupInput->setObjectName(QStringLiteral("startupCommandInput"));
    m_compression->toggle()->setObjectName(QStringLiteral("compressionSwitch"));
    m_strict->toggle()->setObjectName(QStringLiteral("strictHostKeySwitch"));
    m_hostKeyValue->setObjectName(QStringLiteral("hostKeyFingerprint"));
    m_hostKeyValue->setWordWrap(true);
    // With strong focus, the fingerprint can be reached and selected by keyboard as well as by
    // mouse, so it can be copied.
    m_hostKeyValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_hostKeyValue->setFocusPolicy(Qt::StrongFocus);
    m_hostKeyDescription->setWordWrap(true);
    m_forgetHostKey->setObjectName(QStringLiteral("forgetHostKeyButton"));
    m_forgetHostKey->setCursor(Qt::PointingHandCursor);

    auto *detailsColumn = new QVBoxLayout(m_jumpDetails);
    detailsColumn->setContentsMargins(0, 4, 0, 0);
    detailsColumn->setSpacing(8);
    detailsColumn->addWidget(m_jumpHost);
    detailsColumn->addWidget(m_jumpEmptyHint);
    detailsColumn->addWidget(m_jumpFlowHint);
    auto *jumpColumn = new QVBoxLayout(m_jumpCard);
    jumpColumn->setContentsMargins(14, 12, 14, 12);
    jumpColumn->setSpacing(10);
    jumpColumn->addWidget(m_jump);
    jumpColumn->addWidget(m_jumpDetails);

    auto *switchColumn = new QVBoxLayout(m_switchCard);
    switchColumn->setContentsMargins(14, 12, 14, 12);
    switchColumn->setSpacing(14);
    switchColumn->addWidget(m_compression);
    switchColumn->addWidget(m_strict);

    auto *hostKeyRow = new QHBoxLayout;
    hostKeyRow->setSpacing(12);
    hostKeyRow->addWidget(m_hostKeyTitle, 1);
    hostKeyRow->addWidget(m_forgetHostKey, 0, Qt::AlignRight);
    auto *hostKeyColumn = new QVBoxLayout(m_hostKeyCard);
    hostKeyColumn->setContentsMargins(14, 12, 14, 12);
    hostKeyColumn->setSpacing(6);
    hostKeyColumn->addLayout(hostKeyRow);
    hostKeyColumn->addWidget(m_hostKeyValue);
    hostKeyColumn->addWidget(m_hostKeyDescription);

    auto *sliders = new QHBoxLayout;
    sliders->setSpacing(20);
    sliders->addWidget(m_timeout, 1, Qt::AlignTop);
    sliders->addWidget(m_keepalive, 1, Qt::AlignTop);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addLayout(sliders);
    column->addWidget(m_jumpCard);
    column->addWidget(m_startup);
    column->addWidget(m_switchCard);
    column->addWidget(m_hostKeyCard);
    // The stretch keeps the content packed at the top when the page is taller than its content.
    column->addStretch(1);

    connect(m_timeoutSlider, &QSlider::valueChanged, this, [this](int index) {
        // The slider holds a step index, while the field stores seconds, so index 7 stores 35.
        m_state.fields.connectTimeout = index * State::CONNECT_TIMEOUT_STEP;
        Q_EMIT edited();
    });
    connect(m_keepaliveSlider, &QSlider::valueChanged, this, [this](int index) {
        // Index 0 stores 0, which the badge shows as off.
        m_state.fields.keepaliveInterval = index * State::KEEPALIVE_INTERVAL_STEP;
        Q_EMIT edited();
    });
    // toggled also fires on setChecked, which is why render blocks these switches before setting
    // them.
    connect(m_jump->toggle(), &QCheckBox::toggled, this, [this](bool on) {
        m_state.fields.jumpEnabled = on;
        Q_EMIT edited();
    });
    // activated fires only for a user's choice, not for the setCurrentIndex in renderJumpHost. The
    // placeholder item carries an empty id, which goes through presentText like any other.
    connect(m_jumpHostBox, &QComboBox::activated, this, [this](int index) {
        m_state.fields.jumpConnectionId = presentText(m_jumpHostBox->itemData(index).toString());
        Q_EMIT edited();
    });
    // textEdited fires only for typing, so syncing the text in render does not come back here.
    connect(m_startupInput, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.fields.startupCommand = text;
        Q_EMIT edited();
    });
    connect(m_compression->toggle(), &QCheckBox::toggled, this, [this](bool on) {
        m_state.fields.compression = on;
        Q_EMIT edited();
    });
    connect(m_strict->toggle(), &QCheckBox::toggled, this, [this](bool on) {
        m_state.fields.strictHostKeyCheck = on;
        Q_EMIT edited();
    });
    // The page only passes the click on; it changes no state itself.
    connect(m_forgetHostKey, &QPushButton::clicked, this, &EditorAdvancedPage::forgetHostKeyRequested);
}

SwitchToggle *EditorAdvancedPage::jumpToggle() const
{
    return m_jump->toggle();
}

SwitchToggle *EditorAdvancedPage::compressionToggle() const
{
    return m_compression->toggle();
}

SwitchToggle *EditorAdvancedPage::strictHostKeyToggle() const
{
    return m_strict->toggle();
}

// Copies the shared fields into every control and reads texts and colours from the look each time.
// connections feed only the jump-host list, and hostKey feeds only the host-key card.
void EditorAdvancedPage::render(const QList<ConnectionRecord> &connections, const HostKey &hostKey)
{
    const ThemeColors &colors = m_look.colors();
    renderSliders();
    renderJumpHost(connections);

    m_startup->setLabel(m_look.t(QStringLiteral("startupCommand")));
    m_startup->setHelp(m_look.t(QStringLiteral("startupCommandHelp")));
    m_startupInput->setPlaceholderText(m_look.t(QStringLiteral("startupCommandPlaceholder")));
    restyle(m_startupInput, fixedFontSheet(m_look));
    syncText(m_startupInput, m_state.fields.startupCommand);

    m_compression->setTexts(m_look.t(QStringLiteral("enableCompression")),
                            m_look.t(QStringLiteral("enableCompressionDesc")));
    m_strict->setTexts(m_look.t(QStringLiteral("strictHostKeyCheck")),
                       m_look.t(QStringLiteral("strictHostKeyCheckDesc")));
    {
        // Both blockers last only for this block, so later user toggles reach the page again.
        const QSignalBlocker compression(m_compression->toggle());
        const QSignalBlocker strict(m_strict->toggle());
        m_compression->toggle()->setChecked(m_state.fields.compression);
        m_strict->toggle()->setChecked(m_state.fields.strictHostKeyCheck);
    }
    restyle(m_switchCard, editorstyle::cardSheet(colors, m_switchCard->objectName()));
    renderHostKey(hostKey);
}

void EditorAdvancedPage::renderSliders()
{
    // The badges show these stored seconds, not the snapped slider position: a 33 s timeout sits
    // at the 35 s mark but reads 33s.
    const int timeout = m_state.fields.connectTimeout;
    const int keepalive = m_state.fields.keepaliveInterval;
    {
        const QSignalBlocker timeoutBlocker(m_timeoutSlider);
        const QSignalBlocker keepaliveBlocker(m_keepaliveSlider);
        m_timeoutSlider->setValue(stepIndex(timeout, State::CONNECT_TIMEOUT_STEP, State::MIN_CONNECT_TIMEOUT,
                                            State::MAX_CONNECT_TIMEOUT));
        m_keepaliveSlider->setValue(
            stepIndex(keepalive, State::KEEPALIVE_INTERVAL_STEP, 0, State::MAX_KEEPALIVE_INTERVAL));
    }
    const QString timeoutText = QString::number(timeout) + QLatin1Char('s');
    const QString keepaliveText =
        keepalive == 0 ? m_look.t(QStringLiteral("off")) : QString::number(keepalive) + QLatin1Char('s');
    m_timeout->setLabel(m_look.t(QStringLiteral("connectionTimeoutSeconds")));
    m_timeout->setBadge(EditorField::Badge::Value, timeoutText);
    m_timeoutSlider->setAccessibleDescription(timeoutText);
    m_keepalive->setLabel(m_look.t(QStringLiteral("keepAliveIntervalSeconds")));
    m_keepalive->setBadge(EditorField::Badge::Value, keepaliveText);
    m_keepaliveSlider->setAccessibleDescription(keepaliveText);
}

void EditorAdvancedPage::renderJumpHost(const QList<ConnectionRecord> &connections)
{
    const ThemeColors &colors = m_look.colors();
    m_jump->setTexts(m_look.t(QStringLiteral("connectViaJumpHost")),
                     m_look.t(QStringLiteral("jumpHostDesc")));
    {
        const QSignalBlocker blocker(m_jump->toggle());
        m_jump->toggle()->setChecked(m_state.fields.jumpEnabled);
    }
    // The details hide while the switch is off, but the chosen host stays in the fields.
    m_jumpDetails->setVisible(m_state.fields.jumpEnabled);
    restyle(m_jumpCard, editorstyle::cardSheet(colors, m_jumpCard->objectName()));

    const QList<ConnectionRecord> choices = m_state.jumpHostChoices(connections);
    // The first item is the placeholder with an empty id, so the list is never empty, even without
    // choices.
    QList<std::pair<QString, QString>> items {
        {QString(), m_look.t(QStringLiteral("selectExistingSshConnection"))}};
    for (const ConnectionRecord &choice : choices)
        items.append({choice.id, connectionOptionLabel(choice)});
    // Rebuilds the list only when an id or a label differs, so an unchanged list keeps its items
    // and selection across renders.
    bool same = m_jumpHostBox->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_jumpHostBox->itemData(i).toString() == items[i].first &&
            m_jumpHostBox->itemText(i) == items[i].second;
    if (!same) {
        const QSignalBlocker blocker(m_jumpHostBox);
        m_jumpHostBox->clear();
        for (const auto &[id, label] : items)
            m_jumpHostBox->addItem(label, id);
    }
    // An unset jump host looks up the empty id and finds the placeholder. A chosen id no longer in
    // the list gives -1 and is shown as the placeholder too, while the field keeps the id.
    const int chosen = m_jumpHostBox->findData(m_state.fields.jumpConnectionId.value_or(QString()));
    if (m_jumpHostBox->currentIndex() != std::max(chosen, 0)) {
        const QSignalBlocker blocker(m_jumpHostBox);
        m_jumpHostBox->setCurrentIndex(std::max(chosen, 0));
    }

    m_jumpHost->setLabel(m_look.t(QStringLiteral("selectJumpHost")));
    const QString error = m_state.error(editorfield::JUMP_CONNECTION_ID);
    // The state holds message keys, which are translated here; an empty key clears the error.
    m_jumpHost->setError(error.isEmpty() ? QString() : m_look.t(error));
    m_jumpEmptyHint->setText(m_look.t(QStringLiteral("jumpHostEmptyHint")));
    // Shown only when no connection can be chosen, which in editing mode includes a list holding
    // just the edited one.
    m_jumpEmptyHint->setVisible(choices.isEmpty());
    m_jumpFlowHint->setText(m_look.t(QStringLiteral("jumpHostFlowHint")));
    restyle(m_jumpEmptyHint, editorstyle::textSheet(m_look, colors.yellow.color, -2));
    restyle(m_jumpFlowHint, editorstyle::textSheet(m_look, colors.textDim.color, -2));
}

void EditorAdvancedPage::renderHostKey(const HostKey &hostKey)
{
    const ThemeColors &colors = m_look.colors();
    // A new connection has no host key to show, so the card appears only while editing.
    m_hostKeyCard->setVisible(m_state.isEditing());
    restyle(m_hostKeyCard, editorstyle::cardSheet(colors, m_hostKeyCard->objectName()));
    m_hostKeyTitle->setText(m_look.t(QStringLiteral("hostKeyTitle")));
    restyle(m_hostKeyTitle, editorstyle::textSheet(m_look, colors.text.color, -1, 600));
    if (hostKey.fingerprint) {
        m_hostKeyValue->setText(*hostKey.fingerprint);
        restyle(m_hostKeyValue,
                fixedFontSheet(m_look) + QStringLiteral(" color: %1;").arg(colors.text.color.name()));
        m_hostKeyDescription->setText(m_look.t(QStringLiteral("hostKeyPinnedDesc")));
    } else {
        m_hostKeyValue->setText(m_look.t(QStringLiteral("hostKeyNotPinned")));
        restyle(m_hostKeyValue, editorstyle::textSheet(m_look, colors.textSecondary.color, -1));
        // Clearing the description also hides it below, since its visibility follows its text.
        m_hostKeyDescription->clear();
    }
    m_hostKeyValue->setAccessibleName(m_hostKeyTitle->text());
    m_hostKeyDescription->setVisible(!m_hostKeyDescription->text().isEmpty());
    restyle(m_hostKeyDescription, editorstyle::textSheet(m_look, colors.textDim.color, -2));
    m_forgetHostKey->setText(m_look.t(QStringLiteral("forgetHostKey")));
    m_forgetHostKey->setAccessibleName(m_forgetHostKey->text());
    // Disabled only while forgetting runs; it stays enabled when no key is pinned.
    m_forgetHostKey->setEnabled(!hostKey.forgetting);
}

} // namespace brivane::client
