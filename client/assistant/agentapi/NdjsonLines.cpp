#include "agentapi/NdjsonLines.h"

#include <QJsonDocument>

namespace brivane::client {

NdjsonLines::Result NdjsonLines::feed(const QByteArray &chunk)
{
    // The held piece has no line feed: only the new text needs a look, so a long line costs no rescans.
    const qsizetype held = m_buffer.size();
    m_buffer += m_decoder.decode(chunk);
    Result result;
    qsizetype start = 0;
    for (qsizetype end = m_buffer.indexOf(QLatin1Char('\n'), held); end >= 0;
         end = m_buffer.indexOf(QLatin1Char('\n'), start)) {
        ++result.completeLines;
        const QString line = m_buffer.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (document.isObject())
            result.objects.append(document.object());
    }
    m_buffer.remove(0, start);
    return result;
}

} // namespace brivane::client
