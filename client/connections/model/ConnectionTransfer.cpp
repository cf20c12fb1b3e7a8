/*
 * Writes the connection export file by hand and reads import files back into items. Export text is
 * assembled from quoted and member, so indentation and member order stay fixed while Qt's JSON
 * writer does the string escaping. Only name, endpoint, auth type, group and jump fields are
 * written. ImportDocument::parse accepts a bare array or an object's connections array, and
 * readItem turns each element into an ImportItem. createBody and credentialForm split an item into
 * what the create call sends and what the vault keeps.
 */
#include "model/ConnectionTransfer.h"

#include "model/ConnectionGroups.h"
#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brivane::client {
namespace {

QString quoted(const QString &text)
{
    // Escapes text as a JSON string by writing it as the only element of a compact array and
    // cutting off the brackets: say "hi" becomes ["say \"hi\""], then "say \"hi\"" with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// One object member per line: member(2, "version", "1", false) gives two spaces, "version": 1, a
// comma and a newline; the last member of an object gets no comma.
QString member(int indent, const QString &name, const QString &encodedValue, bool last)
{
    return QString(indent, QLatin1Char(' ')) + quoted(name) + QStringLiteral(": ") + encodedValue +
           (last ? QStringLiteral("\n") : QStringLiteral(",\n"));
}

QString exportedConnection(const ConnectionRecord &connection)
{
    // jumpEnabled ends the object unless a jump id follows it, so its trailing comma depends on
    // this.
    const bool hasJump = connection.jumpConnectionId.has_value();
    QString text = QStringLiteral("    {\n");
    text += member(6, QStringLiteral("connectionName"), quoted(connection.name), false);
    text += member(6, QStringLiteral("host"), quoted(connection.host), false);
    text += member(6, QStringLiteral("port"), QString::number(connection.port), false);
    text += member(6, QStringLiteral("username"), quoted(connection.username), false);
    text += member(6, QStringLiteral("authType"), QString::number(int(connection.authType)), false);
    text += member(6, QStringLiteral("group"), quoted(ConnectionGroups::normalize(connection.group)), false);
    text += member(6, QStringLiteral("jumpEnabled"),
                   connection.jumpEnabled ? QStringLiteral("true") : QStringLiteral("false"), !hasJump);
    if (hasJump)
        text += member(6, QStringLiteral("jumpConnectionId"), quoted(*connection.jumpConnectionId), true);
    // The closing brace has no newline; buildExportDocument joins the objects with ",\n" and
    // closes the array itself.
    return text + QStringLiteral("    }");
}

// Absent, null, 0 and "" take the default; other values must be numbers.
std::optional<int> numberOr(const QJsonValue &value, int fallback)
{
    if (!json::isTruthy(value))
        return fallback;
    // A truthy value that is not a whole number, such as "abc" or 2.5, yields nothing, which makes
    // the item invalid; "2222" yields 2222.
    return json::integerOf(value);
}

ImportItem readItem(const QJsonValue &value)
{
    // A non-object element reads as an empty object, giving an item with empty host and username
    // that isValid rejects.
    const QJsonObject object = value.toObject();
    ImportItem item;
    item.host = json::textOf(object.value(QStringLiteral("host"))).trimmed();
    item.username = json::textOf(object.value(QStringLiteral("username"))).trimmed();
    item.connectionName = json::textOf(object.value(QStringLiteral("connectionName"))).trimmed();
    if (item.connectionName.isEmpty())
        item.connectionName = json::textOf(object.value(QStringLiteral("name"))).trimmed();
    if (item.connectionName.isEmpty())
        item.connectionName = item.host;
    item.port = numberOr(object.value(QStringLiteral("port")), 22);
    item.authType = numberOr(object.value(QStringLiteral("authType")), int(AuthType::PASSWORD));
    // Password and key are kept as written, untrimmed, unlike the text fields above.
    item.password = json::textOf(object.value(QStringLiteral("password")));
    item.privateKey = json::textOf(object.value(QStringLiteral("privateKey")));
    item.jumpEnabled = json::isTruthy(object.value(QStringLiteral("jumpEnabled")));
    // An empty or missing jump id becomes nothing, so createBody leaves that member out.
    item.jumpConnectionId = presentText(json::textOf(object.value(QStringLiteral("jumpConnectionId"))));
    item.group = json::textOf(object.value(QStringLiteral("group")));
    if (item.group.isEmpty())
        item.group = ConnectionGroups::DEFAULT_GROUP;
    return item;
}

} // namespace

QString buildExportDocument(const QList<ConnectionRecord> &connections, const QDateTime &exportedAt)
{
    QString text = QStringLiteral("{\n");
    text += member(2, QStringLiteral("version"), QStringLiteral("1"), false);
    text += member(2, QStringLiteral("exportedAt"), quoted(exportedAt.toUTC().toString(Qt::ISODateWithMs)), false);
    // An empty list is written as [] on the connections line rather than as an opened, empty
    // block.
    if (connections.isEmpty()) {
        text += member(2, QStringLiteral("connections"), QStringLiteral("[]"), true);
    } else {
        QStringList items;
        for (const ConnectionRecord &connection : connections)
            items.append(exportedConnection(connection));
        text += member(2, QStringLiteral("connections"),
                       QStringLiteral("[\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n  ]"), true);
    }
    return text + QLatin1Char('}');
}

bool ImportItem::isValid() const
{
    // port and authType pass when they hold a value, whatever the number.
    return !host.isEmpty() && !username.isEmpty() && !connectionName.isEmpty() && port && authType;
}

QJsonObject ImportItem::createBody() const
{
    QJsonObject body;
    body.insert(QStringLiteral("connectionName"), connectionName);
    body.insert(QStringLiteral("host"), host);
    body.insert(QStringLiteral("port"), port.value_or(22));
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("authType"), authType.value_or(int(AuthType::PASSWORD)));
    body.insert(QStringLiteral("jumpEnabled"), jumpEnabled);
    if (jumpConnectionId)
        body.insert(QStringLiteral("jumpConnectionId"), *jumpConnectionId);
    return body;
}

CredentialForm ImportItem::credentialForm() const
{
    CredentialForm form;
    // The auth type falls back to password when the file's value was not a number, and remembering
    // is always on.
    form.authType = authType.value_or(int(AuthType::PASSWORD));
    form.password = password;
    form.privateKey = privateKey;
    form.rememberCredential = true;
    return form;
}

ImportDocument ImportDocument::parse(const QString &text)
{
    ImportDocument result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A lone number or text is valid JSON that QJsonDocument refuses at the top level.
        QJsonParseError wrapped;
        // Text 42 becomes [42], a one-element array, so the problem is the missing connections
        // array; 1,2 becomes [1,2] with two elements and stays InvalidJson, as does {, which still
        // fails.
        const QJsonDocument scalar = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &wrapped);
        const bool lone = wrapped.error == QJsonParseError::NoError && scalar.array().size() == 1;
        result.problem = lone ? ImportProblem::ConnectionsArrayMissing : ImportProblem::InvalidJson;
        return result;
    }
    QJsonArray array;
    if (document.isArray()) {
        array = document.array();
    } else if (document.isObject() && document.object().value(QStringLiteral("connections")).isArray()) {
        array = document.object().value(QStringLiteral("connections")).toArray();
    } else {
        result.problem = ImportProblem::ConnectionsArrayMissing;
        return result;
    }
    // Every element yields an item, valid or not, in file order.
    for (const QJsonValue &value : array)
        result.items.append(readItem(value));
    return result;
}

} // namespace brivane::client
