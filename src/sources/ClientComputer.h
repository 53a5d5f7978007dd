#pragma once

#include <QString>

class MountTable;

// The computer that holds a client's files: the server of an smb:// location, the host a
// mounted network file system comes from, or empty for this computer.
QString ComputerOfLocation(const QString& location, const MountTable& mounts);

// The host named in a network file system's source: "//host/share" (cifs), "host:/export"
// (nfs), "user@host:path" (sshfs), "[address]:/export"; empty when it names none.
QString HostOfMountSource(const QString& source);
