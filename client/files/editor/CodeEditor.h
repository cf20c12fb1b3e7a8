#pragma once

#include <Qsci/qsciscintilla.h>

class QAction;

namespace brivane::client {

// The code editor: QScintilla with its context menu headed by the "add to ops context" action.
class CodeEditor : public QsciScintilla
{
    Q_OBJECT
public:
    explicit CodeEditor(QWidget *parent = nullptr);

    // Shown first in the context menu; the editor does not take it.
    void setLeadingAction(QAction *action) { m_leading = action; }
    QAction *leadingAction() const { return m_leading; }
    // The text of the whole document, as one string.
    QString wholeText() const { return text(); }
    // Sizes the line-number margin to the number of lines; again after the margin font changed.
    void fitLineNumbers();
    void refitLineNumbers()
    {
        m_lineNumberDigits = 0;
        fitLineNumbers();
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAction *m_leading = nullptr;
    int m_lineNumberDigits = 0;
};

} // namespace brivane::client
