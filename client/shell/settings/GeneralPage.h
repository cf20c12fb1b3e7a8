/*
 * Declares the language page, which edits a PendingSettings it holds by reference.
 */
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace brivane::client {

struct PendingSettings;
class WorkbenchLook;

// The language choice; it edits the pending language.
class GeneralPage : public QWidget
{
    Q_OBJECT
public:
    // look and pending are kept as references and must outlive the page.
    GeneralPage(const WorkbenchLook &look, PendingSettings &pending, QWidget *parent = nullptr);

    void render();
    // Hands out the combo itself, so outside code can read or drive the selection.
    QComboBox *languageChoice() const { return m_choice; }

Q_SIGNALS:
    void edited();

private:
    const WorkbenchLook &m_look;
    PendingSettings &m_pending;
    QLabel *m_heading;
    QLabel *m_label;
    QComboBox *m_choice;
};

} // namespace brivane::client
