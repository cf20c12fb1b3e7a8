#pragma once

#include <QList>
#include <QString>

namespace brivane::client {

enum class SettingsSection { General, Appearance, Terminal, Security, About };

// One entry of the dialog's section list: its name as the workbench asks for it ("general", ...), the
// message keys of its label and of the heading over its content (none for "about"), in list order.
struct SettingsSectionEntry
{
    SettingsSection section;
    QString name;
    QString labelKey;
    QString headingKey;
};

const QList<SettingsSectionEntry> &settingsSections();
const SettingsSectionEntry &settingsSectionEntry(SettingsSection section);

// The section of that name; "general" for a name that is none of the five.
SettingsSection settingsSectionNamed(const QString &name);

} // namespace brivane::client
