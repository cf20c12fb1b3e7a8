#include "services/InstanceSocketPath.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brivane::host {
namespace {

Result<void> ensurePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(
            QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return fail(QStringLiteral("cannot inspect %1: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(QStringLiteral("%1 is not a folder of this user").arg(folder));
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot make %1 private: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

} // namespace

Result<QString> instanceSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = QDir::isAbsolutePath(runtime)
        ? runtime + QStringLiteral("/brivane")
        : QDir::tempPath() + QStringLiteral("/brivane-%1").arg(::getuid());
    auto made = ensurePrivateFolder(folder);
    if (!made)
        return std::move(made).takeError();
    return folder + QStringLiteral("/instance");
}

} // namespace brivane::host
