// The SMB client: libsmbclient, which is not safe to use from several threads even with separate
// contexts, so every call of it runs on one thread of ours, started with the first request.
#include "NetworkShares.h"

#include <libsmbclient.h>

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

namespace {
// How long libsmbclient waits for a host before it gives up.
constexpr int TimeoutMs = 5000;

void GuestLogin(SMBCCTX*, const char*, const char*, char* workgroup, int workgroupLength,
                char* user, int userLength, char* password, int passwordLength)
{
    // Guest access first; an empty password with the guest user is what servers map to guest.
    std::snprintf(workgroup, static_cast<size_t>(workgroupLength), "%s", "WORKGROUP");
    std::snprintf(user, static_cast<size_t>(userLength), "%s", "guest");
    if (passwordLength > 0)
        password[0] = '\0';
}

SMBCCTX* NewContext()
{
    SMBCCTX* context = smbc_new_context();
    if (!context)
        return nullptr;
    smbc_setTimeout(context, TimeoutMs);
    smbc_setOptionUseKerberos(context, false);
    smbc_setOptionFallbackAfterKerberos(context, true);
    smbc_setFunctionAuthDataWithContext(context, &GuestLogin);
    if (!smbc_init_context(context)) {
        smbc_free_context(context, 1);
        return nullptr;
    }
    return context;
}

// libsmbclient keeps state of its own between contexts (its memory frames are per thread, its
// configuration per process): two threads in it at once corrupt it even with a context each. So
// however many clients of this class there are, one call at a time goes into the library.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

struct Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(SMBCCTX*)>> jobs;
    bool started = false;
    bool stopping = false;

    static void Loop(std::shared_ptr<Worker> self)
    {
        SMBCCTX* context = nullptr;
        {
            std::lock_guard<std::mutex> library(LibraryLock());
            context = NewContext();
        }
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->jobs.empty())
                break;
            auto job = std::move(self->jobs.front());
            self->jobs.pop_front();
            lock.unlock();
            {
                std::lock_guard<std::mutex> library(LibraryLock());
                job(context);
            }
            lock.lock();
        }
        lock.unlock();
        std::lock_guard<std::mutex> library(LibraryLock());
        if (context)
            smbc_free_context(context, 1);
    }
};

QByteArray Url(const QString& url)
{
    return url.toUtf8();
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
        return Run<FileReadResult>([url = Url(url), maxBytes](SMBCCTX* c) {
            return Read(c, url, maxBytes);
        });
    }

    NetworkListing ListDirectory(const QString& url) override
    {
        return Run<NetworkListing>([url = Url(url)](SMBCCTX* c) { return List(c, url); });
    }

    bool FileExists(const QString& url) override
    {
        return Run<bool>([url = Url(url)](SMBCCTX* c) {
            struct stat info
            {
            };
            return c && smbc_getFunctionStat(c)(c, url.constData(), &info) == 0 &&
                   S_ISREG(info.st_mode);
        });
    }

private:
    template <typename Result> Result Run(std::function<Result(SMBCCTX*)> job)
    {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        {
            std::lock_guard<std::mutex> lock(m_worker->mutex);
            m_worker->jobs.push_back(
                [promise, job = std::move(job)](SMBCCTX* c) { promise->set_value(job(c)); });
            if (!m_worker->started) {
                m_worker->started = true;
                std::thread(&Worker::Loop, m_worker).detach();
            }
        }
        m_worker->wake.notify_one();
        return result.get();
    }

    static FileReadResult Read(SMBCCTX* c, const QByteArray& url, qint64 maxBytes)
    {
        FileReadResult result;
        if (!c)
            return result;
        SMBCFILE* file = smbc_getFunctionOpen(c)(c, url.constData(), O_RDONLY, 0);
        if (!file) {
            result.status = errno == ENOENT || errno == ENOTDIR ? FileReadResult::Missing
                            : errno == EISDIR                   ? FileReadResult::NotRegular
                                                                : FileReadResult::ReadError;
            return result;
        }
        struct stat info
        {
        };
        if (smbc_getFunctionFstat(c)(c, file, &info) != 0)
            result.status = FileReadResult::ReadError;
        else if (!S_ISREG(info.st_mode))
            result.status = FileReadResult::NotRegular;
        else if (info.st_size > maxBytes)
            result.status = FileReadResult::TooLarge;
        else
            ReadOpened(c, file, maxBytes, &result);
        smbc_getFunctionClose(c)(c, file);
        return result;
    }

    static void ReadOpened(SMBCCTX* c, SMBCFILE* file, qint64 maxBytes, FileReadResult* result)
    {
        QByteArray data;
        char buffer[16384];
        for (;;) {
            const ssize_t n = smbc_getFunctionRead(c)(c, file, buffer, sizeof buffer);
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

    static NetworkListing List(SMBCCTX* c, const QByteArray& url)
    {
        NetworkListing listing;
        if (!c) {
            listing.error = QStringLiteral("the SMB client could not start");
            return listing;
        }
        SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.constData());
        if (!dir) {
            listing.error = QString::fromLocal8Bit(std::strerror(errno));
            return listing;
        }
        while (const smbc_dirent* entry = smbc_getFunctionReaddir(c)(c, dir)) {
            // The name is declared as one character; its length field tells the real length.
            const size_t length = strnlen(entry->name, entry->namelen);
            listing.entries.push_back({QString::fromUtf8(entry->name, static_cast<int>(length)),
                                       entry->smbc_type == SMBC_DIR});
        }
        smbc_getFunctionClosedir(c)(c, dir);
        listing.ok = true;
        return listing;
    }

    std::shared_ptr<Worker> m_worker;
};
} // namespace

std::shared_ptr<NetworkShares> NetworkShares::CreateSmb()
{
    return std::make_shared<SmbShares>();
}
