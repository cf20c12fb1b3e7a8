/*
 * Dispatches named calls from the client to registered handlers and relays host events back as the
 * hostEvent signal. invoke() looks a name up first among commands, then among operations, which
 * must also pass the PermissionSet check. The target's ArgSpec list is then checked against the
 * argument object before its handler runs.
 */
#include "bridge/HostBridge.h"

#include <QJsonArray>

namespace brivane::host {
namespace {

bool hasType(const QJsonValue &value, ArgType type)
{
    switch (type) {
    case ArgType::String:
        return value.isString();
    case ArgType::Object:
        return value.isObject();
    case ArgType::Boolean:
        return value.isBool();
    case ArgType::StringArray:
        if (!value.isArray())
            return false;
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                return false;
        }
        return true;
    }
    return false;
}

QString typeName(ArgType type)
{
    switch (type) {
    case ArgType::String:
        return QStringLiteral("a string");
    case ArgType::Object:
        return QStringLiteral("an object");
    case ArgType::Boolean:
        return QStringLiteral("a boolean");
    case ArgType::StringArray:
        return QStringLiteral("an array of strings");
    }
    return {};
}

Result<void> checkArguments(const HostCommand &command, const QJsonObject &args)
{
    for (const ArgSpec &spec : command.args) {
        const auto it = args.constFind(spec.name);
        // An optional key may be absent, undefined or null; a required key that is null is not
        // treated as missing here and fails the type check instead. Keys the spec does not name
        // are ignored.
        if (it == args.constEnd() || it->isUndefined() || (it->isNull() && spec.optional)) {
            if (spec.optional)
                continue;
            return fail(QStringLiteral("invalid args `%1` for command `%2`: missing required key %1")
                            .arg(spec.name, command.name));
        }
        if (!hasType(*it, spec.type))
            return fail(QStringLiteral("invalid args `%1` for command `%2`: expected %3")
                            .arg(spec.name, command.name, typeName(spec.type)));
    }
    return {};
}

} // namespace

HostBridge::HostBridge(QObject *parent) : QObject(parent) {}

void HostBridge::registerCommand(HostCommand command)
{
    // Inserting a name that is already registered replaces the earlier command.
    m_commands.insert(command.name, std::move(command));
}

void HostBridge::registerOperation(HostCommand operation)
{
    m_operations.insert(operation.name, std::move(operation));
}

void HostBridge::setPermissions(PermissionSet permissions)
{
    m_permissions = std::move(permissions);
}

Result<QJsonValue> HostBridge::invoke(const QString &name, const QJsonObject &args) const
{
    const HostCommand *target = nullptr;
    // A command shadows an operation of the same name and skips the permission check.
    if (const auto command = m_commands.constFind(name); command != m_commands.cend()) {
        target = &*command;
    } else if (const auto operation = m_operations.constFind(name); operation != m_operations.cend()) {
        auto permitted = m_permissions.check(name, args);
        if (!permitted)
            return std::move(permitted).takeError();
        target = &*operation;
    } else if (m_permissions.allows(name)) {
        return fail(QStringLiteral("operation %1 is not available in this build").arg(name));
    } else {
        return fail(QStringLiteral("command %1 not found").arg(name));
    }
    // Arguments are checked only after permission, so a refused operation reports the refusal
    // rather than a bad argument.
    auto valid = checkArguments(*target, args);
    if (!valid)
        return std::move(valid).takeError();
    return target->run(args);
}

void HostBridge::emitEvent(const QString &name, const QJsonValue &payload)
{
    Q_EMIT hostEvent(name, payload);
}

} // namespace brivane::host
