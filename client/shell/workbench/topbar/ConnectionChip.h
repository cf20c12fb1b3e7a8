#pragma once

#include <QWidget>

namespace brivane::client {

class WorkbenchLook;

// The current connection in the top bar: a status dot and the connection's display name.
class ConnectionChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MAX_NAME_WIDTH = 180;

    explicit ConnectionChip(const WorkbenchLook &look, QWidget *parent = nullptr);

    void setConnection(const QString &name, bool connected);
    QString name() const { return m_name; }
    bool connected() const { return m_connected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkbenchLook &m_look;
    QString m_name;
    bool m_connected = false;
};

} // namespace brivane::client
