#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>

class NetworkShares;

// One entry of a directory listing.
struct DirectoryEntry
{
    QString name;
    // A symbolic link is never a directory, so a walk never follows one.
    bool isDirectory = false;
};

// An open listing of one directory, read one entry at a time: "." and ".." and hidden entries
// included, in the order the file system gives them. Holds one open handle and nothing per
// entry, so a walk can keep one per level of depth.
class DirectoryListing
{
public:
    virtual ~DirectoryListing() = default;
    // The next entry; false at the end of the listing, or when reading it failed.
    virtual bool Next(DirectoryEntry* entry) = 0;
    // The directory's identity (device and file number), where the listing knows it: one
    // directory reached twice, through links its server resolves, has one identity.
    virtual std::optional<std::pair<quint64, quint64>> Identity() const { return std::nullopt; }
    // Reads the entries not handed out yet into memory and lets go of the open handle, where the
    // listing holds one: a very deep walk keeps only so many handles open. Next goes on as before.
    virtual void Park() {}
    // Opens the directory named by the entry last handed out, relative to this listing's open
    // handle: the system then looks up one name, not the whole path again. Null where the listing
    // cannot (see OpensEntries), or where that directory cannot be read.
    virtual std::unique_ptr<DirectoryListing> OpenLastEntry() { return nullptr; }
    // Whether OpenLastEntry can be used now; where not, the directory is opened by its path.
    virtual bool OpensEntries() const { return false; }

    // Opens a local directory (an absolute path, of any length, its names as LocalFileName
    // holds them); null when it cannot be read.
    static std::unique_ptr<DirectoryListing> OpenLocal(const QString& path);
    // Opens a directory of a network share (an smb:// URL); null when it cannot be listed, and
    // then failure, if given, says why (a NetworkListing::Status). Blocks until the share
    // answers, like every call of the network layer.
    static std::unique_ptr<DirectoryListing> OpenNetwork(NetworkShares& shares, const QString& url,
                                                         int* failure = nullptr);
};
