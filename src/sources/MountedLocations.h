#pragma once

#include "MountTable.h"

#include <QHash>
#include <QString>

// What the mounted file systems say about client locations: the computer that holds a client's
// files, and the file system its reads wait on. Both change only with the mounts, while a
// sampling pass and the client table ask them of every client again and again; so each
// location's is worked out once per mount table.
class MountedLocations
{
public:
    // Takes the mounts as they are now and tells whether they differ from the last ones; when
    // they do, everything worked out under those is forgotten. `inUse` is how many locations
    // are in use now: the facts of removed clients are let go once there are many more of them.
    bool Update(MountTable mounts, qsizetype inUse);
    // The computer that holds a location's files, empty for this computer.
    QString ComputerOf(const QString& location) const;
    // The network file system a location reads from (a server, or a network mount point that
    // may hang), or an empty text for a local disk.
    QString FileSystemOf(const QString& location) const;

private:
    struct Facts
    {
        QString computer;
        QString fileSystem;
    };
    const Facts& FactsOf(const QString& location) const;

    MountTable m_mounts;
    mutable QHash<QString, Facts> m_facts;
};
