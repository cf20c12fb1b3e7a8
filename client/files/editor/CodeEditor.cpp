/*
 * Sets up a QScintilla editor for UTF-8 text with word wrap, a line-number margin, no folding and
 * Unix line endings, and keeps the number margin wide enough as lines are added or removed. Its
 * context menu is the standard one; when a leading action is set, that action and a separator go
 * ahead of the standard entries.
 */
#include "editor/CodeEditor.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace brivane::client {

CodeEditor::CodeEditor(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("codeEditor"));
    setUtf8(true);
    setWrapMode(QsciScintilla::WrapWord);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(1, 0);
    fitLineNumbers();
    // Refits on every change in line count; fitLineNumbers only resets the width when the digit
    // count differs from the last one it used.
    connect(this, &QsciScintilla::linesChanged, this, &CodeEditor::fitLineNumbers);
    setFolding(QsciScintilla::NoFoldStyle);
    setScrollWidthTracking(true);
    setScrollWidth(1);
    setCaretLineVisible(false);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setEolMode(QsciScintilla::EolUnix);
    setFrameShape(QFrame::NoFrame);
}

void CodeEditor::fitLineNumbers()
{
    // Room for the widest number in the file and one digit more, so that no number is cut on the left.
    const int digits = int(QString::number(std::max(1, lines())).size());
    // There are at least three digits, plus one more. For example, 1 to 999 lines give "0000" (4
    // digits), and 12345 lines give 5 digits, so "000000" (6).
    const QString widest(std::max(3, digits) + 1, QLatin1Char('0'));
    if (widest.size() != m_lineNumberDigits) {
        m_lineNumberDigits = int(widest.size());
        setMarginWidth(0, widest);
    }
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // popup returns at once and nothing else holds the menu, so the menu deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_leading) {
        QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        // With an empty menu, first is null, so insertAction and insertSeparator append instead of
        // inserting ahead of an entry.
        menu->insertAction(first, m_leading);
        menu->insertSeparator(first);
    }
    menu->popup(event->globalPos());
}

} // namespace brivane::client
