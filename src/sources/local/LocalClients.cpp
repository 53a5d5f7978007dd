#include "LocalClients.h"

#include "ClientFiles.h"
#include "LocalFileName.h"

#include <QDir>

FileReadResult ReadStateFile(const QString& path)
{
    // A location that is not absolute would be read against whatever folder the program was
    // started in, which is never the client the user meant.
    if (!QDir::isAbsolutePath(path))
        return {FileReadResult::Missing, {}, {}, {}};
    return ReadWholeFile(path, MaxStateFileBytes);
}

bool LocalFolderHoldsClient(const QString& directory)
{
    return QDir::isAbsolutePath(directory) &&
           (LocalFileName::Exists(directory + QLatin1String(UserInfoFileName)) ||
            LocalFileName::Exists(directory + QLatin1String(TaskStateFileName)));
}
