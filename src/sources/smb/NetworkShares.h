#pragma once

#include "NetworkLogin.h"
#include "TextFileReader.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a network listing says an entry is. The first six are levels of the browse tree; the
// rest are what a share holds.
enum class NetworkEntryKind
{
    Workgroup,
    Server,
    DiskShare,
    PrinterShare,
    CommsShare,
    IpcShare,
    Directory,
    File,
    Link,
    Other
};

// One entry of a network listing.
struct NetworkEntry
{
    QString name;
    NetworkEntryKind kind = NetworkEntryKind::Other;
    bool isDirectory() const { return kind == NetworkEntryKind::Directory; }
};

struct NetworkListing
{
    enum Status
    {
        Ok,
        Refused,    // the share wants a login we do not have, or the user gave up
        Failed,     // no such host or path, or the server refused the connection
        Unreachable // the server did not answer in time, or its connection broke down
    };
    Status status = Failed;
    std::vector<NetworkEntry> entries; // "." and ".." included, as a listing gives them
    QString error;                     // what went wrong, when not Ok
    // The directory's identity on its server (a directory reached twice through links the
    // server resolves has one identity); inode 0 when the server gives none.
    quint64 device = 0;
    quint64 inode = 0;
    bool ok() const { return status == Ok; }
};

// Asked on the requesting thread when a share refuses us: the server (with its port, if the URL
// names one), the share and which attempt this is (1 to 3; attempt 2 and 3 follow a login the
// share refused). No answer gives up on the share until ForgetRefusal(). Only that thread waits
// for the answer: every other request goes on meanwhile.
using LoginPrompt = std::function<std::optional<NetworkLogin>(const QString& server,
                                                              const QString& share, int attempt)>;

// Files and directories on network shares, named by smb:// URLs. Every call blocks until the
// network answers or gives up (a host that does not answer takes seconds), so none may be made
// on the main thread. Safe to call from several threads at once: each server (host and port) is
// served apart, so a server that does not answer delays only its own requests. A login is used
// only for the server, port and share it was given for. Tests put a scripted one in its place.
class NetworkShares
{
public:
    // How many times a share is asked for a login before it is given up.
    static constexpr int MaxLoginAttempts = 3;

    virtual ~NetworkShares() = default;

    // The whole file, at most maxBytes (status TooLarge past that), as ReadWholeFile does.
    virtual FileReadResult ReadFile(const QString& url, qint64 maxBytes) = 0;
    // Names and kinds of a directory's entries, hidden ones included; a link is never a
    // directory. On a server's URL, its shares.
    virtual NetworkListing ListDirectory(const QString& url) = 0;
    // The browse levels: on "smb://" the workgroups that answer, on "smb://WORKGROUP" its
    // servers. These speak the old protocol that the browse service needs.
    virtual NetworkListing ListBrowse(const QString& url) = 0;
    // Whether a regular file exists there (and can be seen by us).
    virtual bool FileExists(const QString& url) = 0;

    // Who is asked for a login when a share refuses guest access; none: shares that refuse it
    // stay refused.
    virtual void SetLoginPrompt(LoginPrompt prompt) = 0;
    // The share url is on may be asked for a login again, after the user gave up on it.
    virtual void ForgetRefusal(const QString& url) = 0;
    // Processes serving requests now, busy or idle.
    virtual int Workers() = 0;

    // The name a user sees for this network layer in its error messages.
    static QString ProviderName();
    // The SMB client of this platform; one per program is enough. workerProgram: the worker
    // executable; empty for the one installed with the program.
    static std::shared_ptr<NetworkShares> CreateSmb(const QString& workerProgram = QString());
};
