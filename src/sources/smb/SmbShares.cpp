// The SMB client: requests served by worker processes, one set per server and login (see
// SmbWorkerPool). This side keeps the logins, asks for them, and gives every request a time
// limit, so a server that never answers costs its own requests a few seconds and nothing else.
#include "NetworkShares.h"
#include "SmbWorkerPool.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace SmbWorkerProtocol;

namespace {
// How long one request may take, the worker's start included; past it the worker is ended.
// The library gives up on a silent server after its own timeout, and a read makes a few calls.
constexpr std::chrono::seconds RequestTimeout{12};

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

// The server stopped answering, or its connection broke down mid-way: the worker's library
// gave up on it, or the worker itself did.
bool IsLostServer(int error)
{
    switch (error) {
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A server and a share of it, as a URL names them.
struct ShareName
{
    ServerAddress address;
    QString server; // as the user sees it: the host, with its port when the URL names one
    QString share;  // empty for a server, or the network itself
    QString Key() const
    {
        return QString::fromUtf8(address.host) + u':' + QString::number(address.port) + u'/' +
               share.toLower();
    }
};

std::optional<ShareName> NameOf(const QString& url)
{
    ShareName name;
    if (!ServerOfUrl(url.toStdString(), &name.address))
        return std::nullopt;
    const QString host = QString::fromStdString(name.address.host);
    name.server = name.address.port ? u"%1:%2"_s.arg(host).arg(name.address.port) : host;
    const QString rest = url.mid(6);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0)
        name.share =
            QString::fromStdString(Unescape(rest.mid(slash + 1).section(u'/', 0, 0).toStdString()));
    return name;
}

// The logins the user gave, per server and share, and the shares the user gave up on. A login
// is offered only to the server and share it was given for. The prompt is asked without the
// lock held: it waits for the user.
class LoginBook
{
public:
    void SetPrompt(LoginPrompt prompt)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_prompt = std::move(prompt);
    }

    void ForgetRefusal(const ShareName& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.remove(name.Key());
    }

    std::optional<NetworkLogin> LoginFor(const ShareName& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_logins.constFind(name.Key());
        return found != m_logins.cend() ? std::optional<NetworkLogin>(*found) : std::nullopt;
    }

    // After the share refused the login tried (none: guest) for the attempt-th time: a new
    // login to try, or none. One question per share at a time: a request refused meanwhile
    // waits for its answer, and takes a login given since it tried without asking again.
    std::optional<NetworkLogin> Ask(const ShareName& name, int attempt,
                                    const std::optional<NetworkLogin>& tried)
    {
        const QString key = name.Key();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_answered.wait(lock, [&] { return !m_asking.contains(key); });
        if (m_refused.contains(key))
            return std::nullopt;
        const auto given = m_logins.constFind(key);
        if (given != m_logins.cend() && (!tried || !Same(*given, *tried)))
            return *given;
        if (!m_prompt)
            return std::nullopt;
        if (attempt > NetworkShares::MaxLoginAttempts) {
            m_refused.insert(key);
            return std::nullopt;
        }
        const LoginPrompt prompt = m_prompt;
        m_asking.insert(key);
        lock.unlock();
        std::optional<NetworkLogin> login = prompt(name.server, name.share, attempt);
        lock.lock();
        m_asking.remove(key);
        m_answered.notify_all();
        if (!login) {
            m_refused.insert(key);
            return std::nullopt;
        }
        m_logins.insert(key, *login);
        return login;
    }

private:
    static bool Same(const NetworkLogin& a, const NetworkLogin& b)
    {
        return a.user == b.user && a.password == b.password && a.workgroup == b.workgroup;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    QSet<QString> m_asking;
    LoginPrompt m_prompt;
    QHash<QString, NetworkLogin> m_logins;
    QSet<QString> m_refused;
};

// A worker's answer: its error (0 for none) and the rest of its reply.
struct Answer
{
    bool answered = false; // false: no answer in time, or the worker went away
    bool noWorker = false; // no worker could be started at all (the program is not installed)
    int error = ETIMEDOUT;
    std::string payload;
    bool Answered() const { return answered; }
    // The reply's fields after the error.
    FrameReader Body() const
    {
        FrameReader reader(payload);
        std::int32_t skipped = 0;
        reader.I32(&skipped);
        return reader;
    }
};

NetworkEntryKind KindOf(unsigned int type)
{
    // The library's SMBC_* entry types, in their order.
    static constexpr NetworkEntryKind kinds[] = {
        NetworkEntryKind::Other,     NetworkEntryKind::Workgroup,    NetworkEntryKind::Server,
        NetworkEntryKind::DiskShare, NetworkEntryKind::PrinterShare, NetworkEntryKind::CommsShare,
        NetworkEntryKind::IpcShare,  NetworkEntryKind::Directory,    NetworkEntryKind::File,
        NetworkEntryKind::Link};
    return type < std::size(kinds) ? kinds[type] : NetworkEntryKind::Other;
}

class SmbShares : public NetworkShares
{
public:
    explicit SmbShares(QString workerProgram)
        : m_pool(std::make_shared<SmbWorkerPool>(std::move(workerProgram)))
    {
    }

    FileReadResult ReadFile(const QString& url, qint64 maxBytes) override
    {
        FileReadResult result;
        const Answer answer = WithLogin(
            url,
            [&](FrameWriter& request) {
                request.U64(static_cast<std::uint64_t>(std::max<qint64>(maxBytes, 0)));
            },
            Command::Read);
        if (!answer.Answered() || answer.error != 0) {
            const int e = answer.error;
            result.status = e == ENOENT || e == ENOTDIR ? FileReadResult::Missing
                            : e == EISDIR               ? FileReadResult::NotRegular
                                                        : FileReadResult::ReadError;
            return result;
        }
        FrameReader reader = answer.Body();
        std::uint8_t tooLarge = 0;
        std::string data;
        if (!reader.U8(&tooLarge) || !reader.Bytes(&data))
            return result;
        result.status = tooLarge ? FileReadResult::TooLarge : FileReadResult::Ok;
        if (!tooLarge)
            result.data = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
        return result;
    }

    NetworkListing ListDirectory(const QString& url) override
    {
        bool refused = false;
        const Answer answer = WithLogin(url, nullptr, Command::List, &refused);
        NetworkListing listing = Listing(answer);
        if (refused && !listing.ok())
            listing.status = NetworkListing::Refused;
        return listing;
    }

    NetworkListing ListBrowse(const QString& url) override
    {
        SmbWorkerKey key;
        key.browse = true;
        return Listing(Call(key, url, nullptr, Command::List));
    }

    bool FileExists(const QString& url) override
    {
        const Answer answer = WithLogin(url, nullptr, Command::Stat);
        std::uint32_t mode = 0;
        return answer.Answered() && answer.error == 0 && answer.Body().U32(&mode) && S_ISREG(mode);
    }

    void SetLoginPrompt(LoginPrompt prompt) override { m_book.SetPrompt(std::move(prompt)); }

    void ForgetRefusal(const QString& url) override
    {
        if (const std::optional<ShareName> name = NameOf(url))
            m_book.ForgetRefusal(*name);
    }

    int Workers() override { return m_pool->Workers(); }

private:
    using Fields = std::function<void(FrameWriter&)>;

    Answer Call(const SmbWorkerKey& key, const QString& url, const Fields& fields, Command command)
    {
        Answer answer;
        const std::shared_ptr<SmbWorkerPool> pool = m_pool;
        const auto deadline = std::chrono::steady_clock::now() + RequestTimeout;
        std::optional<std::string> reply;
        // A worker that ends without answering (the library in it crashed) costs one more try
        // in a fresh one; a worker that stays silent until the deadline costs the request.
        for (int attempt = 0; attempt < 2 && !reply; ++attempt) {
            std::unique_ptr<SmbWorkerProcess> worker = pool->Take(key, deadline);
            if (!worker) {
                answer.noWorker = std::chrono::steady_clock::now() < deadline;
                return answer;
            }
            const std::uint32_t id = ++m_nextId;
            FrameWriter request(command, id);
            request.Bytes(url.toStdString());
            if (fields)
                fields(request);
            reply = worker->Call(request, id, deadline);
            pool->Give(std::move(worker));
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
        if (!reply)
            return answer;
        answer.payload = std::move(*reply);
        std::int32_t error = 0;
        FrameReader reader(answer.payload);
        if (!reader.I32(&error))
            return answer;
        answer.answered = true;
        answer.error = error;
        return answer;
    }

    static SmbWorkerKey KeyFor(const ShareName& name, const std::optional<NetworkLogin>& login)
    {
        SmbWorkerKey key;
        key.server = name.address;
        if (login) {
            key.user = login->user.toStdString();
            key.password = login->password.toStdString();
            key.workgroup = login->workgroup.toStdString();
        }
        return key;
    }

    // Runs the request; while the share refuses us, asks for a login and runs it again.
    Answer WithLogin(const QString& url, const Fields& fields, Command command,
                     bool* refused = nullptr)
    {
        const std::optional<ShareName> name = NameOf(url);
        if (!name) {
            Answer answer;
            answer.error = EINVAL;
            return answer;
        }
        std::optional<NetworkLogin> login = m_book.LoginFor(*name);
        for (int attempt = 1;; ++attempt) {
            if (refused)
                *refused = false;
            const SmbWorkerKey key = KeyFor(*name, login);
            Answer answer = Call(key, url, fields, command);
            if (!answer.Answered() || !IsRefusal(answer.error))
                return answer;
            if (!name->share.isEmpty() && !ShareRefuses(key, url))
                return answer;
            if (refused)
                *refused = true;
            login = m_book.Ask(*name, attempt, login);
            if (!login)
                return answer;
        }
    }

    // Whether a refusal came from the share itself, which a login may open, rather than from one
    // directory or file in it that a login would not change.
    bool ShareRefuses(const SmbWorkerKey& key, const QString& url)
    {
        const qsizetype hostEnd = url.indexOf(u'/', 6);
        const qsizetype shareEnd = url.indexOf(u'/', hostEnd + 1);
        const QString share = shareEnd < 0 ? url : url.left(shareEnd);
        const Answer answer = Call(key, share, nullptr, Command::List);
        return answer.Answered() && IsRefusal(answer.error);
    }

    static NetworkListing Listing(const Answer& answer)
    {
        NetworkListing listing;
        if (answer.noWorker) {
            listing.error = u"the SMB worker could not be started"_s;
            return listing;
        }
        if (!answer.Answered() || IsLostServer(answer.error)) {
            listing.status = NetworkListing::Unreachable;
            listing.error = u"the server did not answer"_s;
            return listing;
        }
        if (answer.error != 0) {
            listing.error = ErrorText(answer.error);
            return listing;
        }
        FrameReader reader = answer.Body();
        std::uint32_t count = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        if (!reader.U64(&device) || !reader.U64(&inode) || !reader.U32(&count))
            return listing;
        listing.device = device;
        listing.inode = inode;
        listing.entries.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t type = 0;
            std::string name;
            if (!reader.U32(&type) || !reader.Bytes(&name))
                return listing;
            listing.entries.push_back(
                {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                 KindOf(type)});
        }
        listing.status = NetworkListing::Ok;
        return listing;
    }

    std::shared_ptr<SmbWorkerPool> m_pool;
    LoginBook m_book;
    std::atomic<std::uint32_t> m_nextId{0};
};
} // namespace

QString NetworkShares::ProviderName()
{
    return QStringLiteral("SMB network");
}

std::shared_ptr<NetworkShares> NetworkShares::CreateSmb(const QString& workerProgram)
{
    return std::make_shared<SmbShares>(workerProgram.isEmpty() ? SmbWorkerProcess::DefaultProgram()
                                                               : workerProgram);
}
