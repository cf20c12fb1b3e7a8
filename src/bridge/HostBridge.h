#pragma once

#include "Result.h"
#include "bridge/PermissionSet.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>

#include <functional>

namespace brivane::host {

enum class ArgType { String, StringArray, Object, Boolean };

struct ArgSpec
{
    QString name;
    ArgType type;
    bool optional = false;
};

using HostHandler = std::function<Result<QJsonValue>(const QJsonObject &args)>;

struct HostCommand
{
    QString name;
    QList<ArgSpec> args;
    HostHandler run;
};

// The one way from the client to the host: named commands with a JSON argument object and a JSON
// result or an error text, plus events from the host to the client.
//
// Two kinds of names: the application's own commands ("vault_load_credential"), reachable whenever
// registered; and the operations of the host's services ("process.relaunch"), which the window's
// permission set must also allow. Names compare exactly; arguments are checked before anything runs.
class HostBridge : public QObject
{
    Q_OBJECT
public:
    explicit HostBridge(QObject *parent = nullptr);

    void registerCommand(HostCommand command);
    void registerOperation(HostCommand operation);
    void setPermissions(PermissionSet permissions);

    Result<QJsonValue> invoke(const QString &name, const QJsonObject &args = {}) const;

    void emitEvent(const QString &name, const QJsonValue &payload);

Q_SIGNALS:
    void hostEvent(const QString &name, const QJsonValue &payload);

private:
    QHash<QString, HostCommand> m_commands;
    QHash<QString, HostCommand> m_operations;
    PermissionSet m_permissions;
};

} // namespace brivane::host
