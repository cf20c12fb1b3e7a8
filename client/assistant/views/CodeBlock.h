#pragma once

#include "views/TextCopy.h"

#include <QFrame>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace brivane::client {

class WorkbenchLook;

// A framed block of code: a header with the language label, the "EXEC" tag and a copy button, and the code
// below it as plain monospace text that scrolls sideways instead of wrapping.
class CodeBlock : public QFrame
{
    Q_OBJECT
public:
    CodeBlock(const WorkbenchLook &look, const QString &code, const QString &language,
              ClipboardWriter clipboard, QWidget *parent = nullptr);

    const QString &code() const { return m_code; }
    QPushButton *copyButton() const { return m_copy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderCopyLabel();
    void fitCodeHeight();

    const WorkbenchLook &m_look;
    QString m_code;
    QString m_language;
    ClipboardWriter m_clipboard;
    CopyFeedback m_feedback;
    QLabel *m_label = nullptr;
    QPushButton *m_copy = nullptr;
    QPlainTextEdit *m_text = nullptr;
    int m_widestLine = -1;
    QFont m_widestFont;
};

} // namespace brivane::client
