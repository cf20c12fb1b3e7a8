/*
 * Guards unsaved file tabs. confirmLeave asks through the injected unsaved prompt, then saves or
 * discards. An application-wide event filter runs the same check for every tab when the watched
 * view's window gets a close event. m_asking keeps a second question from opening while one is on
 * screen.
 */
#include "views/UnsavedFilesGuard.h"

#include "browser/FileBrowserStore.h"
#include "i18n/LanguageStore.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace brivane::client {

UnsavedFilesGuard::UnsavedFilesGuard(FileBrowserStore &store, const LanguageStore &language,
                                     FilePrompts prompts, QObject *parent)
    : QObject(parent), m_store(store), m_language(language), m_prompts(std::move(prompts))
{
}

void UnsavedFilesGuard::watchWindow(QWidget *window)
{
    // The view may be put into its window later: the closing is recognised by the view's window of the
    // moment.
    if (!m_window && window && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Only the first non-null window installs the filter; later calls just replace the watched
    // view.
    m_window = window;
}

bool UnsavedFilesGuard::confirmLeave(const QStringList &keys)
{
    const QList<OpenFileTab> unsaved = m_store.unsavedTabs(keys);
    // With nothing unsaved the result is true; a call made while the question is already open gets
    // false.
    if (unsaved.isEmpty() || m_asking)
        return !m_asking;
    QStringList names;
    for (const OpenFileTab &tab : unsaved)
        names.append(tab.name);
    m_asking = true;
    const FilePrompts::Unsaved choice =
        m_prompts.unsaved(m_window,
                          m_language.t(QStringLiteral("fileUnsavedChangesPrompt"),
                                       {{QStringLiteral("name"), names.join(QStringLiteral(", "))}}));
    bool leave = choice == FilePrompts::Unsaved::Discard;
    if (choice == FilePrompts::Unsaved::Save) {
        leave = true;
        // Each save is awaited in turn; the first tab that isn't editable, or the first failed
        // save, stops the loop and keeps the user here.
        for (const OpenFileTab &tab : unsaved) {
            // A tab that cannot be saved back whole keeps the user here.
            if (!tab.editable() || !QCoro::waitFor(m_store.saveFile(tab.key))) {
                leave = false;
                break;
            }
        }
    }
    m_asking = false;
    return leave;
}

bool UnsavedFilesGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring and consuming the close event keeps the window open.
    if (event->type() == QEvent::Close && m_window && watched == m_window->window() && !confirmLeave()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace brivane::client
