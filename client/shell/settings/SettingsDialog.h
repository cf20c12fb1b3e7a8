#pragma once

#include "settings/PendingSettings.h"
#include "settings/RecentAuditStore.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsVaultBlock.h"
#include "settings/TerminalFontChoices.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace brivane::client {

class AboutPage;
class AppSettingsStore;
class AppearancePage;
class DialogGrip;
class GeneralPage;
class LanguageStore;
class RuntimeProfile;
class SectionButton;
class SecurityPage;
class SettingsBackdrop;
class SettingsMemory;
class TerminalPage;
class ThemeStore;
class WorkbenchLook;

struct SettingsDialogContext
{
    LanguageStore &language;
    ThemeStore &themes;
    AppSettingsStore &settings;
    const RuntimeProfile &profile;
    // The size and update check kept between openings; must outlive the dialog.
    SettingsMemory &memory;
    RecentAuditStore::Fetch fetchAudits;
    SettingsVaultBlock vault = {};
    QStringList monospaceFamilies = installedMonospaceFamilies();
};

// The modal settings dialog over the window: language, fonts and theme, the cloud vault and recent audit
// entries, and the about page. Language and fonts stay pending until saved; the theme applies at once. In
// a window of the compact layout's width it fills the window and lists its sections in a scrolling row.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int SECTION_LIST_WIDTH = 224;
    inline static const QString OBJECT_NAME = QStringLiteral("settingsDialog");

    SettingsDialog(const SettingsDialogContext &context, const QString &section, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Reloads the pending values from the stores, goes to the section and shows the dialog.
    void openAt(const QString &section);

    SettingsSection section() const { return m_section; }
    void setSection(SettingsSection section);

    const PendingSettings &pending() const { return m_pending; }
    bool hasUnsavedChanges() const;
    void save();
    void saveAndClose();
    // Cancel, "✕" and Escape: the pending values go back to the stored ones and the dialog closes.
    void reject() override;
    void done(int result) override;

    bool isCompact() const { return m_compact; }

    // The parts tests and other views reach for.
    SectionButton *sectionButton(SettingsSection section) const { return m_sectionButtons.value(section); }
    QScrollArea *sectionList() const { return m_sectionList; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAndCloseButton() const { return m_saveAndClose; }
    DialogGrip *grip() const { return m_grip; }
    GeneralPage *generalPage() const { return m_general; }
    AppearancePage *appearancePage() const { return m_appearance; }
    TerminalPage *terminalPage() const { return m_terminal; }
    SecurityPage *securityPage() const { return m_security; }
    AboutPage *aboutPage() const { return m_about; }
    RecentAuditStore &audits() const { return *m_audits; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildHeader(QWidget *header);
    void buildFooter(QWidget *footer);
    QWidget *scrolling(QWidget *page);
    void prepare(SettingsSection section);
    void enter(SettingsSection section);
    void render();
    void renderButtons();
    void arrange();
    void place();

    SettingsDialogContext m_context;
    WorkbenchLook *m_look;
    RecentAuditStore *m_audits;
    PendingSettings m_pending;
    SettingsSection m_section = SettingsSection::General;
    bool m_compact = false;
    QSize m_dragStartSize;
    QPoint m_dragStartPoint;

    QWidget *m_header;
    QWidget *m_footer;
    QLabel *m_title;
    QPushButton *m_close;
    QBoxLayout *m_body;
    QScrollArea *m_sectionList;
    QBoxLayout *m_sectionRow;
    QHash<SettingsSection, SectionButton *> m_sectionButtons;
    QStackedWidget *m_pages;
    GeneralPage *m_general;
    AppearancePage *m_appearance;
    TerminalPage *m_terminal;
    SecurityPage *m_security;
    AboutPage *m_about;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QPushButton *m_saveAndClose;
    DialogGrip *m_grip;
    QPointer<QWidget> m_window;
    QPointer<SettingsBackdrop> m_backdrop;
};

} // namespace brivane::client
