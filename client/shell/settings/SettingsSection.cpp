/*
 * One static table, built on first use, gives each section its name and message keys; lookup by
 * section indexes into it and lookup by name scans it.
 */
#include "settings/SettingsSection.h"

namespace brivane::client {

const QList<SettingsSectionEntry> &settingsSections()
{
    static const QList<SettingsSectionEntry> entries {
        {SettingsSection::General, QStringLiteral("general"), QStringLiteral("general"),
         QStringLiteral("generalSettings")},
        {SettingsSection::Appearance, QStringLiteral("appearance"), QStringLiteral("appearance"),
         QStringLiteral("appearanceSettings")},
        {SettingsSection::Terminal, QStringLiteral("terminal"), QStringLiteral("terminal"),
         QStringLiteral("terminalSettings")},
        {SettingsSection::Security, QStringLiteral("security"), QStringLiteral("security"),
         QStringLiteral("credentialCloudSync")},
        {SettingsSection::About, QStringLiteral("about"), QStringLiteral("about"), QString()},
    };
    return entries;
}

const SettingsSectionEntry &settingsSectionEntry(SettingsSection section)
{
    // Indexes by the enum's value, so the table must list the sections in the enum's declaration
    // order, General at 0 through About at 4.
    return settingsSections().at(int(section));
}

SettingsSection settingsSectionNamed(const QString &name)
{
    for (const SettingsSectionEntry &entry : settingsSections()) {
        // The comparison is exact and case-sensitive, so "General" falls back to General the same
        // way an unknown name does.
        if (entry.name == name)
            return entry.section;
    }
    return SettingsSection::General;
}

} // namespace brivane::client
