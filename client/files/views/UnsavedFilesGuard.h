#pragma once

#include "views/FilePrompts.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace brivane::client {

class FileBrowserStore;
class LanguageStore;

// Asks before open file tabs with unsaved edits go away: closing tabs, the user's own sign-out, closing
// the window. Save saves them (and goes on only when every save succeeded), Discard goes on, Cancel stays.
class UnsavedFilesGuard : public QObject
{
    Q_OBJECT
public:
    UnsavedFilesGuard(FileBrowserStore &store, const LanguageStore &language, FilePrompts prompts,
                      QObject *parent = nullptr);

    // The view whose window's closing is guarded and over which the question is asked.
    void watchWindow(QWidget *window);
    // True when the tabs (all when empty) may go.
    bool confirmLeave(const QStringList &keys = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileBrowserStore &m_store;
    const LanguageStore &m_language;
    FilePrompts m_prompts;
    QPointer<QWidget> m_window;
    bool m_asking = false;
};

} // namespace brivane::client
