#pragma once

#include "context/ChatContextStore.h"

#include <QList>
#include <QString>

namespace brivane::client {

class LanguageStore;

// What a tag builder gives to addInputTag.
struct ContextTagDraft
{
    QString label;
    QString fullContent;
    InputTagType type = InputTagType::Custom;

    bool operator==(const ContextTagDraft &) const = default;
};

// One entry of a folder's loaded listing, for the folder preview.
struct ContextFolderEntry
{
    QString name;
    bool directory = false;
};

// The tag builders of every workspace source. Texts come from the language store's message table.
namespace contextTags {

// A remote file, or the editor's current file (its tab's name and text).
ContextTagDraft remoteFile(const LanguageStore &language, const QString &name, const QString &path,
                           const QString &content);
// The preview is left out when the listing is not loaded or empty.
ContextTagDraft remoteFolder(const LanguageStore &language, const QString &name, const QString &path,
                             const QList<ContextFolderEntry> &listing);
// The file browser's current directory ("/" when unknown).
ContextTagDraft currentFolder(const LanguageStore &language, const QString &path,
                              const QList<ContextFolderEntry> &listing);
// From the chat panel's menu.
ContextTagDraft selectedEditorText(const LanguageStore &language, const QString &selection);
// From the file editor's own action: the selection with the file's path, or the whole file when the
// selection is empty or blank.
ContextTagDraft editorAction(const LanguageStore &language, const QString &fileName, const QString &path,
                             const QString &selection, const QString &wholeText);
// Selected terminal text: the label is its first 20 characters, with "..." when longer.
ContextTagDraft terminalSelection(const QString &selection);

} // namespace contextTags

} // namespace brivane::client
