#pragma once

#include "Result.h"
#include "theme/AppSettings.h"

#include <QObject>

namespace brivane::client {

class KeyValueStorage;

// Font sizes and families. Reads the stored settings once at construction; updateSettings writes them
// back at once.
class AppSettingsStore : public QObject
{
    Q_OBJECT
public:
    using State = AppSettings;

    explicit AppSettingsStore(KeyValueStorage &storage, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Lays the patch over the current settings, normalises the sizes, stores all five fields and publishes
    // them. The new settings are in force even when the write fails; the error then says they were not
    // saved.
    Result<void> updateSettings(const AppSettingsPatch &patch);

signals:
    void changed();

private:
    KeyValueStorage &m_storage;
    State m_state;
};

// The stored settings: the defaults when nothing is stored, and also when the stored text is not JSON (that
// text is then removed).
AppSettings loadAppSettings(KeyValueStorage &storage);

} // namespace brivane::client
