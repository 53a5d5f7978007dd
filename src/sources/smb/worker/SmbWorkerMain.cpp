// vantorel-smb-worker: serves the program's requests for one SMB server (host and port) with
// one login. The SMB client library is not safe in several threads at once, and its cache of
// connections is keyed by server name without the port, so each server gets a process of its
// own: a server that hangs holds up only its worker, and a connection or a login made for one
// server and port is never used for another. Started by the program with its socket as
// descriptor 3; ends when that socket closes.
#include "SmbWorkerProtocol.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace SmbWorkerProtocol;

namespace {
struct Setup
{
    ServerAddress server;
    bool browse = false; // the browse levels of the network: any host, no login
    std::uint32_t timeoutMs = 5000;
    std::string user;
    std::string password;
    std::string workgroup;
};

void CopyOut(const std::string& text, char* buffer, int length)
{
    if (length <= 0)
        return;
    const std::size_t n = std::min(static_cast<std::size_t>(length - 1), text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The library asks for a login whenever it connects. The worker offers only the one the program
// gave it for this server; with none, the guest user with an empty password, which servers map
// to guest access. A refusal goes back to the program, which asks the user.
void Authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupLength,
                  char* user, int userLength, char* password, int passwordLength)
{
    const auto* setup = static_cast<const Setup*>(smbc_getOptionUserData(context));
    const bool guest = setup->user.empty();
    CopyOut(guest || setup->workgroup.empty() ? std::string("WORKGROUP") : setup->workgroup,
            workgroup, workgroupLength);
    CopyOut(guest ? std::string("guest") : setup->user, user, userLength);
    CopyOut(guest ? std::string() : setup->password, password, passwordLength);
}

SMBCCTX* NewContext(Setup* setup)
{
    SMBCCTX* context = smbc_new_context();
    if (!context)
        return nullptr;
    smbc_setDebug(context, 0);
    smbc_setTimeout(context, static_cast<int>(setup->timeoutMs));
    smbc_setOptionUseKerberos(context, false);
    smbc_setOptionFallbackAfterKerberos(context, true);
    smbc_setOptionUserData(context, setup);
    smbc_setFunctionAuthDataWithContext(context, &Authenticate);
    if (setup->browse)
        smbc_setOptionProtocols(context, "NT1", "NT1");
    if (!smbc_init_context(context)) {
        smbc_free_context(context, 1);
        return nullptr;
    }
    smbc_set_context(context);
    return context;
}

class Worker
{
public:
    Worker(SMBCCTX* context, const Setup& setup) : m_c(context), m_setup(setup) {}

    std::string Serve(FrameReader& request)
    {
        std::string url;
        if (!request.Bytes(&url))
            return Failure(request.id(), EPROTO);
        // Only the server this worker was started for: its login must not reach any other.
        ServerAddress server;
        if (!m_setup.browse && (!ServerOfUrl(url, &server) || !(server == m_setup.server)))
            return Failure(request.id(), EINVAL);
        switch (request.command()) {
        case Command::List:
            return List(request.id(), url);
        case Command::Stat:
            return Stat(request.id(), url);
        case Command::Read: {
            std::uint64_t maxBytes = 0;
            if (!request.U64(&maxBytes))
                return Failure(request.id(), EPROTO);
            return Read(request.id(), url, maxBytes);
        }
        default:
            return Failure(request.id(), EPROTO);
        }
    }

private:
    static std::string Failure(std::uint32_t id, int error)
    {
        // Every reply begins with the error; a failed one carries nothing else.
        return FrameWriter(Command::Reply, id).U32(static_cast<std::uint32_t>(error)).Finish();
    }

    std::string List(std::uint32_t id, const std::string& url)
    {
        SMBCFILE* dir = smbc_getFunctionOpendir(m_c)(m_c, url.c_str());
        if (!dir)
            return Failure(id, errno);
        Listing listing;
        if (!m_setup.browse && NamesFolder(url))
            ReadFolder(dir, &listing);
        else
            ReadLevel(dir, &listing);
        smbc_getFunctionClosedir(m_c)(m_c, dir);
        FrameWriter reply(Command::Reply, id);
        reply.U32(0)
            .U64(listing.device)
            .U64(listing.inode)
            .U32(static_cast<std::uint32_t>(listing.entries.size()));
        for (const auto& [type, name] : listing.entries)
            reply.U32(type).Bytes(name);
        return reply.Finish();
    }

    struct Listing
    {
        // The folder's identity on its server, which tells a folder met again through a link
        // the server resolves; 0 where there is none (a server, or the network itself).
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::vector<std::pair<unsigned int, std::string>> entries;
    };

    // Whether the URL names a folder of a share (or the share itself), not a server.
    static bool NamesFolder(const std::string& url)
    {
        const std::size_t host = url.find('/', 6);
        return host != std::string::npos && host + 1 < url.size() && url[host + 1] != '?';
    }

    // A share's folder: each entry with its file information, the folder's own identity taken
    // from its "." entry, so that knowing it costs no further request.
    void ReadFolder(SMBCFILE* dir, Listing* listing)
    {
        struct stat info
        {
        };
        while (const libsmb_file_info* entry = smbc_getFunctionReaddirPlus2(m_c)(m_c, dir, &info)) {
            const std::string name = entry->name ? entry->name : "";
            if (name == ".") {
                listing->device = static_cast<std::uint64_t>(info.st_dev);
                listing->inode = static_cast<std::uint64_t>(info.st_ino);
            }
            listing->entries.emplace_back(S_ISDIR(info.st_mode) ? SMBC_DIR : SMBC_FILE, name);
        }
    }

    // The levels above folders: workgroups, servers, shares.
    void ReadLevel(SMBCFILE* dir, Listing* listing)
    {
        while (const smbc_dirent* entry = smbc_getFunctionReaddir(m_c)(m_c, dir)) {
            // The name is declared as one character; its length field tells the real length.
            const std::size_t length = strnlen(entry->name, entry->namelen);
            listing->entries.emplace_back(entry->smbc_type, std::string(entry->name, length));
        }
    }

    std::string Stat(std::uint32_t id, const std::string& url)
    {
        struct stat info
        {
        };
        if (smbc_getFunctionStat(m_c)(m_c, url.c_str(), &info) != 0)
            return Failure(id, errno);
        return FrameWriter(Command::Reply, id)
            .U32(0)
            .U32(static_cast<std::uint32_t>(info.st_mode))
            .U64(static_cast<std::uint64_t>(info.st_size))
            .Finish();
    }

    std::string Read(std::uint32_t id, const std::string& url, std::uint64_t maxBytes)
    {
        SMBCFILE* file = smbc_getFunctionOpen(m_c)(m_c, url.c_str(), O_RDONLY, 0);
        if (!file)
            return Failure(id, errno);
        std::string data;
        int error = 0;
        bool tooLarge = false;
        struct stat info
        {
        };
        if (smbc_getFunctionFstat(m_c)(m_c, file, &info) != 0)
            error = errno;
        else if (!S_ISREG(info.st_mode))
            error = EISDIR;
        else if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            tooLarge = true;
        else
            error = ReadOpened(file, maxBytes, &data, &tooLarge);
        smbc_getFunctionClose(m_c)(m_c, file);
        if (error != 0)
            return Failure(id, error);
        return FrameWriter(Command::Reply, id)
            .U32(0)
            .U8(tooLarge ? 1 : 0)
            .Bytes(tooLarge ? std::string_view() : std::string_view(data))
            .Finish();
    }

    int ReadOpened(SMBCFILE* file, std::uint64_t maxBytes, std::string* data, bool* tooLarge)
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = smbc_getFunctionRead(m_c)(m_c, file, buffer, sizeof buffer);
            if (n < 0)
                return errno != 0 ? errno : EIO;
            if (n == 0)
                return 0;
            data->append(buffer, static_cast<std::size_t>(n));
            if (data->size() > maxBytes) {
                *tooLarge = true;
                return 0;
            }
        }
    }

    SMBCCTX* m_c;
    const Setup& m_setup;
};

bool ReadSetup(Setup* setup)
{
    std::string payload;
    if (!ReceiveFrame(WorkerSocket, &payload))
        return false;
    FrameReader reader(payload);
    std::uint8_t browse = 0;
    if (reader.command() != Command::Setup || !reader.Bytes(&setup->server.host) ||
        !reader.U16(&setup->server.port) || !reader.U8(&browse) || !reader.U32(&setup->timeoutMs) ||
        !reader.Bytes(&setup->user) || !reader.Bytes(&setup->password) ||
        !reader.Bytes(&setup->workgroup))
        return false;
    setup->browse = browse != 0;
    return true;
}
} // namespace

int main()
{
    // No parent-death signal: it would follow the program's thread that started the worker, and
    // those threads come and go. When the program ends, however it ends, the socket closes, and
    // the worker ends at its next read.
    std::signal(SIGPIPE, SIG_IGN);
    if (::fcntl(WorkerSocket, F_GETFD) < 0)
        return 2;
    if (!SendAll(WorkerSocket, FrameWriter(Command::Hello, 0).U32(Version).Finish()))
        return 1;
    Setup setup;
    if (!ReadSetup(&setup))
        return 1;
    SMBCCTX* context = NewContext(&setup);
    Worker worker(context, setup);
    std::string payload;
    while (ReceiveFrame(WorkerSocket, &payload)) {
        FrameReader request(payload);
        const std::string reply =
            context ? worker.Serve(request)
                    : FrameWriter(Command::Reply, request.id()).U32(ENOSYS).Finish();
        if (!SendAll(WorkerSocket, reply))
            break;
    }
    // The program has gone: whatever the library holds goes with the process.
    return 0;
}
