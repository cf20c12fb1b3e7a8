/*
 * Builds the cloud vault settings block and keeps it in step with CloudVaultSync. The constructor
 * lays out the widgets, wires the switch and buttons, and calls refresh, which copies the enabled
 * and unlocked flags and starts fetchRecord. Every change of state (sync flags, fetched record,
 * busy flag, message) ends in render, which rewrites all texts, accessible names, enabled states
 * and the button arrangement from the fields, so it can run at any time. Upload, restore and
 * replace go through run: it first awaits publishing the device key, then the chosen cloud call,
 * and on success unlocks the vault and turns sync on with the typed password.
 */
#include "vaultsync/VaultSyncSection.h"

#include "editor/SwitchToggle.h"
#include "store/ConnectionStore.h"
#include "theme/ThemePalettes.h"
#include "vaultsync/CloudVaultSync.h"
#include "widgets/WorkbenchLook.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace brivane::client {

namespace {

// Re-polishes only when the role really changes. The style sheet's selectors on textRole are
// applied again only after unpolish and polish; setting the property alone leaves the old look on
// an already polished label.
void setTextRole(QLabel *label, const char *role)
{
    if (label->property("textRole").toString() == QLatin1String(role))
        return;
    label->setProperty("textRole", QString::fromLatin1(role));
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// The default confirmation is a Yes/Cancel box with Cancel as its default button, so anything but
// an explicit Yes, including closing the box, counts as no.
bool askToReplace(QWidget *parent, const QString &question)
{
    return QMessageBox::question(parent, QString(), question, QMessageBox::Yes | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Yes;
}

} // namespace

// m_confirm starts as askToReplace, and setConfirm can swap it. Every child widget is parented to
// this section.
VaultSyncSection::VaultSyncSection(CloudVaultSync &sync, ConnectionStore &connections,
                                   const WorkbenchLook &look, QWidget *parent)
    : QWidget(parent), m_sync(sync), m_connections(connections), m_look(look), m_confirm(askToReplace),
      m_description(new QLabel(this)), m_statusTitle(new QLabel(this)), m_status(new QLabel(this)),
      m_switchTitle(new QLabel(this)), m_switch(new SwitchToggle(look, this)),
      m_switchState(new QLabel(this)), m_passwordTitle(new QLabel(this)), m_password(new QLineEdit(this)),
      m_upload(new QPushButton(this)), m_restore(new QPushButton(this)), m_replace(new QPushButton(this)),
      m_messageLabel(new QLabel(this))
{
    m_description->setWordWrap(true);
    // Initial roles are set as plain properties before the labels are first polished; later
    // changes go through setTextRole so that they restyle.
    m_description->setProperty("textRole", QStringLiteral("secondary"));
    m_switchState->setWordWrap(true);
    m_switchState->setProperty("textRole", QStringLiteral("dim"));
    m_switchState->setProperty("textSize", QStringLiteral("small"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAccessibleName(QStringLiteral("vault message"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setObjectName(QStringLiteral("vaultPassword"));
    m_passwordTitle->setBuddy(m_password);
    m_switchTitle->setBuddy(m_switch);
    m_upload->setProperty("variant", QStringLiteral("primary"));
    // With auto-default off, pressing Enter in the password field does not click one of these
    // buttons.
    for (QPushButton *button : {m_upload, m_restore, m_replace})
        button->setAutoDefault(false);

    auto *status = new QHBoxLayout;
    status->addWidget(m_statusTitle);
    status->addStretch(1);
    status->addWidget(m_status);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(m_switchTitle);
    switchTexts->addWidget(m_switchState);
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(16);
    switchRow->addLayout(switchTexts, 1);
    switchRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Kept as a member so that placeButtons can flip its direction between side by side and
    // stacked.
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(8);
    m_buttons->addWidget(m_upload);
    m_buttons->addWidget(m_restore);
    auto *replaceRow = new QHBoxLayout;
    replaceRow->addWidget(m_replace);
    replaceRow->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_description);
    column->addLayout(status);
    column->addLayout(switchRow);
    column->addWidget(m_passwordTitle);
    column->addWidget(m_password);
    column->addLayout(m_buttons);
    column->addLayout(replaceRow);
    column->addWidget(m_messageLabel);
    column->addStretch(1);

    // Connected to clicked, not toggled, so the setChecked call in render never calls
    // switchToggled back.
    connect(m_switch, &QCheckBox::clicked, this, &VaultSyncSection::switchToggled);
    connect(m_upload, &QPushButton::clicked, this, [this] { run(Action::UPLOAD); });
    connect(m_restore, &QPushButton::clicked, this, [this] { run(Action::RESTORE); });
    connect(m_replace, &QPushButton::clicked, this, [this] { run(Action::REPLACE); });
    connect(&look, &WorkbenchLook::changed, this, &VaultSyncSection::render);
    // A change in the sync object only re-reads the two flags; unlike refresh, it does not fetch
    // the cloud record again.
    connect(&sync, &CloudVaultSync::changed, this, [this] {
        m_enabled = m_sync.isVaultSyncEnabled();
        m_unlocked = m_sync.isVaultUnlocked();
        render();
    });
    refresh();
}

void VaultSyncSection::refresh()
{
    m_enabled = m_sync.isVaultSyncEnabled();
    m_unlocked = m_sync.isVaultUnlocked();
    render();
    fetchRecord();
}

QCoro::Task<> VaultSyncSection::fetchRecord()
{
    // Each fetch takes a new number, and only the latest may write m_record. Example: two
    // refreshes start fetches 1 and 2; if fetch 1 answers last, 1 != 2 and its answer is dropped.
    const quint64 fetch = ++m_fetches;
    // Guards against the section being destroyed while the fetch is awaited.
    QPointer<VaultSyncSection> self(this);
    auto record = co_await m_sync.fetchVaultStatus();
    if (!self || fetch != m_fetches)
        co_return;
    // A failure shows as no cloud vault.
    m_record = record ? *record : std::nullopt;
    render();
}

void VaultSyncSection::clearPassword()
{
    m_password->clear();
}

void VaultSyncSection::setCompact(bool compact)
{
    m_compact = compact;
    placeButtons();
}

void VaultSyncSection::placeButtons()
{
    // Side by side only where both fit; stacked otherwise, and always in the compact presentation.
    const int sideBySide = m_upload->minimumWidth() + m_restore->sizeHint().width() + m_buttons->spacing();
    const bool stack = m_compact || width() < sideBySide;
    m_buttons->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void VaultSyncSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void VaultSyncSection::hideEvent(QHideEvent *event)
{
    // Hidden with its window: the dialog closed, and the password does not stay behind in it.
    if (!window()->isVisible())
        clearPassword();
    QWidget::hideEvent(event);
}

QCoro::Task<> VaultSyncSection::run(Action action)
{
    const QString password = m_password->text();
    // An empty password stops every action before the confirmation is asked.
    if (password.isEmpty()) {
        setMessage(m_look.t(QStringLiteral("vaultPasswordRequired")));
        co_return;
    }
    // Cancelling the replace returns without touching the busy flag or the message.
    if (action == Action::REPLACE && !m_confirm(this, m_look.t(QStringLiteral("replaceCloudVaultConfirm"))))
        co_return;
    m_busy = true;
    // setMessage renders, so the buttons are disabled from here until the end of run.
    setMessage(QString());
    // The work goes on when this view is closed meanwhile: after the first wait only these are used.
    QPointer<VaultSyncSection> self(this);
    CloudVaultSync &sync = m_sync;
    ConnectionStore &store = m_connections;
    const WorkbenchLook &look = m_look;
    // Shown when a step fails with an empty error text: the restore text for restore, the generic
    // one for upload and replace.
    const QString fallback = m_look.t(action == Action::RESTORE ? QStringLiteral("vaultRestoreFailed")
                                                                : QStringLiteral("requestFailed"));
    QString message;
    std::optional<CloudVaultRecord> stored;
    bool unlock = false;

    // The device key is published first; if that fails, no vault call is made.
    auto published = co_await sync.publishDeviceKey();
    if (!published) {
        message = published.error();
    } else if (action == Action::RESTORE) {
        auto restored = co_await sync.restoreVault(password);
        if (!restored) {
            message = restored.error();
        } else if (!*restored) {
            message = look.t(QStringLiteral("vaultNotFound"));
        } else {
            unlock = true;
            message = look.t(QStringLiteral("vaultRestoreSuccess"));
        }
    } else {
        const QList<ConnectionRecord> connections = store.connections();
        // Starts as a failure with empty text; each branch below assigns the real outcome.
        Result<CloudVaultRecord> uploaded = fail(QString());
        if (action == Action::UPLOAD)
            uploaded = co_await sync.uploadVault(connections, password);
        else
            uploaded = co_await sync.replaceCloudVault(connections, password);
        if (!uploaded) {
            message = uploaded.error();
        } else {
            unlock = true;
            stored = *uploaded;
            message = look.t(action == Action::UPLOAD ? QStringLiteral("vaultUploadSuccess")
                                                      : QStringLiteral("vaultReplaced"));
        }
    }
    // Runs before the self check, so a success still unlocks the vault and turns sync on with this
    // password even when the view is gone.
    if (unlock) {
        sync.unlockVault(password);
        sync.setVaultSync(true, password);
    }
    if (!self)
        co_return;
    // Only upload and replace return a record; after a restore m_record keeps its last fetched
    // value.
    if (stored)
        m_record = stored;
    m_busy = false;
    setMessage(message.isEmpty() ? fallback : message);
}

void VaultSyncSection::switchToggled(bool on)
{
    // Turning the switch off disables sync, then locks the vault, and clears the message.
    if (!on) {
        m_sync.setVaultSync(false);
        m_sync.lockVault();
        setMessage(QString());
        return;
    }
    const QString password = m_password->text();
    if (password.isEmpty()) {
        setMessage(m_look.t(QStringLiteral("vaultPasswordRequired")));
        // render sets the switch back to m_enabled, still off, so the click is undone until a
        // password is typed.
        render();
        return;
    }
    // Unlike run, nothing here calls unlockVault.
    m_sync.setVaultSync(true, password);
    // Not awaited; its outcome is not shown.
    [](CloudVaultSync &sync) -> QCoro::Task<> { (void)co_await sync.publishDeviceKey(); }(m_sync);
    setMessage(m_look.t(QStringLiteral("vaultSyncEnabled")));
}

void VaultSyncSection::setMessage(const QString &message)
{
    // Every message change re-renders, which also refreshes the busy-dependent button states.
    m_message = message;
    render();
}

QString VaultSyncSection::remoteStatusText() const
{
    // No record covers a failed fetch, a cloud without a vault, and the time before the first
    // fetch answers.
    if (!m_record)
        return m_look.t(QStringLiteral("vaultNotFound"));
    // updatedAt is parsed as ISO 8601 with milliseconds and shown in local time; a string that
    // does not parse is shown as it stands.
    const QDateTime updated = QDateTime::fromString(m_record->updatedAt, Qt::ISODateWithMs).toLocalTime();
    if (!updated.isValid())
        return m_record->updatedAt;
    // Only "en-US" gets month/day/year with 12-hour AM/PM time; any other language uses the China
    // locale with year/month/day and 24-hour time.
    const bool english = m_look.language() == QStringLiteral("en-US");
    return QLocale(english ? QLocale::English : QLocale::Chinese,
                   english ? QLocale::UnitedStates : QLocale::China)
        .toString(updated,
                  english ? QStringLiteral("M/d/yyyy, h:mm:ss AP") : QStringLiteral("yyyy/M/d HH:mm:ss"));
}

void VaultSyncSection::render()
{
    m_description->setText(m_look.t(QStringLiteral("credentialCloudSyncDesc")));
    m_statusTitle->setText(m_look.t(QStringLiteral("remoteVaultStatus")));
    m_status->setText(remoteStatusText());
    m_status->setAccessibleName(m_look.t(QStringLiteral("remoteVaultStatus")));
    // The status label is styled as success whenever the cloud holds a record.
    setTextRole(m_status, m_record ? "success" : "dim");

    const QString switchTitle = m_look.t(QStringLiteral("enableVaultSync"));
    m_switchTitle->setText(switchTitle);
    m_switch->setAccessibleName(switchTitle);
    m_switch->setChecked(m_enabled);
    // The disabled state wins; the locked/unlocked text is shown only while sync is on.
    m_switchState->setText(m_look.t(!m_enabled       ? QStringLiteral("vaultSyncDisabled")
                                        : m_unlocked ? QStringLiteral("vaultUnlocked")
                                                     : QStringLiteral("vaultLocked")));
    m_switch->setAccessibleDescription(m_switchState->text());

    const QString passwordTitle = m_look.t(QStringLiteral("vaultPassword"));
    m_passwordTitle->setText(passwordTitle);
    m_password->setAccessibleName(passwordTitle);
    m_password->setPlaceholderText(m_look.t(QStringLiteral("vaultPasswordPlaceholder")));

    m_upload->setText(m_look.t(QStringLiteral("uploadVault")));
    m_restore->setText(m_look.t(QStringLiteral("restoreVault")));
    m_replace->setText(m_look.t(QStringLiteral("replaceCloudVault")));
    for (QPushButton *button : {m_upload, m_restore, m_replace}) {
        button->setAccessibleName(button->text());
        // All three buttons are disabled while run is busy.
        button->setEnabled(!m_busy);
    }
    // The primary button's text is drawn bold by the style sheet, wider than its size hint reckons.
    QFont bold = m_upload->font();
    bold.setWeight(QFont::DemiBold);
    m_upload->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(m_upload->text()) + 36);
    // Must follow the minimum-width change above, because placeButtons reads that width.
    placeButtons();

    m_messageLabel->setText(m_message);
    // The label takes no space while there is no message.
    m_messageLabel->setVisible(!m_message.isEmpty());
    // Success styling is chosen by comparing texts, so only the upload and restore success
    // messages get it; replace and enable-sync messages stay dim.
    const bool success = m_message == m_look.t(QStringLiteral("vaultUploadSuccess")) ||
        m_message == m_look.t(QStringLiteral("vaultRestoreSuccess"));
    setTextRole(m_messageLabel, success ? "success" : "dim");
}

} // namespace brivane::client
