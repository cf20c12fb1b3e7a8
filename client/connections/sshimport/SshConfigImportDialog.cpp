/*
 * A dialog that previews an ssh_config import and then runs it, over four stacked pages: preview,
 * passphrases, progress and summary. reloadPreview parses the chosen file through
 * previewSshConfigImport, and renderPreview lists the hosts, each with a checkbox whose state is
 * kept by host name in m_choices. startImport creates a SshConfigImportRunner, which reads key
 * files only at that point; if any of them are encrypted, askPassphrases collects the passphrases
 * before run. run shows progress and awaits the runner's coroutine, whose report goes to finish
 * and renderSummary. render reapplies every translated text whenever WorkbenchLook changes, and it
 * redraws the preview and the summary.
 */
#include "sshimport/SshConfigImportDialog.h"

#include "sshconfig/SshConfigDocument.h"
#include "sshconfig/SshConfigImport.h"
#include "sshimport/SshImportList.h"
#include "store/ConnectionStore.h"
#include "theme/StyleSheet.h"
#include "views/TextLabel.h"
#include "widgets/WorkbenchLook.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace brivane::client {
namespace {

QString defaultLocalUser()
{
    // USER is tried first, then LOGNAME. If neither is set, the last segment of the home directory
    // path is used.
    for (const char *name : {"USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QDir::home().dirName();
}

QPushButton *button(QWidget *parent, const char *objectName, bool primary = false)
{
    auto *made = new QPushButton(parent);
    made->setObjectName(QLatin1String(objectName));
    // Auto-default is off, so pressing Enter in the path field does not click a button of the
    // dialog.
    made->setAutoDefault(false);
    made->setCursor(Qt::PointingHandCursor);
    // The "primary" variant is a style property that the theme reads.
    if (primary)
        made->setProperty(kVariantProperty, QStringLiteral("primary"));
    return made;
}

QLabel *heading(QWidget *parent)
{
    QLabel *label = textLabel(parent, "secondary");
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch comes first, so the buttons sit on the right.
    row->addStretch(1);
    for (QPushButton *each : buttons)
        row->addWidget(each);
    return row;
}

} // namespace

SshConfigImportDialog::SshConfigImportDialog(const ConnectionViewContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_look(new WorkbenchLook(context.language, context.themes, context.settings, this)),
      m_home(QDir::homePath()), m_localUser(defaultLocalUser()),
      m_pickFile([](QWidget *owner, const QString &caption, const QString &start) {
          return QFileDialog::getOpenFileName(owner, caption, start);
      }),
      m_keys(std::make_shared<KeyFileReader>())
{
    setObjectName(OBJECT_NAME);
    setMinimumSize(600, 540);
    resize(660, 600);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 18);
    root->setSpacing(14);
    m_title = textLabel(this, nullptr, "title");
    root->addWidget(m_title);
    // Pages are added in the order of Page, because showPage uses int(page) as the stack index.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildPreviewPage());
    m_pages->addWidget(buildPassphrasePage());
    m_pages->addWidget(buildProgressPage());
    m_pages->addWidget(buildSummaryPage());
    root->addWidget(m_pages, 1);

    // m_path exists only once buildPreviewPage has run above. The preview itself is loaded later,
    // in showEvent.
    m_path->setText(shownPath(QDir(m_home).filePath(QStringLiteral(".ssh/config"))));
    connect(m_look, &WorkbenchLook::changed, this, &SshConfigImportDialog::render);
    // Nothing is loaded yet, so both lists show their empty text until the first reload.
    render();
}

SshConfigImportDialog::~SshConfigImportDialog() = default;

QWidget *SshConfigImportDialog::buildPreviewPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    m_fileLabel = new QLabel(page);
    m_path = new QLineEdit(page);
    m_path->setObjectName(QStringLiteral("sshImportPath"));
    m_fileLabel->setBuddy(m_path);
    m_browse = button(page, "sshImportBrowse");
    fileRow->addWidget(m_fileLabel);
    fileRow->addWidget(m_path, 1);
    fileRow->addWidget(m_browse);
    column->addLayout(fileRow);

    m_error = textLabel(page);
    m_error->setObjectName(QStringLiteral("sshImportError"));
    m_error->setProperty(kSurfaceProperty, QStringLiteral("error"));
    m_error->hide();
    column->addWidget(m_error);

    column->addSpacing(4);
    m_hostsHeading = heading(page);
    column->addWidget(m_hostsHeading);
    m_hosts = new SshImportList(*m_look, page);
    m_hosts->setObjectName(QStringLiteral("sshImportHosts"));
    column->addWidget(m_hosts, 3);
    column->addSpacing(4);
    m_skippedHeading = heading(page);
    column->addWidget(m_skippedHeading);
    m_skipped = new SshImportList(*m_look, page);
    m_skipped->setObjectName(QStringLiteral("sshImportSkipped"));
    column->addWidget(m_skipped, 2);

    column->addSpacing(4);
    m_remember = new QCheckBox(page);
    m_remember->setObjectName(QStringLiteral("sshImportRemember"));
    m_remember->setChecked(true);
    column->addWidget(m_remember);
    m_keysNote = textLabel(page, "dim", "small");
    column->addWidget(m_keysNote);

    m_cancel = button(page, "sshImportCancel");
    m_import = button(page, "sshImportStart", true);
    column->addSpacing(6);
    column->addLayout(buttonRow({m_cancel, m_import}));

    // editingFinished also fires when focus is lost. Reloading only when the resolved path changed
    // keeps the user's checkbox choices, because a reload clears them.
    connect(m_path, &QLineEdit::editingFinished, this, [this] {
        if (configPath() != m_loadedPath)
            reloadPreview();
    });
    connect(m_browse, &QPushButton::clicked, this, &SshConfigImportDialog::chooseFile);
    connect(m_cancel, &QPushButton::clicked, this, &SshConfigImportDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &SshConfigImportDialog::startImport);
    return page;
}

QWidget *SshConfigImportDialog::buildPassphrasePage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_passphraseIntro = textLabel(page, "secondary");
    column->addWidget(m_passphraseIntro);
    m_passphraseFields = new QWidget(page);
    auto *form = new QFormLayout(m_passphraseFields);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_passphraseFields);
    column->addStretch(1);
    m_passphraseCancel = button(page, "sshImportPassphraseCancel");
    m_continue = button(page, "sshImportContinue", true);
    column->addLayout(buttonRow({m_passphraseCancel, m_continue}));
    connect(m_passphraseCancel, &QPushButton::clicked, this, &SshConfigImportDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &SshConfigImportDialog::continueWithPassphrases);
    return page;
}

QWidget *SshConfigImportDialog::buildProgressPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    m_progressText = textLabel(page, "secondary");
    m_progressText->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_progressText);
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("sshImportProgress"));
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    column->addStretch(1);
    m_stop = button(page, "sshImportStop");
    column->addLayout(buttonRow({m_stop}));
    connect(m_stop, &QPushButton::clicked, this, &SshConfigImportDialog::reject);
    return page;
}

QWidget *SshConfigImportDialog::buildSummaryPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_summaryText = textLabel(page, nullptr, "large");
    m_summaryText->setObjectName(QStringLiteral("sshImportSummary"));
    column->addWidget(m_summaryText);
    m_outcomes = new SshImportList(*m_look, page);
    m_outcomes->setObjectName(QStringLiteral("sshImportOutcomes"));
    column->addWidget(m_outcomes, 1);
    m_done = button(page, "sshImportDone", true);
    column->addLayout(buttonRow({m_done}));
    connect(m_done, &QPushButton::clicked, this, &SshConfigImportDialog::accept);
    return page;
}

void SshConfigImportDialog::setHome(const QString &homeDirectory, const QString &localUser)
{
    m_home = homeDirectory;
    m_localUser = localUser;
    // The default path is derived again from the new home. The preview is reloaded here only if it
    // was already loaded; otherwise showEvent loads it.
    m_path->setText(shownPath(QDir(m_home).filePath(QStringLiteral(".ssh/config"))));
    if (!m_loadedPath.isEmpty())
        reloadPreview();
}

void SshConfigImportDialog::setFilePicker(FilePicker picker)
{
    m_pickFile = std::move(picker);
}

void SshConfigImportDialog::setKeyFileReader(std::shared_ptr<const KeyFileReader> reader)
{
    m_keys = std::move(reader);
}

void SshConfigImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads the preview; later shows keep the current list and choices.
    if (m_loadedPath.isEmpty()) {
        reloadPreview();
        m_import->setFocus();
    }
}

QString SshConfigImportDialog::configPath() const
{
    const QString typed = m_path->text().trimmed();
    // An empty field means ~/.ssh/config under m_home. Typed text goes through expandSshTilde with
    // m_home and then cleanPath.
    if (typed.isEmpty())
        return QDir(m_home).filePath(QStringLiteral(".ssh/config"));
    return QDir::cleanPath(expandSshTilde(typed, m_home));
}

// Paths under the home directory are shown from ~.
QString SshConfigImportDialog::shownPath(const QString &path) const
{
    const QString home = QDir::cleanPath(m_home);
    const QString clean = QDir::cleanPath(path);
    // The added '/' stops a sibling from matching: with home "/home/a", "/home/ab/x" stays as it
    // is, while "/home/a/.ssh/config" becomes "~/.ssh/config". The home directory itself is not
    // shortened.
    if (!home.isEmpty() && clean.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(home.size());
    return clean;
}

void SshConfigImportDialog::chooseFile()
{
    const QString current = configPath();
    // The picker opens on the current file if it exists, otherwise on its parent directory.
    const QString start = QFileInfo::exists(current) ? current : QFileInfo(current).path();
    const QString picked = m_pickFile(this, m_look->t(QStringLiteral("sshImportChooseFile")), start);
    // An empty result means the picker was dismissed, and nothing changes.
    if (picked.isEmpty())
        return;
    m_path->setText(shownPath(picked));
    reloadPreview();
}

void SshConfigImportDialog::reloadPreview()
{
    // m_loadedPath is updated first, so the editingFinished check compares against the path loaded
    // here.
    m_loadedPath = configPath();
    const FileSystemSshConfigSource files;
    Result<SshConfigPreview> preview = previewSshConfigImport(files, {m_home, m_localUser, m_loadedPath});
    m_preview.reset();
    m_previewError.clear();
    // Clearing the choices makes every host start checked again, since m_choices defaults to true.
    m_choices.clear();
    if (preview)
        m_preview = std::move(*preview);
    else
        m_previewError = preview.error();
    renderPreview();
}

void SshConfigImportDialog::render()
{
    setWindowTitle(m_look->t(QStringLiteral("sshImportTitle")));
    setAccessibleName(windowTitle());
    m_title->setText(windowTitle());

    m_fileLabel->setText(m_look->t(QStringLiteral("sshImportFileLabel")));
    m_path->setAccessibleName(m_fileLabel->text());
    m_browse->setText(m_look->t(QStringLiteral("sshImportBrowse")));
    m_browse->setAccessibleName(m_look->t(QStringLiteral("sshImportChooseFile")));
    m_remember->setText(m_look->t(QStringLiteral("sshImportRemember")));
    m_remember->setAccessibleName(m_remember->text());
    m_keysNote->setText(m_look->t(QStringLiteral("sshImportKeysNote")));
    // Both cancel buttons share the same translated text.
    for (QPushButton *cancel : {m_cancel, m_passphraseCancel}) {
        cancel->setText(m_look->t(QStringLiteral("cancel")));
        cancel->setAccessibleName(cancel->text());
    }
    m_import->setText(m_look->t(QStringLiteral("sshImportStart")));
    m_import->setAccessibleName(m_import->text());

    m_passphraseIntro->setText(m_look->t(QStringLiteral("sshImportPassphraseIntro")));
    // The passphrase fields built by askPassphrases get their accessible names again in the new
    // language.
    for (const auto &[path, field] : std::as_const(m_passphrases))
        field->setAccessibleName(
            m_look->t(QStringLiteral("sshImportPassphraseFor"), {{QStringLiteral("file"), shownPath(path)}}));
    m_continue->setText(m_look->t(QStringLiteral("sshImportContinue")));
    m_continue->setAccessibleName(m_continue->text());

    m_progress->setAccessibleName(m_look->t(QStringLiteral("sshImportTitle")));
    m_stop->setText(m_look->t(QStringLiteral("stop")));
    m_stop->setAccessibleName(m_stop->text());
    m_done->setText(m_look->t(QStringLiteral("sshImportDone")));
    m_done->setAccessibleName(m_done->text());
    // Redrawing rebuilds both lists. The checkbox states survive because they are restored from
    // m_choices.
    renderPreview();
    renderSummary();
}

void SshConfigImportDialog::renderPreview()
{
    m_error->setText(m_previewError);
    m_error->setVisible(!m_previewError.isEmpty());
    m_hosts->clear();
    m_skipped->clear();
    // Without a preview, both lists are empty and both headings show a count of 0.
    const QList<SshConfigHost> hosts = m_preview ? m_preview->hosts : QList<SshConfigHost>();
    const QList<SshConfigSkipped> skipped = m_preview ? m_preview->skipped : QList<SshConfigSkipped>();

    const QString willCreate =
        m_look->t(QStringLiteral("sshImportWillCreate"), {{QStringLiteral("count"), hosts.size()}});
    m_hostsHeading->setText(willCreate);
    m_hosts->setAccessibleName(willCreate);
    m_hosts->setEmptyText(m_look->t(QStringLiteral("sshImportNoHosts")));
    for (const SshConfigHost &host : hosts) {
        // The details read as address, then the key file name (or a password-later note), then the
        // jump, joined by "·".
        QStringList parts {sshImportAddress(host.username, host.host, host.port)};
        parts.append(host.identityFile ? QFileInfo(*host.identityFile).fileName()
                                       : m_look->t(QStringLiteral("sshImportPasswordLater")));
        if (host.jump) {
            // An existing connection to the same address and user is the one the import will go through.
            const std::optional<QString> existing =
                findExistingJumpConnection(m_context.store.connections(), *host.jump);
            const std::optional<ConnectionRecord> reused =
                existing ? m_context.store.connection(*existing) : std::nullopt;
            // A reused connection is shown by its display name. Otherwise the jump's alias is
            // used, or its address when it has no alias.
            const QString jump = reused ? connectionDisplayName(*reused)
                                        : host.jump->alias.value_or(sshImportAddress(
                                              host.jump->username, host.jump->host, host.jump->port));
            parts.append(m_look->t(QStringLiteral("sshImportVia"), {{QStringLiteral("name"), jump}}));
        }
        SshImportListEntry entry;
        entry.title = host.name;
        entry.details = {parts.join(QStringLiteral("  ·  "))};
        // The full key path goes in the tooltip, while the details show only its file name.
        entry.toolTip = host.identityFile.value_or(QString());
        entry.checkable = true;
        entry.checkName =
            m_look->t(QStringLiteral("sshImportHostChoice"), {{QStringLiteral("name"), host.name}});
        QCheckBox *box = m_hosts->add(entry);
        // Hosts missing from m_choices start checked.
        box->setChecked(m_choices.value(host.name, true));
        // The name is captured by value, because host is a loop reference. Choices are keyed by
        // host name.
        connect(box, &QCheckBox::toggled, this, [this, name = host.name](bool on) {
            m_choices.insert(name, on);
            updateImportButton();
        });
    }

    const QString skippedText =
        m_look->t(QStringLiteral("sshImportSkippedHeading"), {{QStringLiteral("count"), skipped.size()}});
    m_skippedHeading->setText(skippedText);
    m_skipped->setAccessibleName(skippedText);
    m_skipped->setEmptyText(m_look->t(QStringLiteral("sshImportNothingSkipped")));
    for (const SshConfigSkipped &entry : skipped) {
        QString where = QFileInfo(entry.location.path).fileName();
        // A line of 0 means no line is known, so only the file name is shown, for example "config"
        // instead of "config:12".
        if (entry.location.line > 0)
            where += QLatin1Char(':') + QString::number(entry.location.line);
        SshImportListEntry row;
        row.title = entry.subject;
        row.details = {m_look->t(entry.reason.key, entry.reason.params)};
        row.footnote = where;
        row.toolTip = entry.location.path;
        m_skipped->add(row);
    }
    // The import button depends on the checkbox states just restored.
    updateImportButton();
}

QStringList SshConfigImportDialog::chosenHosts() const
{
    QStringList chosen;
    if (!m_preview)
        return chosen;
    for (const SshConfigHost &host : m_preview->hosts) {
        // A host with no entry in m_choices counts as chosen, matching its default checked box.
        if (m_choices.value(host.name, true))
            chosen.append(host.name);
    }
    return chosen;
}

void SshConfigImportDialog::updateImportButton()
{
    m_import->setEnabled(!chosenHosts().isEmpty());
}

void SshConfigImportDialog::showPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

void SshConfigImportDialog::startImport()
{
    const QStringList chosen = chosenHosts();
    // Once a runner exists, later clicks do nothing, so one dialog runs at most one import.
    if (chosen.isEmpty() || m_runner)
        return;
    // The runner is parented to the dialog, so it is deleted with it.
    m_runner = new SshConfigImportRunner(m_context.store, m_keys, this);
    // The user confirmed: only now are the key files read.
    m_runner->prepare(*m_preview, chosen);
    // The encrypted key files are only known after prepare has read the key files.
    const QStringList encrypted = m_runner->encryptedKeyFiles();
    if (encrypted.isEmpty())
        run();
    else
        askPassphrases(encrypted);
}

void SshConfigImportDialog::askPassphrases(const QStringList &keyFiles)
{
    // This is the QFormLayout created in buildPassphrasePage. Old rows are removed so repeated
    // calls do not stack fields.
    auto *form = static_cast<QFormLayout *>(m_passphraseFields->layout());
    while (form->rowCount() > 0)
        form->removeRow(0);
    m_passphrases.clear();
    for (const QString &path : keyFiles) {
        QStringList users;
        // The hosts whose identity file is this path are listed under its field.
        for (const SshImportStep &step : m_runner->plan().steps) {
            if (step.host.identityFile == path)
                users.append(step.host.name);
        }
        auto *cell = new QWidget(m_passphraseFields);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(3);
        auto *field = new QLineEdit(cell);
        field->setObjectName(QStringLiteral("sshImportPassphrase"));
        field->setEchoMode(QLineEdit::Password);
        stack->addWidget(field);
        QLabel *usedBy = textLabel(cell, "dim", "small");
        usedBy->setText(m_look->t(QStringLiteral("sshImportKeyUsedBy"),
                                  {{QStringLiteral("name"), users.join(QStringLiteral(", "))}}));
        stack->addWidget(usedBy);
        auto *label = new QLabel(shownPath(path), m_passphraseFields);
        label->setBuddy(field);
        form->addRow(label, cell);
        label->show();
        cell->show();
        m_passphrases.append({path, field});
    }
    // render gives the new fields their accessible names.
    render();
    showPage(Page::Passphrases);
    if (!m_passphrases.isEmpty())
        m_passphrases.first().second->setFocus();
}

void SshConfigImportDialog::continueWithPassphrases()
{
    for (const auto &[path, field] : std::as_const(m_passphrases)) {
        // Each passphrase is handed to the runner and then cleared from its field.
        m_runner->setPassphrase(path, field->text());
        field->clear();
    }
    run();
}

void SshConfigImportDialog::run()
{
    // The range is the number of plan steps. Each stepFinished signal advances the bar by one.
    m_progress->setRange(0, int(m_runner->plan().steps.size()));
    m_progress->setValue(0);
    m_progressText->clear();
    m_stop->setEnabled(true);
    showPage(Page::Progress);
    connect(m_runner, &SshConfigImportRunner::progressed, this,
            [this](int done, int total, const QString &name) {
                // done counts finished steps from zero, so the step in progress is shown as done +
                // 1.
                m_progressText->setText(m_look->t(QStringLiteral("sshImportProgress"),
                                                  {{QStringLiteral("current"), done + 1},
                                                   {QStringLiteral("total"), total},
                                                   {QStringLiteral("name"), name}}));
            });
    connect(m_runner, &SshConfigImportRunner::stepFinished, this,
            [this] { m_progress->setValue(m_progress->value() + 1); });
    // QCoro::connect calls finish with the report once the runner's task completes. The dialog is
    // passed as the context object.
    QCoro::connect(m_runner->run(m_remember->isChecked()), this,
                   [this](const SshImportReport &report) { finish(report); });
}

void SshConfigImportDialog::finish(const SshImportReport &report)
{
    m_report = report;
    renderSummary();
    showPage(Page::Summary);
    m_done->setFocus();
    // Only connections that were actually created are counted in the signal.
    Q_EMIT importFinished(report.count(SshImportStatus::Created));
}

void SshConfigImportDialog::renderSummary()
{
    // Before an import finishes there is nothing to show; render calls this on every language or
    // theme change.
    if (!m_report)
        return;
    m_outcomes->clear();
    m_outcomes->setAccessibleName(m_look->t(QStringLiteral("sshImportTitle")));
    const QList<SshConfigSkipped> leftOut = m_preview ? m_preview->skipped : QList<SshConfigSkipped>();
    // Skipped counts duplicates, cancelled hosts and the preview's left-out items; failed hosts
    // are counted separately. For example, 2 duplicates, 1 cancelled and 3 left out give 6.
    const int skipped = m_report->count(SshImportStatus::Duplicate) +
        m_report->count(SshImportStatus::Cancelled) + int(leftOut.size());
    m_summaryText->setText(m_look->t(QStringLiteral("sshImportSummary"),
                                     {{QStringLiteral("created"), m_report->count(SshImportStatus::Created)},
                                      {QStringLiteral("failed"), m_report->count(SshImportStatus::Failed)},
                                      {QStringLiteral("skipped"), skipped}}));

    for (const SshImportOutcome &outcome : m_report->outcomes) {
        SshImportListEntry row;
        row.title = outcome.name;
        switch (outcome.status) {
        case SshImportStatus::Created:
            row.tag = m_look->t(QStringLiteral("sshImportStatusCreated"));
            // Created without its credential: usable, but the user has something left to do.
            row.tagRole = std::all_of(outcome.notes.cbegin(), outcome.notes.cend(),
                                      [](const SshConfigReason &note) {
                                          return note.key == QLatin1String("sshImportCreatedAsJump");
                                      })
                ? "success"
                : "warning";
            break;
        case SshImportStatus::Failed:
            row.tag = m_look->t(QStringLiteral("sshImportStatusFailed"));
            row.tagRole = "error";
            break;
        // Duplicate, Cancelled and any other status are shown as skipped.
        default:
            row.tag = m_look->t(QStringLiteral("sshImportStatusSkipped"));
            row.tagRole = "dim";
            break;
        }
        row.subtitle = outcome.address;
        for (const SshConfigReason &note : outcome.notes)
            row.details.append(m_look->t(note.key, note.params));
        m_outcomes->add(row);
    }
    // The preview's left-out items are listed after the runner's outcomes.
    for (const SshConfigSkipped &entry : leftOut) {
        SshImportListEntry row;
        row.title = entry.subject;
        row.tag = m_look->t(QStringLiteral("sshImportStatusSkipped"));
        row.details = {m_look->t(entry.reason.key, entry.reason.params)};
        row.toolTip = entry.location.path;
        m_outcomes->add(row);
    }
}

void SshConfigImportDialog::reject()
{
    // While the import runs, Cancel, Stop, Escape and closing the window only ask the runner to
    // cancel and disable Stop. The dialog stays open until finish shows the summary.
    if (m_runner && m_runner->isRunning()) {
        m_runner->cancel();
        m_stop->setEnabled(false);
        return;
    }
    QDialog::reject();
}

} // namespace brivane::client
