#include "TextFileReader.h"

#include "LocalFileName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

qint64 Nanoseconds(const struct timespec& t)
{
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp StampOf(const struct stat& info)
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    FileStamp stamp;
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    stamp.takenNs = Nanoseconds(now);
    return stamp;
}
} // namespace

bool FileStamp::SameVersion(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool FileStamp::Settled() const
{
    // The change time cannot be set back by anyone; the write time can, and is checked too so
    // that a time set into the future does not count as settled.
    return size >= 0 && takenNs - changedNs >= SettleNs && takenNs - modifiedNs >= SettleNs;
}

std::optional<FileStamp> StampFile(const QString& path)
{
    struct stat info
    {
    };
    if (LocalFileName::Stat(LocalFileName::Encode(path), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return StampOf(info);
}

FileReadResult ReadWholeFile(const QString& path, qint64 maxBytes)
{
    FileReadResult result;
    const QByteArray native = LocalFileName::Encode(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    // O_NOATIME: a monitor that reads every few seconds must not make the disk write access
    // times; only the file's owner may ask for it, so others open it plainly.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int opened = LocalFileName::Open(native, flags | O_NOATIME);
    if (opened < 0 && errno == EPERM)
        opened = LocalFileName::Open(native, flags);
    FileDescriptor fd(opened);
    if (fd.get() < 0) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? FileReadResult::Missing
                                                              : FileReadResult::ReadError;
        return result;
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0) {
        result.status = FileReadResult::ReadError;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = FileReadResult::NotRegular;
        return result;
    }
    if (info.st_size > maxBytes) {
        result.status = FileReadResult::TooLarge;
        return result;
    }
    // Taken before the read: a write during the read leaves a stamp older than the file.
    result.stamp = StampOf(info);
    // The file may grow between fstat and read: room for some growth, and the buffer grows up
    // to one byte past the cap to notice more.
    const qint64 limit = maxBytes + 1;
    QByteArray data(static_cast<int>(std::min<qint64>(info.st_size + 4096, limit)),
                    Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == data.size())
            data.resize(static_cast<int>(std::min<qint64>(2 * total, limit)));
        const ssize_t n =
            ::read(fd.get(), data.data() + total, static_cast<size_t>(data.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.status = FileReadResult::ReadError;
            return result;
        }
        if (n == 0)
            break;
        total += n;
        if (total > maxBytes) {
            result.status = FileReadResult::TooLarge;
            return result;
        }
    }
    data.truncate(static_cast<int>(total));
    result.data = std::move(data);
    result.status = FileReadResult::Ok;
    return result;
}
