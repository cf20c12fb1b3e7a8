#pragma once

#include "service/RemoteFileRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace brivane::client {

// One open remote file.
struct OpenFileTab
{
    // The service refuses to save more than this; bigger files open read-only.
    static constexpr qint64 MAX_SAVED_BYTES = 16 * 1024 * 1024;

    QString key; // "{connectionId}:{path}"
    QString connectionId;
    QString path;
    QString name;
    QString content;
    bool loading = false; // a read, read-more or save is running
    bool binary = false;
    bool truncated = false; // only the beginning is loaded
    bool notUtf8 = false; // the text stands in for bytes that were not UTF-8
    bool modified = false;
    // Kept with its unsaved edits after the sign-in expired: read-only until the same user is back.
    bool held = false;
    std::optional<qint64> size;
    // What the host said of the file when it was read or last saved; a save expects it still so.
    std::optional<RemoteFileFacts> remote;
    // The last save was refused because the file changed on the host meanwhile.
    bool changedOnHost = false;
    std::optional<QString> error;
    bool readFailed = false; // the error is a failed read: there is no text to show
    std::optional<qint64> backupAt; // ms since the epoch

    bool tooLargeToSave() const { return size && *size > MAX_SAVED_BYTES; }
    // Whether the text may be edited and saved back as the whole file.
    bool editable() const
    {
        return !binary && !truncated && !notUtf8 && !held && !readFailed && !tooLargeToSave();
    }
};

// What the file browser holds for one connection.
struct ConnectionTree
{
    static inline const QString HOME_MARKER = QStringLiteral("__home__");

    QString rootPath = QStringLiteral("/");
    QString homePath = QStringLiteral("/");
    QString currentPath; // empty until the first listing
    std::optional<QString> selectedPath;
    QHash<QString, QList<RemoteFileEntry>> children; // by directory; absent = not loaded
    QSet<QString> expanded;
    QSet<QString> loadingPaths;
    bool loadingRoot = false;
    std::optional<QString> error;
    // Automatic retries of a failed listing since the last success.
    int autoRetries = 0;
};

struct FileBrowserState
{
    std::optional<QString> activeConnectionId;
    QHash<QString, ConnectionTree> trees;
    QList<OpenFileTab> openTabs;
    std::optional<QString> activeTabKey;

    const OpenFileTab *tab(const QString &key) const;
    const OpenFileTab *activeTab() const;
    const ConnectionTree *tree(const QString &connectionId) const;
};

} // namespace brivane::client
