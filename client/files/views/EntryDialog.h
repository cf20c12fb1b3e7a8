#pragma once

#include "api/ApiEnvelope.h"
#include "views/FilePrompts.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brivane::client {

class WorkbenchLook;

// The modal name dialog (new file, new folder, rename) and the delete confirmation. It runs its operation
// itself: a blank or unusable name is refused before anything is sent, a refusal for want of rights offers
// one retry with sudo, any other failure is shown and the dialog stays open; success closes it.
class EntryDialog : public QDialog
{
    Q_OBJECT
public:
    // Runs the change with the typed name (ignored for delete) and the sudo flag.
    using Operation = std::function<QCoro::Task<ApiEnvelope>(QString name, bool sudo)>;

    enum class Kind { Name, Delete };

    EntryDialog(const WorkbenchLook &look, FilePrompts prompts, Kind kind, const QString &title,
                const QString &text, Operation operation, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool running() const { return m_running; }

    // Runs the operation; ignored while one runs.
    QCoro::Task<> confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setRunning(bool running);

    const WorkbenchLook &m_look;
    FilePrompts m_prompts;
    Kind m_kind;
    Operation m_operation;
    QLineEdit *m_name = nullptr;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    bool m_running = false;
};

} // namespace brivane::client
