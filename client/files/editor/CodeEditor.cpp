#include "editor/CodeEditor.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace brivane::client {

CodeEditor::CodeEditor(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("codeEditor"));
    setUtf8(true);
    setWrapMode(QsciScintilla::WrapWord);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("000000"));
    setMarginWidth(1, 0);
    setFolding(QsciScintilla::NoFoldStyle);
    setScrollWidthTracking(true);
    setScrollWidth(1);
    setCaretLineVisible(false);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setEolMode(QsciScintilla::EolUnix);
    setFrameShape(QFrame::NoFrame);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_leading) {
        QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        menu->insertAction(first, m_leading);
        menu->insertSeparator(first);
    }
    menu->popup(event->globalPos());
}

} // namespace brivane::client
