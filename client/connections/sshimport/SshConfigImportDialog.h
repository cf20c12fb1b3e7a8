#pragma once

#include "sshconfig/SshConfigImport.h"
#include "sshimport/KeyFileReader.h"
#include "sshimport/SshConfigImportRunner.h"
#include "views/ConnectionViewContext.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace brivane::client {

class SshImportList;
class WorkbenchLook;

// Imports hosts from an ssh_config file: the file (~/.ssh/config unless another is picked), what would be
// created and what is skipped and why, a choice of hosts, then — only once the user confirms — the key
// files are read, passphrases asked for the encrypted ones, the connections created with progress, and a
// summary of what was created, what failed and what was skipped.
class SshConfigImportDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString OBJECT_NAME = QStringLiteral("sshConfigImportDialog");
    // Asks for a file to open: the caption and the path to start from; an empty answer keeps the current one.
    using FilePicker =
        std::function<QString(QWidget *parent, const QString &caption, const QString &startPath)>;

    SshConfigImportDialog(const ConnectionViewContext &context, QWidget *parent = nullptr);
    ~SshConfigImportDialog() override;

    // The home directory ~ stands for and the user name hosts get when the file names none; the file goes
    // back to ~/.ssh/config. The user's own unless set.
    void setHome(const QString &homeDirectory, const QString &localUser);
    void setFilePicker(FilePicker picker);
    void setKeyFileReader(std::shared_ptr<const KeyFileReader> reader);

    // Reads the file in the path field again.
    void reloadPreview();
    // The report of the finished import, if one ran.
    const std::optional<SshImportReport> &report() const { return m_report; }

    // While an import runs, closing stops it after the connection being created; the summary follows.
    void reject() override;

Q_SIGNALS:
    // The import ran to its end (or was stopped); created connections are in the store.
    void importFinished(int created);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Page { Preview, Passphrases, Progress, Summary };

    QWidget *buildPreviewPage();
    QWidget *buildPassphrasePage();
    QWidget *buildProgressPage();
    QWidget *buildSummaryPage();
    void render();
    void renderPreview();
    void renderSummary();
    void updateImportButton();
    void showPage(Page page);
    void chooseFile();
    QString configPath() const;
    QString shownPath(const QString &path) const;
    QStringList chosenHosts() const;

    void startImport();
    void askPassphrases(const QStringList &keyFiles);
    void continueWithPassphrases();
    void run();
    void finish(const SshImportReport &report);

    const ConnectionViewContext m_context;
    WorkbenchLook *m_look;
    QString m_home;
    QString m_localUser;
    FilePicker m_pickFile;
    std::shared_ptr<const KeyFileReader> m_keys;

    std::optional<SshConfigPreview> m_preview;
    QString m_previewError;
    QHash<QString, bool> m_choices; // host alias -> ticked, kept across re-renders
    QPointer<SshConfigImportRunner> m_runner;
    std::optional<SshImportReport> m_report;
    QString m_loadedPath; // empty until the first load

    QLabel *m_title;
    QStackedWidget *m_pages;
    // Preview
    QLabel *m_fileLabel;
    QLineEdit *m_path;
    QPushButton *m_browse;
    QLabel *m_error;
    QLabel *m_hostsHeading;
    SshImportList *m_hosts;
    QLabel *m_skippedHeading;
    SshImportList *m_skipped;
    QCheckBox *m_remember;
    QLabel *m_keysNote;
    QPushButton *m_cancel;
    QPushButton *m_import;
    // Passphrases
    QLabel *m_passphraseIntro;
    QWidget *m_passphraseFields;
    QList<std::pair<QString, QLineEdit *>> m_passphrases;
    QPushButton *m_passphraseCancel;
    QPushButton *m_continue;
    // Progress
    QLabel *m_progressText;
    QProgressBar *m_progress;
    QPushButton *m_stop;
    // Summary
    QLabel *m_summaryText;
    SshImportList *m_outcomes;
    QPushButton *m_done;
};

} // namespace brivane::client
