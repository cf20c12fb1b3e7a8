#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brivane::client {

class LinkRow;
class RuntimeProfile;
class UpdateCheck;
class WorkbenchLook;

// The product, its version, the links to the web site and its policies, and the update check where the
// build offers in-app updates.
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    // The text of the version row: the client's own, not the application's.
    static inline const QString VERSION = QStringLiteral("0.1.0");

    AboutPage(const WorkbenchLook &look, const RuntimeProfile &profile, UpdateCheck &updates,
              QWidget *parent = nullptr);

    void render();

    // Website, privacy policy, terms of service.
    const QList<LinkRow *> &links() const { return m_links; }
    // Null when the build has no in-app updates.
    QPushButton *updateButton() const { return m_updateButton; }
    QLabel *updateMessage() const { return m_updateMessage; }

private:
    const WorkbenchLook &m_look;
    const RuntimeProfile &m_profile;
    UpdateCheck &m_updates;
    QLabel *m_logo;
    QLabel *m_name;
    QLabel *m_description;
    QWidget *m_box;
    QLabel *m_versionLabel;
    QLabel *m_version;
    QList<LinkRow *> m_links;
    QList<QWidget *> m_dividers;
    QPushButton *m_updateButton = nullptr;
    QLabel *m_updateMessage = nullptr;
};

} // namespace brivane::client
