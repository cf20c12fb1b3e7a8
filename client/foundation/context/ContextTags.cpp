/*
 * Builds drafts of context tags, each a label, a content and a type, from remote files, remote
 * folders, editor text and terminal selections. Labels and contents come from LanguageStore
 * message templates filled with named values such as name, path, content, preview and items. The
 * helpers in the anonymous namespace assemble file and folder content. The public builders pick
 * the template and the tag type.
 */
#include "context/ContextTags.h"

#include "i18n/LanguageStore.h"

#include <QStringList>

namespace brivane::client::contextTags {

namespace {

const QString kName = QStringLiteral("name");
const QString kPath = QStringLiteral("path");
const QString kContent = QStringLiteral("content");

QString folderPreview(const LanguageStore &language, const QList<ContextFolderEntry> &listing)
{
    // An empty listing gives an empty preview, so the folder content carries only its path.
    if (listing.isEmpty())
        return {};
    QStringList lines;
    // One line per entry with a two-space indent. A directory "src" and a file "a.txt" give "
    // [DIR] src\n  [FILE] a.txt".
    for (const ContextFolderEntry &entry : listing)
        lines << (entry.directory ? QStringLiteral("  [DIR] ") : QStringLiteral("  [FILE] ")) + entry.name;
    return language.t(QStringLiteral("folderContentPreview"), {{QStringLiteral("items"), lines.join(QLatin1Char('\n'))}});
}

QString folderContent(const LanguageStore &language, const QString &path, const QList<ContextFolderEntry> &listing)
{
    return language.t(QStringLiteral("folderContextContent"),
                      {{kPath, path}, {QStringLiteral("preview"), folderPreview(language, listing)}});
}

QString fileContent(const LanguageStore &language, const QString &path, const QString &content)
{
    return language.t(QStringLiteral("fileContextContent"), {{kPath, path}, {kContent, content}});
}

} // namespace

ContextTagDraft remoteFile(const LanguageStore &language, const QString &name, const QString &path,
                           const QString &content)
{
    return {language.t(QStringLiteral("fileContextLabel"), {{kName, name}}), fileContent(language, path, content),
            InputTagType::File};
}

ContextTagDraft remoteFolder(const LanguageStore &language, const QString &name, const QString &path,
                             const QList<ContextFolderEntry> &listing)
{
    // Folders are tagged Custom.
    return {language.t(QStringLiteral("folderContextNameLabel"), {{kName, name}}),
            folderContent(language, path, listing), InputTagType::Custom};
}

ContextTagDraft currentFolder(const LanguageStore &language, const QString &path,
                              const QList<ContextFolderEntry> &listing)
{
    // An empty path is shown as "/" in both the label and the content.
    const QString shown = path.isEmpty() ? QStringLiteral("/") : path;
    return {language.t(QStringLiteral("folderContextLabel"), {{kPath, shown}}),
            folderContent(language, shown, listing), InputTagType::Custom};
}

ContextTagDraft selectedEditorText(const LanguageStore &language, const QString &selection)
{
    // The label is the plain "selectedText" message. The tag type is TerminalSelection, so its
    // name reads "terminal-selection".
    return {language.t(QStringLiteral("selectedText")),
            language.t(QStringLiteral("selectedTextContent"), {{kContent, selection}}),
            InputTagType::TerminalSelection};
}

ContextTagDraft editorAction(const LanguageStore &language, const QString &fileName, const QString &path,
                             const QString &selection, const QString &wholeText)
{
    // A selection that is empty or only whitespace counts as none, and the whole text is sent as a
    // file tag under the file name.
    if (selection.trimmed().isEmpty())
        return remoteFile(language, fileName, path, wholeText);
    // The content starts with the file label filled with the path rather than the file name, then
    // a newline, then the selection's content template. The tag type is Custom.
    return {language.t(QStringLiteral("selectedText")),
            language.t(QStringLiteral("fileContextLabel"), {{kName, path}}) + QLatin1Char('\n') +
                language.t(QStringLiteral("selectedTextContent"), {{kContent, selection}}),
            InputTagType::Custom};
}

ContextTagDraft terminalSelection(const QString &selection)
{
    constexpr int kLabelLength = 20;
    // A 25-character selection gets its first 20 characters plus "..." as a 23-character label. A
    // selection of 20 characters or fewer is its own label. The content is always the full
    // selection.
    const QString label =
        selection.size() > kLabelLength ? selection.left(kLabelLength) + QStringLiteral("...") : selection;
    return {label, selection, InputTagType::TerminalSelection};
}

} // namespace brivane::client::contextTags
