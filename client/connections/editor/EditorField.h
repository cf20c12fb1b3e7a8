#pragma once

#include <QWidget>

class QLabel;

namespace brivane::client {

class WorkbenchLook;

// One labelled input of the editor: the label with an optional badge ("Required", or the green saved
// text), the input, its error under it (with a red border on the input) and an optional help line. The
// label is also the input's accessible name.
class EditorField : public QWidget
{
    Q_OBJECT
public:
    // Saved: the green saved text; Value: a control's current value, in the accent colour.
    enum class Badge { None, Required, Saved, Value };

    EditorField(const WorkbenchLook &look, QWidget *input, QWidget *parent = nullptr);

    QWidget *input() const { return m_input; }
    void setLabel(const QString &text);
    QString label() const;
    void setBadge(Badge badge, const QString &text = {});
    // Nothing shown for an empty text.
    void setHelp(const QString &text);
    void setError(const QString &text);
    QString error() const;

private:
    void render();

    const WorkbenchLook &m_look;
    QWidget *m_input;
    QLabel *m_label;
    QLabel *m_badge;
    QLabel *m_error;
    QLabel *m_help;
    Badge m_badgeKind = Badge::None;
};

} // namespace brivane::client
