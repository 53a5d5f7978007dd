#include "PathExpansion.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {
const QLatin1String NetworkPrefix("smb://");
const QLatin1String BoincPrefix("boinc://");
} // namespace

bool IsBoincPath(const QString& location)
{
    return location.startsWith(BoincPrefix, Qt::CaseInsensitive);
}

bool IsNetworkPath(const QString& path)
{
    return path.startsWith(NetworkPrefix, Qt::CaseInsensitive);
}

QString ServerOfNetworkPath(const QString& path)
{
    const QString rest = path.mid(NetworkPrefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? rest : rest.left(slash);
}

QString NetworkPathName(const QString& name)
{
    // A "/" is escaped too, so a name cannot add a path level; "ü" becomes %C3%BC.
    return QString::fromLatin1(name.toUtf8().toPercentEncoding());
}

QString DisplayPath(const QString& location)
{
    if (!IsNetworkPath(location))
        return location;
    return location.left(NetworkPrefix.size()) + QString::fromUtf8(QByteArray::fromPercentEncoding(
                                                     location.mid(NetworkPrefix.size()).toUtf8()));
}

QString DirectoryKey(const QString& location)
{
    if (IsBoincPath(location)) {
        const qsizetype hostEnd = location.indexOf(u'/', BoincPrefix.size());
        return hostEnd < 0 ? location.toCaseFolded()
                           : location.left(hostEnd).toCaseFolded() + location.mid(hostEnd);
    }
    if (!IsNetworkPath(location))
        return location;
    const QString readable = DisplayPath(location);
    const qsizetype hostEnd = readable.indexOf(u'/', NetworkPrefix.size());
    return hostEnd < 0 ? readable.toCaseFolded()
                       : readable.left(hostEnd).toCaseFolded() + readable.mid(hostEnd);
}

QString ExpandPath(const QString& path)
{
    if (path.isEmpty() || IsNetworkPath(path) || IsBoincPath(path))
        return path;
    // An absolute path needs no look at the current folder (a system call each time).
    QString full =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // cleanPath drops a trailing slash except on the root, where a second one would give "//".
    if (path.endsWith(u'/') && !full.endsWith(u'/'))
        full += u'/';
    return full;
}

QString DirectoryPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}
