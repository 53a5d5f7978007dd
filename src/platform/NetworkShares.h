#pragma once

#include "TextFileReader.h"

#include <QString>

#include <memory>
#include <vector>

// One entry of a network directory.
struct NetworkEntry
{
    QString name;
    bool isDirectory = false;
};

struct NetworkListing
{
    bool ok = false;
    std::vector<NetworkEntry> entries; // "." and ".." included, as a listing gives them
    QString error;                     // what went wrong, when not ok
};

// Files and directories on network shares, named by smb:// URLs. Every call blocks until the
// network answers or gives up (a host that does not answer takes seconds), so none may be made
// on the main thread. Safe to call from several threads at once; the calls are served one at a
// time. Tests put a scripted one in its place.
class NetworkShares
{
public:
    virtual ~NetworkShares() = default;

    // The whole file, at most maxBytes (status TooLarge past that), as ReadWholeFile does.
    virtual FileReadResult ReadFile(const QString& url, qint64 maxBytes) = 0;
    // Names and kinds of a directory's entries, hidden ones included; a link is never a
    // directory.
    virtual NetworkListing ListDirectory(const QString& url) = 0;
    // Whether a regular file exists there (and can be seen by us).
    virtual bool FileExists(const QString& url) = 0;

    // The SMB client of this platform; one per program is enough.
    static std::shared_ptr<NetworkShares> CreateSmb();
};
