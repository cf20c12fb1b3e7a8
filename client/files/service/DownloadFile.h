#pragma once

#include <QFile>
#include <QString>

namespace brivane::client {

// A download on its way to `target`: the bytes go to a hidden file beside it, and only a complete
// download is renamed over the target. Until then the target (if any) is left as it was; a download
// that is not committed leaves nothing behind.
class DownloadFile
{
public:
    explicit DownloadFile(QString target);
    ~DownloadFile();

    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // ".{name}.part" in the target's folder.
    static QString partialPath(const QString &target);

    bool open();
    bool write(const QByteArray &bytes);
    // Renames the partial file over the target; false (and the partial file removed) when that fails.
    bool commit();
    void discard();

    QString errorString() const { return m_error; }
    qint64 written() const { return m_written; }

private:
    QString m_target;
    QFile m_partial;
    QString m_error;
    qint64 m_written = 0;
    bool m_committed = false;
};

} // namespace brivane::client
