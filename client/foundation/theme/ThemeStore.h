#pragma once

#include "theme/ThemePalettes.h"

#include <QObject>
#include <QString>

namespace brivane::client {

class KeyValueStorage;

inline const QString kThemeStorageKey = QStringLiteral("corvane_theme");

// Which of the four palettes is in force. Reads the stored choice once at construction and writes every
// change back at once.
class ThemeStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QString currentTheme;
        ThemeColors colors;
    };

    explicit ThemeStore(KeyValueStorage &storage, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    const QString &currentTheme() const { return m_state.currentTheme; }
    const ThemeColors &colors() const { return m_state.colors; }

    // Makes one of the four themes current and stores its name (a failed write is ignored: the theme still
    // changes for this run). Returns false, changing nothing, for a name that is none of the four.
    bool setTheme(const QString &name);

signals:
    void changed();

private:
    KeyValueStorage &m_storage;
    State m_state;
};

} // namespace brivane::client
