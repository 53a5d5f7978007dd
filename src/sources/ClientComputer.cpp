/*
 * Names the computer behind a location: from the location itself for a BOINC or network path,
 * otherwise from the source of the mount it lies on.
 */
#include "ClientComputer.h"

#include "BoincComputers.h"
#include "MountTable.h"
#include "PathExpansion.h"

QString HostOfMountSource(const QString& source)
{
    if (source.startsWith(u"//")) {
        const qsizetype end = source.indexOf(u'/', 2);
        // A length of -1 takes the rest, so "//nas" and "//nas/media" both give "nas".
        return source.mid(2, end < 0 ? -1 : end - 2);
    }
    // Without an '@' indexOf gives -1, and mid(0) keeps the whole source.
    QString rest = source.mid(source.indexOf(u'@') + 1);
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        return close < 0 ? QString() : rest.mid(1, close - 1);
    }
    const qsizetype colon = rest.indexOf(u':');
    return colon <= 0 ? QString() : rest.left(colon);
}

QString ComputerOfLocation(const QString& location, const MountTable& mounts)
{
    // Clients on one address are computers of their own, told apart by port.
    if (const std::optional<BoincSlot> computer = BoincSlot::ComputerOf(location))
        return computer->port == BoincSlot::DefaultPort ? computer->host : computer->Authority();
    if (IsNetworkPath(location)) {
        QString server = ServerOfNetworkPath(location);
        server = server.mid(server.lastIndexOf(u'@') + 1);
        // A port tells servers apart, not computers.
        const qsizetype colon = server.lastIndexOf(u':');
        // "nas:445" becomes "nas"; a bracketed address without a port ends in ']' and keeps its
        // colons.
        return colon > 0 && !server.endsWith(u']') ? server.left(colon) : server;
    }
    const MountEntry* mount = mounts.EntryOf(location);
    if (!mount || !MountTable::IsNetwork(mount->fsType))
        return QString();
    return HostOfMountSource(mount->source);
}
