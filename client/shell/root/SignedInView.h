#pragma once

#include <QWidget>

class QLabel;

namespace brivane::client {

class ClientServices;

// The signed-in user and the way out, until the workbench takes this place.
class SignedInView : public QWidget
{
    Q_OBJECT
public:
    explicit SignedInView(ClientServices &services, QWidget *parent = nullptr);

private:
    void refresh();

    ClientServices &m_services;
    QLabel *m_greeting;
};

} // namespace brivane::client
