#pragma once

#include "api/ApiEnvelope.h"
#include "browser/FileBrowserState.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace brivane::client {

class FileService;
class KeyValueStorage;
class SaveBackup;
class SignOutReset;

// Per connection, the directory tree that has been loaded; across connections, the open file tabs. Every
// operation that takes a connection id acts on that connection's entries only.
//
// Every sign-out closes the tabs. When the sign-in expired nobody could be asked, so tabs with unsaved
// edits are kept read-only until a sign-in: the same user gets them back editable, anyone else never
// sees them.
class FileBrowserStore : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // ms since the epoch

    FileBrowserStore(FileService &service, KeyValueStorage &storage, SignOutReset *reset = nullptr,
                     QObject *parent = nullptr);
    ~FileBrowserStore() override;

    const FileBrowserState &state() const { return m_state; }

    void switchConnection(const QString &connectionId);
    QCoro::Task<> navigateToPath(QString connectionId, QString path);
    QCoro::Task<> toggleDirectory(QString connectionId, QString path);
    QCoro::Task<> refreshCurrentPath(QString connectionId);
    QCoro::Task<> refreshDirectory(QString connectionId, QString path);
    void setSelectedPath(const QString &connectionId, const QString &path);
    void clearConnectionError(const QString &connectionId);
    // Counts an automatic retry of a failed listing and runs it.
    QCoro::Task<> retryListing(QString connectionId, bool automatic);

    QCoro::Task<> openFile(QString connectionId, QString path, QString name);
    QCoro::Task<> loadMoreContent(QString key);
    void updateFileContent(const QString &key, const QString &text);
    // Refused when the file changed on the host since it was read, unless `overwrite`.
    QCoro::Task<bool> saveFile(QString key, bool sudo = false, bool overwrite = false);
    void setActiveTab(const QString &key);
    void closeTab(const QString &key);
    void closeTabsToLeft(const QString &key);
    void closeTabsToRight(const QString &key);
    void closeOtherTabs(const QString &key);
    void closeAllTabs();
    // The tabs among `keys` (all when empty) holding edits not saved.
    QList<OpenFileTab> unsavedTabs(const QStringList &keys = {}) const;

    // The entry changes; on success the directory is listed again. A name with "/" or that is "." or
    // ".." is refused with the code INVALID_NAME before anything is sent.
    QCoro::Task<ApiEnvelope> createEntry(QString connectionId, QString parent, QString name, bool directory,
                                         bool sudo);
    QCoro::Task<ApiEnvelope> renameEntry(QString connectionId, QString path, QString newName, bool sudo);
    QCoro::Task<ApiEnvelope> deleteEntry(QString connectionId, QString path, bool sudo);
    // The file's text: the open tab's, else read from the service ("" when it cannot be read).
    QCoro::Task<QString> fileText(QString connectionId, QString path);

    // Who is signed in now (empty when nobody): held tabs come back for the same user and are dropped
    // for anyone else.
    void setSignedInUser(const QString &userId);
    // The sign-out reset's clearing; `expired`: nobody could be asked.
    void clearForSignOut(bool expired);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    static constexpr int MAX_AUTO_RETRIES = 3;
    static inline const QString INVALID_NAME = QStringLiteral("INVALID_NAME");

Q_SIGNALS:
    void changed();
    // The tree of one connection (its listings, expansion, loading marks, error, paths) changed.
    void treeChanged(const QString &connectionId);
    // The open tabs, the active tab or a tab's fields changed.
    void tabsChanged();

private:
    OpenFileTab *findTab(const QString &key);
    ConnectionTree &tree(const QString &connectionId);
    void emitTree(const QString &connectionId);
    void emitTabs();
    void removeTabsWhere(const std::function<bool(const OpenFileTab &)> &drop, const QString &activateIfLost);

    FileService &m_service;
    std::unique_ptr<SaveBackup> m_backup;
    FileBrowserState m_state;
    Clock m_clock;
    QString m_userId;
    QString m_heldFor;
    // Bumped by every sign-out: answers to requests of an earlier sign-in are dropped.
    quint64 m_generation = 0;
    std::function<void()> m_leaveReset;
};

} // namespace brivane::client
