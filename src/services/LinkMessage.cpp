#include "services/LinkMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace brivane::host {

Result<QByteArray> encodeLinkMessage(const QStringList &links)
{
    const QByteArray body =
        QJsonDocument(QJsonObject {{QStringLiteral("links"), QJsonArray::fromStringList(links)}})
            .toJson(QJsonDocument::Compact);
    if (body.size() > MAX_LINK_MESSAGE_BYTES)
        return fail(QStringLiteral("the links are too long to hand over (%1 bytes)").arg(body.size()));
    QByteArray frame(LINK_MESSAGE_HEADER_BYTES, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

std::optional<Result<QStringList>> takeLinkMessage(QByteArray &buffer)
{
    if (buffer.size() < LINK_MESSAGE_HEADER_BYTES)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length == 0 || length > MAX_LINK_MESSAGE_BYTES)
        return Result<QStringList>(fail(QStringLiteral("link message of %1 bytes refused").arg(length)));
    if (buffer.size() < LINK_MESSAGE_HEADER_BYTES + qsizetype(length))
        return std::nullopt;

    const QByteArray body = buffer.mid(LINK_MESSAGE_HEADER_BYTES, length);
    buffer.remove(0, LINK_MESSAGE_HEADER_BYTES + length);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonValue links = document.object().value(QStringLiteral("links"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !links.isArray())
        return Result<QStringList>(fail(QStringLiteral("malformed link message")));
    QStringList texts;
    for (const QJsonValue &link : links.toArray()) {
        if (!link.isString())
            return Result<QStringList>(fail(QStringLiteral("malformed link message")));
        texts.append(link.toString());
    }
    return Result<QStringList>(std::move(texts));
}

} // namespace brivane::host
