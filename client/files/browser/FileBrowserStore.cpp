/*
 * Holds the file browser's state for every connection and drives it through FileService: listings
 * fill each connection's tree, and open, read-more and save fill the tabs. Each coroutine marks
 * its tree or tab as loading, emits, awaits the service and then compares the generation that
 * clearForSignOut bumps, so answers arriving after a sign-out are dropped. After each wait, tabs
 * are looked up again by key because the list may have changed meanwhile. On an expired sign-in,
 * modified tabs are kept as held, and setSignedInUser later releases them for the same user or
 * drops them for another.
 */
#include "browser/FileBrowserStore.h"

#include "api/SignOutReset.h"
#include "service/FileLabels.h"
#include "service/FileService.h"
#include "service/SaveBackup.h"

#include <QDateTime>
#include <QPointer>

namespace brivane::client {

namespace {

// The service's own info text wins; the fixed text is used only when that is empty.
QString orText(const QString &info, const char *fallback)
{
    return info.isEmpty() ? QString::fromUtf8(fallback) : info;
}

// Fallback texts for a failed listing, read and save when the envelope carries no info.
const char *LIST_FAILED = "读取目录失败";
const char *READ_FAILED = "读取文件失败";
const char *SAVE_FAILED = "保存失败";

} // namespace

FileBrowserStore::FileBrowserStore(FileService &service, KeyValueStorage &storage, SignOutReset *reset,
                                   QObject *parent)
    : QObject(parent), m_service(service), m_backup(std::make_unique<SaveBackup>(storage)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The reset callback clears this store on sign-out. The QPointer keeps it from reading the
    // cause of a reset object that is gone, which counts as not expired. The function that add
    // returns is kept and called by the destructor.
    if (reset) {
        QPointer<SignOutReset> held(reset);
        m_leaveReset = reset->add(
            {{}, [this, held] { clearForSignOut(held && held->cause() == SignOutReset::Cause::EXPIRED); }});
    }
}

FileBrowserStore::~FileBrowserStore()
{
    if (m_leaveReset)
        m_leaveReset();
}

OpenFileTab *FileBrowserStore::findTab(const QString &key)
{
    for (OpenFileTab &tab : m_state.openTabs)
        if (tab.key == key)
            return &tab;
    return nullptr;
}

// operator[] inserts a default tree (root and home "/", no current path) for an unknown id, so
// every caller gets an entry for any id.
ConnectionTree &FileBrowserStore::tree(const QString &connectionId)
{
    return m_state.trees[connectionId];
}

void FileBrowserStore::emitTree(const QString &connectionId)
{
    Q_EMIT treeChanged(connectionId);
    Q_EMIT changed();
}

void FileBrowserStore::emitTabs()
{
    Q_EMIT tabsChanged();
    Q_EMIT changed();
}

// The listing is not awaited; an empty current path asks the service for the home directory.
void FileBrowserStore::switchConnection(const QString &connectionId)
{
    m_state.activeConnectionId = connectionId;
    ConnectionTree &entry = tree(connectionId);
    entry.error.reset();
    emitTree(connectionId);
    navigateToPath(connectionId, entry.currentPath);
}

QCoro::Task<> FileBrowserStore::navigateToPath(QString connectionId, QString path)
{
    {
        ConnectionTree &entry = tree(connectionId);
        // Only one root listing per connection runs at a time; a call made meanwhile returns at
        // once and is not queued.
        if (entry.loadingRoot)
            co_return;
        entry.loadingRoot = true;
        // An empty path, the home request, is tracked in loadingPaths under HOME_MARKER.
        entry.loadingPaths.insert(path.isEmpty() ? ConnectionTree::HOME_MARKER : path);
        entry.error.reset();
    }
    emitTree(connectionId);
    const quint64 generation = m_generation;
    const ApiEnvelope envelope = co_await m_service.list(connectionId, path);
    if (generation != m_generation)
        co_return;
    // The tree is looked up again because the reference taken before the wait may no longer be
    // valid once the hash has changed.
    ConnectionTree &entry = tree(connectionId);
    entry.loadingRoot = false;
    entry.loadingPaths.remove(path.isEmpty() ? ConnectionTree::HOME_MARKER : path);
    if (!envelope.ok()) {
        entry.error = orText(envelope.info, LIST_FAILED);
    } else {
        DirectoryListing listing = DirectoryListing::fromJson(envelope.data);
        // Stored under the path the service reports, which for a home request differs from the
        // empty path that was asked for.
        entry.children.insert(listing.currentPath, std::move(listing.items));
        entry.rootPath = listing.rootPath;
        entry.homePath = listing.homePath;
        entry.currentPath = listing.currentPath;
        // Only the first listing sets a selection; later navigation keeps the user's choice.
        if (!entry.selectedPath)
            entry.selectedPath = listing.currentPath;
        entry.expanded.insert(listing.currentPath);
        entry.autoRetries = 0;
    }
    emitTree(connectionId);
}

QCoro::Task<> FileBrowserStore::toggleDirectory(QString connectionId, QString path)
{
    {
        ConnectionTree &entry = tree(connectionId);
        // Clicks on a directory whose listing is still running are ignored.
        if (entry.loadingPaths.contains(path))
            co_return;
        // remove returns true when the path was expanded, so a second click collapses it.
        if (entry.expanded.remove(path)) {
            emitTree(connectionId);
            co_return;
        }
        entry.expanded.insert(path);
        // A directory already listed expands from its cached children without asking the service
        // again.
        if (entry.children.contains(path)) {
            emitTree(connectionId);
            co_return;
        }
        entry.loadingPaths.insert(path);
    }
    emitTree(connectionId);
    const quint64 generation = m_generation;
    const ApiEnvelope envelope = co_await m_service.list(connectionId, path);
    if (generation != m_generation)
        co_return;
    ConnectionTree &entry = tree(connectionId);
    entry.loadingPaths.remove(path);
    // On failure the path stays expanded with no children, and the error is set for the whole
    // tree.
    if (envelope.ok())
        entry.children.insert(path, DirectoryListing::fromJson(envelope.data).items);
    else
        entry.error = orText(envelope.info, LIST_FAILED);
    emitTree(connectionId);
}

QCoro::Task<> FileBrowserStore::refreshCurrentPath(QString connectionId)
{
    // An empty current path lists home here, unlike retryListing, which asks for "/".
    co_await navigateToPath(connectionId, tree(connectionId).currentPath);
}

QCoro::Task<> FileBrowserStore::refreshDirectory(QString connectionId, QString path)
{
    co_await navigateToPath(connectionId, path);
}

QCoro::Task<> FileBrowserStore::retryListing(QString connectionId, bool automatic)
{
    ConnectionTree &entry = tree(connectionId);
    // Automatic retries count up toward whatever limit the caller applies; a manual retry resets
    // the count.
    if (automatic)
        ++entry.autoRetries;
    else
        entry.autoRetries = 0;
    const QString path = entry.currentPath.isEmpty() ? QStringLiteral("/") : entry.currentPath;
    co_await navigateToPath(connectionId, path);
}

void FileBrowserStore::setSelectedPath(const QString &connectionId, const QString &path)
{
    tree(connectionId).selectedPath = path;
    emitTree(connectionId);
}

void FileBrowserStore::clearConnectionError(const QString &connectionId)
{
    tree(connectionId).error.reset();
    emitTree(connectionId);
}

QCoro::Task<> FileBrowserStore::openFile(QString connectionId, QString path, QString name)
{
    const QString key = fileTabKey(connectionId, path);
    // An open tab is only activated; its file is not read again.
    if (findTab(key)) {
        setActiveTab(key);
        co_return;
    }
    OpenFileTab tab;
    tab.key = key;
    tab.connectionId = connectionId;
    tab.path = path;
    tab.name = name;
    tab.loading = true;
    // The tab is added and made active before the read, so it shows as loading at once.
    m_state.openTabs.append(tab);
    m_state.activeTabKey = key;
    emitTabs();

    const quint64 generation = m_generation;
    const ApiEnvelope envelope = co_await m_service.read(connectionId, path);
    // The tab may have been closed during the read; its answer is then discarded.
    OpenFileTab *opened = findTab(key);
    if (generation != m_generation || !opened)
        co_return;
    opened->loading = false;
    if (!envelope.ok()) {
        opened->error = orText(envelope.info, READ_FAILED);
        opened->readFailed = true;
    } else {
        const FileContent content = FileContent::fromJson(envelope.data);
        opened->content = content.content;
        opened->binary = content.binary;
        opened->truncated = content.truncated;
        opened->notUtf8 = content.notUtf8;
        opened->size = content.size;
        // Host facts are kept only when the whole file was read and its modification time is
        // known; otherwise a later save sends no expectation.
        if (content.modifiedAt && !content.truncated)
            opened->remote = RemoteFileFacts {content.size, *content.modifiedAt};
        opened->modified = false;
        opened->error.reset();
        opened->readFailed = false;
    }
    emitTabs();
}

QCoro::Task<> FileBrowserStore::loadMoreContent(QString key)
{
    OpenFileTab *tab = findTab(key);
    // Only truncated text tabs with no request running can load more.
    if (!tab || !tab->truncated || tab->binary || tab->loading)
        co_return;
    tab->loading = true;
    emitTabs();
    const QString connectionId = tab->connectionId;
    const QString path = tab->path;
    // The offset is the loaded text's length in QString (UTF-16) units.
    const qint64 offset = tab->content.size();
    const quint64 generation = m_generation;
    const ApiEnvelope envelope = co_await m_service.readMore(connectionId, path, offset);
    tab = findTab(key);
    if (generation != m_generation || !tab)
        co_return;
    tab->loading = false;
    if (envelope.ok()) {
        const ContentChunk chunk = ContentChunk::fromJson(envelope.data);
        tab->content += chunk.content;
        tab->truncated = chunk.truncated;
        // Once any chunk was not UTF-8, the tab stays marked as such.
        tab->notUtf8 = tab->notUtf8 || chunk.notUtf8;
    }
    emitTabs();
}

void FileBrowserStore::updateFileContent(const QString &key, const QString &text)
{
    OpenFileTab *tab = findTab(key);
    // Edits to a tab that may not be edited, or that leave the text unchanged, do not mark it
    // modified.
    if (!tab || !tab->editable() || tab->content == text)
        return;
    tab->content = text;
    tab->modified = true;
    emitTabs();
}

QCoro::Task<bool> FileBrowserStore::saveFile(QString key, bool sudo, bool overwrite)
{
    OpenFileTab *tab = findTab(key);
    if (!tab || tab->loading || !tab->editable())
        co_return false;
    // A sudo save usually writes a system file: its text is not copied into the client's storage.
    if (!sudo && m_backup->write(tab->connectionId, tab->path, tab->name, tab->content, m_clock()))
        tab->backupAt = m_clock();
    tab->loading = true;
    emitTabs();
    const QString connectionId = tab->connectionId;
    const QString path = tab->path;
    // Snapshot of the text sent, because the user may keep typing during the save.
    const QString saved = tab->content;
    // overwrite sends no expected host facts with the save.
    const std::optional<RemoteFileFacts> expected = overwrite ? std::nullopt : tab->remote;
    const quint64 generation = m_generation;
    const ApiEnvelope envelope = co_await m_service.save(connectionId, path, saved, sudo, expected);
    tab = findTab(key);
    // Even when the answer is dropped, the caller still learns whether the service accepted the
    // save.
    if (generation != m_generation || !tab)
        co_return envelope.ok();
    tab->loading = false;
    if (envelope.ok()) {
        // The backup goes only after a successful save; after a failure it stays.
        m_backup->remove(connectionId, path);
        // Edits made during the save keep the tab modified: saved "a", now "ab", so modified stays
        // true.
        tab->modified = tab->content != saved;
        tab->error.reset();
        tab->changedOnHost = false;
        // The size becomes the UTF-8 byte count of the text that was saved.
        tab->size = saved.toUtf8().size();
        tab->remote = RemoteFileFacts::fromJson(envelope.data);
    } else {
        tab->error = orText(envelope.info, SAVE_FAILED);
        tab->changedOnHost = envelope.code == FileService::CHANGED_ON_HOST;
    }
    emitTabs();
    co_return envelope.ok();
}

void FileBrowserStore::setActiveTab(const QString &key)
{
    m_state.activeTabKey = key;
    // key.mid drops "connectionId:", leaving the path whose ancestor directories are expanded so
    // that the file shows in the tree.
    const QString connectionId = connectionOfTabKey(key);
    if (!connectionId.isEmpty() && key.contains(QLatin1Char(':'))) {
        ConnectionTree &entry = tree(connectionId);
        for (const QString &directory : ancestorDirectories(key.mid(connectionId.size() + 1)))
            entry.expanded.insert(directory);
        // Only treeChanged is emitted here; changed follows from emitTabs.
        Q_EMIT treeChanged(connectionId);
    }
    emitTabs();
}

void FileBrowserStore::removeTabsWhere(const std::function<bool(const OpenFileTab &)> &drop,
                                       const QString &activateIfLost)
{
    const qsizetype before = m_state.openTabs.size();
    m_state.openTabs.removeIf(drop);
    // When nothing matched, nothing is emitted and the active tab is untouched.
    if (m_state.openTabs.size() == before)
        return;
    // A lost active tab passes to activateIfLost when that tab remains, else to the last tab, else
    // to none.
    if (m_state.activeTabKey && !m_state.tab(*m_state.activeTabKey)) {
        if (!activateIfLost.isEmpty() && m_state.tab(activateIfLost))
            m_state.activeTabKey = activateIfLost;
        else if (!m_state.openTabs.isEmpty())
            m_state.activeTabKey = m_state.openTabs.last().key;
        else
            m_state.activeTabKey.reset();
    }
    emitTabs();
}

void FileBrowserStore::closeTab(const QString &key)
{
    removeTabsWhere([&key](const OpenFileTab &tab) { return tab.key == key; }, {});
}

void FileBrowserStore::closeTabsToLeft(const QString &key)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_state.openTabs.size(); ++i)
        if (m_state.openTabs[i].key == key)
            at = i;
    // at stays -1 when the key is not found, and 0 means nothing lies to its left; both cases
    // return.
    if (at <= 0)
        return;
    QStringList left;
    for (qsizetype i = 0; i < at; ++i)
        left.append(m_state.openTabs[i].key);
    removeTabsWhere([&left](const OpenFileTab &tab) { return left.contains(tab.key); }, key);
}

void FileBrowserStore::closeTabsToRight(const QString &key)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_state.openTabs.size(); ++i)
        if (m_state.openTabs[i].key == key)
            at = i;
    // Nothing to close when the key is missing or its tab is already the last.
    if (at < 0 || at == m_state.openTabs.size() - 1)
        return;
    QStringList right;
    for (qsizetype i = at + 1; i < m_state.openTabs.size(); ++i)
        right.append(m_state.openTabs[i].key);
    removeTabsWhere([&right](const OpenFileTab &tab) { return right.contains(tab.key); }, key);
}

void FileBrowserStore::closeOtherTabs(const QString &key)
{
    if (!findTab(key))
        return;
    removeTabsWhere([&key](const OpenFileTab &tab) { return tab.key != key; }, key);
    // The kept tab becomes active even if another tab was active before, and its change is
    // emitted.
    m_state.activeTabKey = key;
    emitTabs();
}

void FileBrowserStore::closeAllTabs()
{
    m_state.openTabs.clear();
    m_state.activeTabKey.reset();
    emitTabs();
}

QList<OpenFileTab> FileBrowserStore::unsavedTabs(const QStringList &keys) const
{
    QList<OpenFileTab> unsaved;
    for (const OpenFileTab &tab : m_state.openTabs)
        if (tab.modified && (keys.isEmpty() || keys.contains(tab.key)))
            unsaved.append(tab);
    return unsaved;
}

QCoro::Task<ApiEnvelope> FileBrowserStore::createEntry(QString connectionId, QString parent, QString name,
                                                       bool directory, bool sudo)
{
    // A bad name is refused locally with INVALID_NAME and the name as info; the service is not
    // called.
    if (entryNameProblem(name))
        co_return ApiEnvelope {INVALID_NAME, name};
    const QString target = childPath(parent, name);
    ApiEnvelope envelope;
    if (directory)
        envelope = co_await m_service.createDirectory(connectionId, target, sudo);
    else
        envelope = co_await m_service.createFile(connectionId, target, sudo);
    // The refresh is not awaited and goes through navigateToPath, so the parent also becomes the
    // current path; it is skipped while a root listing is running.
    if (envelope.ok())
        refreshDirectory(connectionId, parent);
    co_return envelope;
}

QCoro::Task<ApiEnvelope> FileBrowserStore::renameEntry(QString connectionId, QString path, QString newName,
                                                       bool sudo)
{
    if (entryNameProblem(newName))
        co_return ApiEnvelope {INVALID_NAME, newName};
    const QString directory = parentDirectory(path);
    const ApiEnvelope envelope =
        co_await m_service.rename(connectionId, path, childPath(directory, newName), sudo);
    if (envelope.ok())
        refreshDirectory(connectionId, directory);
    co_return envelope;
}

QCoro::Task<ApiEnvelope> FileBrowserStore::deleteEntry(QString connectionId, QString path, bool sudo)
{
    const ApiEnvelope envelope = co_await m_service.remove(connectionId, path, sudo);
    if (envelope.ok())
        refreshDirectory(connectionId, parentDirectory(path));
    co_return envelope;
}

QCoro::Task<QString> FileBrowserStore::fileText(QString connectionId, QString path)
{
    // An open tab's text, unsaved edits included, wins over reading the host; a failed read gives
    // an empty string.
    if (const OpenFileTab *tab = findTab(fileTabKey(connectionId, path)))
        co_return tab->content;
    const ApiEnvelope envelope = co_await m_service.read(connectionId, path);
    co_return envelope.ok() ? FileContent::fromJson(envelope.data).content : QString();
}

void FileBrowserStore::setSignedInUser(const QString &userId)
{
    // An empty user id changes nothing.
    if (userId.isEmpty())
        return;
    m_userId = userId;
    bool held = false;
    for (const OpenFileTab &tab : std::as_const(m_state.openTabs))
        held = held || tab.held;
    if (!held)
        return;
    // The same user gets the held tabs back as editable; any other user loses them. Either way the
    // held-for id is cleared.
    if (userId == m_heldFor) {
        for (OpenFileTab &tab : m_state.openTabs)
            tab.held = false;
        emitTabs();
    } else {
        removeTabsWhere([](const OpenFileTab &tab) { return tab.held; }, {});
    }
    m_heldFor.clear();
}

void FileBrowserStore::clearForSignOut(bool expired)
{
    // Bumped first, so every answer still on its way is dropped.
    ++m_generation;
    // The ids are taken before clearing so that each connection's views still get a treeChanged.
    const QStringList connections = m_state.trees.keys();
    m_state.trees.clear();
    m_state.activeConnectionId.reset();
    if (expired && !m_userId.isEmpty()) {
        m_heldFor = m_userId;
        // After an expired sign-in with a known user, only modified tabs stay. They are held, and
        // their loading flag is cleared because their pending answers will be dropped.
        m_state.openTabs.removeIf([](const OpenFileTab &tab) { return !tab.modified; });
        for (OpenFileTab &tab : m_state.openTabs) {
            tab.held = true;
            tab.loading = false;
        }
        if (m_state.activeTabKey && !m_state.tab(*m_state.activeTabKey))
            m_state.activeTabKey =
                m_state.openTabs.isEmpty() ? std::nullopt : std::optional(m_state.openTabs.last().key);
    } else {
        m_state.openTabs.clear();
        m_state.activeTabKey.reset();
    }
    // setSignedInUser sets the user again on the next sign-in.
    m_userId.clear();
    for (const QString &connectionId : connections)
        Q_EMIT treeChanged(connectionId);
    emitTabs();
}

} // namespace brivane::client
