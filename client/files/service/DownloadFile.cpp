/*
 * Writes a download into a hidden ".part" file beside the target and moves it onto the target only
 * in commit(). The destructor discards the partial file of any download that was not committed.
 */
#include "service/DownloadFile.h"

#include <QDir>
#include <QFileInfo>

namespace brivane::client {

DownloadFile::DownloadFile(QString target) : m_target(std::move(target)), m_partial(partialPath(m_target))
{
}

DownloadFile::~DownloadFile()
{
    if (!m_committed)
        discard();
}

QString DownloadFile::partialPath(const QString &target)
{
    const QFileInfo info(target);
    // "/home/u/report.pdf" gives "/home/u/.report.pdf.part".
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String(".part"));
}

bool DownloadFile::open()
{
    // Truncate drops any partial file that an earlier attempt left behind.
    if (m_partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    m_error = m_partial.errorString();
    return false;
}

bool DownloadFile::write(const QByteArray &bytes)
{
    // A short write counts as a failure and adds nothing to written().
    if (m_partial.write(bytes) == bytes.size()) {
        m_written += bytes.size();
        return true;
    }
    m_error = m_partial.errorString();
    return false;
}

bool DownloadFile::commit()
{
    if (!m_partial.flush()) {
        m_error = m_partial.errorString();
        discard();
        return false;
    }
    m_partial.close();
    // QFile::rename never replaces; the user has already agreed to lose the old file.
    if (QFile::exists(m_target) && !QFile::remove(m_target)) {
        m_error = QStringLiteral("Cannot replace %1").arg(m_target);
        discard();
        return false;
    }
    if (!m_partial.rename(m_target)) {
        m_error = m_partial.errorString();
        discard();
        return false;
    }
    m_committed = true;
    return true;
}

void DownloadFile::discard()
{
    m_partial.close();
    // The existence check lets discard() follow a failed rename or an earlier discard.
    if (QFile::exists(m_partial.fileName()))
        QFile::remove(m_partial.fileName());
}

} // namespace brivane::client
