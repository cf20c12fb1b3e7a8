#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace brivane::client {

struct PendingSettings;
class SizeSliderRow;
class WorkbenchLook;

// The terminal font family and the terminal and editor font sizes, all pending.
class TerminalPage : public QWidget
{
    Q_OBJECT
public:
    // `monospaceFamilies`: the fixed-pitch families installed on this machine.
    TerminalPage(const WorkbenchLook &look, PendingSettings &pending, QStringList monospaceFamilies,
                 QWidget *parent = nullptr);

    void render();

    QComboBox *fontChoice() const { return m_font; }
    SizeSliderRow *terminalFontSize() const { return m_terminalSize; }
    SizeSliderRow *editorFontSize() const { return m_editorSize; }

Q_SIGNALS:
    void edited();

private:
    void fillFamilies();

    const WorkbenchLook &m_look;
    PendingSettings &m_pending;
    QStringList m_installed;
    QLabel *m_heading;
    QLabel *m_fontLabel;
    QComboBox *m_font;
    SizeSliderRow *m_terminalSize;
    SizeSliderRow *m_editorSize;
};

} // namespace brivane::client
