#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringDecoder>

namespace brivane::client {

// Reads newline-delimited JSON as its bytes arrive: a chunk may end inside a character or a line. Only
// lines ended by a line feed count; blank lines and lines that are not a JSON object are skipped.
class NdjsonLines
{
public:
    struct Result
    {
        QList<QJsonObject> objects;
        int completeLines = 0; // every ended line, skipped ones included
    };

    Result feed(const QByteArray &chunk);

private:
    QStringDecoder m_decoder {QStringDecoder::Utf8};
    QString m_buffer;
};

} // namespace brivane::client
