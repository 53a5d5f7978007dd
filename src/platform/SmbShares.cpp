// The SMB client: libsmbclient. The library is not safe to use from several threads even with
// separate contexts, so every call of it runs on one thread of ours, started with the first
// request, and behind one lock for the whole process. That thread also loads the library.
#include "NetworkShares.h"
#include "SmbLibrary.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// How long libsmbclient waits for a host before it gives up.
constexpr int TimeoutMs = 5000;

// libsmbclient keeps state of its own between contexts (its memory frames are per thread, its
// configuration per process): two threads in it at once corrupt it even with a context each. So
// however many clients of this class there are, one call at a time goes into the library.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

void CopyOut(const QString& text, char* buffer, int length)
{
    if (length <= 0)
        return;
    const QByteArray bytes = text.toUtf8();
    const size_t n = std::min(static_cast<size_t>(length - 1), static_cast<size_t>(bytes.size()));
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
}

QString Key(const QString& server, const QString& share)
{
    return server.toLower() + u'/' + share.toLower();
}

// The logins the user gave, per share, and the shares the user gave up on. The prompt is asked
// without the lock held: it waits for the user.
class LoginBook
{
public:
    void SetPrompt(LoginPrompt prompt)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_prompt = std::move(prompt);
    }

    void ForgetRefusals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.clear();
    }

    // The login to offer a share: the one given for it, else the last one given for its
    // server (listing a server's shares connects to a share of its own), else none.
    std::optional<NetworkLogin> LoginFor(const QString& server, const QString& share) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto exact = m_logins.constFind(Key(server, share));
        if (exact != m_logins.cend())
            return *exact;
        const auto any = m_logins.constFind(Key(server, QString()));
        if (any != m_logins.cend())
            return *any;
        return std::nullopt;
    }

    // After the share refused us for the attempt-th time: a new login to try, or none.
    // server: the host as the library names it to the login callback; shown: with its port,
    // as the user named it.
    std::optional<NetworkLogin> Ask(const QString& server, const QString& shown,
                                    const QString& share, int attempt)
    {
        LoginPrompt prompt;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_prompt || m_refused.contains(Key(server, share)))
                return std::nullopt;
            if (attempt > NetworkShares::MaxLoginAttempts) {
                m_refused.insert(Key(server, share));
                return std::nullopt;
            }
            prompt = m_prompt;
        }
        std::optional<NetworkLogin> login = prompt(shown, share, attempt);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!login) {
            m_refused.insert(Key(server, share));
            return std::nullopt;
        }
        m_logins.insert(Key(server, share), *login);
        m_logins.insert(Key(server, QString()), *login);
        return login;
    }

private:
    mutable std::mutex m_mutex;
    LoginPrompt m_prompt;
    QHash<QString, NetworkLogin> m_logins;
    QSet<QString> m_refused;
};

void Authenticate(SMBCCTX* context, const char* server, const char* share, char* workgroup,
                  int workgroupLength, char* user, int userLength, char* password,
                  int passwordLength)
{
    // Only ever called from inside the library, which is then loaded.
    const auto* book = static_cast<const LoginBook*>(SmbLibrary::Get()->getOptionUserData(context));
    const std::optional<NetworkLogin> login =
        book ? book->LoginFor(QString::fromUtf8(server), QString::fromUtf8(share)) : std::nullopt;
    // Guest first: the guest user with an empty password is what servers map to guest.
    CopyOut(login ? login->workgroup : QStringLiteral("WORKGROUP"), workgroup, workgroupLength);
    CopyOut(login ? login->user : QStringLiteral("guest"), user, userLength);
    CopyOut(login ? login->password : QString(), password, passwordLength);
}

SMBCCTX* NewContext(const SmbLibrary& lib, LoginBook* book)
{
    SMBCCTX* context = lib.newContext();
    if (!context)
        return nullptr;
    lib.setTimeout(context, TimeoutMs);
    lib.setOptionUseKerberos(context, false);
    lib.setOptionFallbackAfterKerberos(context, true);
    lib.setOptionUserData(context, book);
    lib.setFunctionAuthDataWithContext(context, &Authenticate);
    if (!lib.initContext(context)) {
        lib.freeContext(context, 1);
        return nullptr;
    }
    return context;
}

// The library's two contexts: files and shares with the default protocols, and the browse
// levels, whose connections speak NT1. Keeping them apart keeps their cached connections apart.
// Without the library, lib and both contexts are null.
struct Session
{
    const SmbLibrary* lib = nullptr;
    SMBCCTX* files = nullptr;
    SMBCCTX* browse = nullptr;
};

struct Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(Session&)>> jobs;
    bool started = false;
    bool stopping = false;
    LoginBook book;

    static void Loop(std::shared_ptr<Worker> self)
    {
        Session session;
        session.lib = SmbLibrary::Get();
        if (session.lib) {
            std::lock_guard<std::mutex> library(LibraryLock());
            session.files = NewContext(*session.lib, &self->book);
            session.browse = NewContext(*session.lib, &self->book);
        }
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->jobs.empty())
                break;
            auto job = std::move(self->jobs.front());
            self->jobs.pop_front();
            lock.unlock();
            job(session);
            lock.lock();
        }
        lock.unlock();
        std::lock_guard<std::mutex> library(LibraryLock());
        for (SMBCCTX* context : {session.files, session.browse})
            if (context)
                session.lib->freeContext(context, 1);
    }
};

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

// The share of smb://server[:port]/share/...; empty for a server or the network itself.
QString ShareOf(const QUrl& url)
{
    return url.path().section(u'/', 0, 0, QString::SectionSkipEmpty);
}

struct ShareName
{
    QString host;   // as the library hands it to the login callback
    QString server; // with the port, when the URL has one
    QString share;
};

ShareName NameOf(const QByteArray& url)
{
    const QUrl parsed(QString::fromUtf8(url));
    const QString server =
        parsed.port() > 0 ? u"%1:%2"_s.arg(parsed.host()).arg(parsed.port()) : parsed.host();
    return {parsed.host(), server, ShareOf(parsed)};
}

NetworkEntryKind KindOf(unsigned int type)
{
    switch (type) {
    case SMBC_WORKGROUP:
        return NetworkEntryKind::Workgroup;
    case SMBC_SERVER:
        return NetworkEntryKind::Server;
    case SMBC_FILE_SHARE:
        return NetworkEntryKind::DiskShare;
    case SMBC_PRINTER_SHARE:
        return NetworkEntryKind::PrinterShare;
    case SMBC_COMMS_SHARE:
        return NetworkEntryKind::CommsShare;
    case SMBC_IPC_SHARE:
        return NetworkEntryKind::IpcShare;
    case SMBC_DIR:
        return NetworkEntryKind::Directory;
    case SMBC_FILE:
        return NetworkEntryKind::File;
    case SMBC_LINK:
        return NetworkEntryKind::Link;
    default:
        return NetworkEntryKind::Other;
    }
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class SmbShares : public NetworkShares
{
public:
    SmbShares() : m_worker(std::make_shared<Worker>()) {}
    ~SmbShares() override
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        m_worker->stopping = true;
        m_worker->wake.notify_all();
    }

    FileReadResult ReadFile(const QString& url, qint64 maxBytes) override
    {
        return Run<FileReadResult>([this, url = url.toUtf8(), maxBytes](Session& s) {
            return WithLogin<FileReadResult>(
                s, url, [&](int* error) { return Read(s, url, maxBytes, error); });
        });
    }

    NetworkListing ListDirectory(const QString& url) override
    {
        return Run<NetworkListing>([this, url = url.toUtf8()](Session& s) {
            bool refused = false;
            NetworkListing listing = WithLogin<NetworkListing>(
                s, url, [&](int* error) { return List(s, s.files, url, error); }, &refused);
            if (refused && !listing.ok())
                listing.status = NetworkListing::Refused;
            return listing;
        });
    }

    NetworkListing ListBrowse(const QString& url) override
    {
        return Run<NetworkListing>([url = url.toUtf8()](Session& s) {
            std::lock_guard<std::mutex> library(LibraryLock());
            int error = 0;
            if (!s.browse)
                return List(s, s.browse, url, &error);
            // The protocol range is the library's, not the context's: set it for this call only.
            s.lib->setOptionProtocols(s.browse, "NT1", "NT1");
            NetworkListing listing = List(s, s.browse, url, &error);
            s.lib->setOptionProtocols(s.browse, "default", "default");
            return listing;
        });
    }

    bool FileExists(const QString& url) override
    {
        return Run<bool>([this, url = url.toUtf8()](Session& s) {
            return WithLogin<bool>(s, url, [&](int* error) {
                struct stat info
                {
                };
                if (!s.files ||
                    s.lib->getFunctionStat(s.files)(s.files, url.constData(), &info) != 0) {
                    *error = errno;
                    return false;
                }
                return S_ISREG(info.st_mode);
            });
        });
    }

    void SetLoginPrompt(LoginPrompt prompt) override
    {
        m_worker->book.SetPrompt(std::move(prompt));
    }
    void ForgetRefusals() override { m_worker->book.ForgetRefusals(); }

private:
    template <typename Result> Result Run(std::function<Result(Session&)> job)
    {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        {
            std::lock_guard<std::mutex> lock(m_worker->mutex);
            m_worker->jobs.push_back(
                [promise, job = std::move(job)](Session& s) { promise->set_value(job(s)); });
            if (!m_worker->started) {
                m_worker->started = true;
                std::thread(&Worker::Loop, m_worker).detach();
            }
        }
        m_worker->wake.notify_one();
        return result.get();
    }

    // Runs the operation; while the share refuses us, asks for a login and runs it again. The
    // library lock is let go while the user is asked.
    template <typename Result, typename Operation>
    Result WithLogin(Session& session, const QByteArray& url, Operation operation,
                     bool* refused = nullptr)
    {
        for (int attempt = 1;; ++attempt) {
            if (refused)
                *refused = false;
            int error = 0;
            Result result;
            {
                std::lock_guard<std::mutex> library(LibraryLock());
                result = operation(&error);
            }
            if (!IsRefusal(error))
                return result;
            const ShareName name = NameOf(url);
            if (!name.share.isEmpty() && !ShareRefuses(session, url))
                return result;
            if (refused)
                *refused = true;
            if (!m_worker->book.Ask(name.host, name.server, name.share, attempt))
                return result;
        }
    }

    // Whether a refusal came from the share itself, which a login may open, rather than from one
    // directory or file in it that a login would not change.
    static bool ShareRefuses(Session& session, const QByteArray& url)
    {
        const QUrl parsed(QString::fromUtf8(url));
        QUrl share = parsed;
        share.setPath(u'/' + ShareOf(parsed));
        std::lock_guard<std::mutex> library(LibraryLock());
        SMBCCTX* c = session.files;
        if (!c)
            return false;
        const SmbLibrary& lib = *session.lib;
        SMBCFILE* dir = lib.getFunctionOpendir(c)(c, share.toEncoded().constData());
        if (!dir)
            return IsRefusal(errno);
        lib.getFunctionClosedir(c)(c, dir);
        return false;
    }

    static FileReadResult Read(const Session& s, const QByteArray& url, qint64 maxBytes, int* error)
    {
        FileReadResult result;
        SMBCCTX* c = s.files;
        if (!c)
            return result;
        const SmbLibrary& lib = *s.lib;
        SMBCFILE* file = lib.getFunctionOpen(c)(c, url.constData(), O_RDONLY, 0);
        if (!file) {
            *error = errno;
            result.status = *error == ENOENT || *error == ENOTDIR ? FileReadResult::Missing
                            : *error == EISDIR                    ? FileReadResult::NotRegular
                                                                  : FileReadResult::ReadError;
            return result;
        }
        struct stat info
        {
        };
        if (lib.getFunctionFstat(c)(c, file, &info) != 0)
            result.status = FileReadResult::ReadError;
        else if (!S_ISREG(info.st_mode))
            result.status = FileReadResult::NotRegular;
        else if (info.st_size > maxBytes)
            result.status = FileReadResult::TooLarge;
        else
            ReadOpened(lib, c, file, maxBytes, &result);
        lib.getFunctionClose(c)(c, file);
        return result;
    }

    static void ReadOpened(const SmbLibrary& lib, SMBCCTX* c, SMBCFILE* file, qint64 maxBytes,
                           FileReadResult* result)
    {
        QByteArray data;
        char buffer[16384];
        for (;;) {
            const ssize_t n = lib.getFunctionRead(c)(c, file, buffer, sizeof buffer);
            if (n < 0) {
                result->status = FileReadResult::ReadError;
                return;
            }
            if (n == 0)
                break;
            data.append(buffer, n);
            if (data.size() > maxBytes) {
                result->status = FileReadResult::TooLarge;
                return;
            }
        }
        result->data = std::move(data);
        result->status = FileReadResult::Ok;
    }

    static NetworkListing List(const Session& s, SMBCCTX* c, const QByteArray& url, int* error)
    {
        NetworkListing listing;
        if (!c) {
            listing.error =
                s.lib ? QStringLiteral("the SMB client could not start")
                      : u"the SMB client could not be loaded (%1)"_s.arg(SmbLibrary::LoadError());
            return listing;
        }
        const SmbLibrary& lib = *s.lib;
        SMBCFILE* dir = lib.getFunctionOpendir(c)(c, url.constData());
        if (!dir) {
            *error = errno;
            listing.status = NetworkListing::Failed;
            listing.error = ErrorText(*error);
            return listing;
        }
        while (const smbc_dirent* entry = lib.getFunctionReaddir(c)(c, dir)) {
            // The name is declared as one character; its length field tells the real length.
            const size_t length = strnlen(entry->name, entry->namelen);
            listing.entries.push_back({QString::fromUtf8(entry->name, static_cast<int>(length)),
                                       KindOf(entry->smbc_type)});
        }
        lib.getFunctionClosedir(c)(c, dir);
        listing.status = NetworkListing::Ok;
        return listing;
    }

    std::shared_ptr<Worker> m_worker;
};
} // namespace

QString NetworkShares::ProviderName()
{
    return QStringLiteral("SMB network");
}

std::shared_ptr<NetworkShares> NetworkShares::CreateSmb()
{
    return std::make_shared<SmbShares>();
}
