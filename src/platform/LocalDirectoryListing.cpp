// Local directory listings. On Linux the entries are read with getdents64 straight into a
// buffer of the listing's own, sized to what the directory gives: opendir's stream costs a
// 32 KiB allocation and an fstat per directory, more than listing a small directory itself.
// Elsewhere opendir/readdir. The entry's type comes from the listing, with a stat only where the
// file system does not give it. A walk opens each subdirectory relative to its parent's open
// handle, so the system looks up one name per directory instead of its whole path.
#include "DirectoryListing.h"
#include "LocalFileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

#if defined(__linux__)
// A directory read a batch at a time.
class EntryStream
{
public:
    explicit EntryStream(int fd) : m_fd(fd) {}
    ~EntryStream() { Close(); }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The next entry's name (null-terminated) and type; false at the end or on failure.
    bool Next(const char** name, unsigned char* type)
    {
        if (m_next >= m_filled && !Fill())
            return false;
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + m_next);
        m_next += entry->d_reclen;
        *name = entry->d_name;
        *type = entry->d_type;
        return true;
    }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_buffer = {};
    }

private:
    bool Fill()
    {
        if (m_fd < 0)
            return false;
        // Read into one scratch buffer of the thread, then keep only what came: most
        // directories give a few hundred bytes.
        thread_local std::vector<char> scratch(32 * 1024);
        const ssize_t got = getdents64(m_fd, scratch.data(), scratch.size());
        if (got <= 0)
            return false;
        m_buffer.assign(scratch.data(), scratch.data() + got);
        m_next = 0;
        m_filled = size_t(got);
        return true;
    }

    int m_fd;
    std::vector<char> m_buffer;
    size_t m_next = 0;
    size_t m_filled = 0;
};
#else
class EntryStream
{
public:
    explicit EntryStream(int fd) : m_dir(fdopendir(fd))
    {
        if (!m_dir)
            close(fd);
    }
    ~EntryStream() { Close(); }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    bool IsOpen() const { return m_dir != nullptr; }
    int Fd() const { return dirfd(m_dir); }
    bool Next(const char** name, unsigned char* type)
    {
        const dirent* next = readdir(m_dir);
        if (!next)
            return false;
        *name = next->d_name;
        *type = next->d_type;
        return true;
    }
    void Close()
    {
        if (m_dir)
            closedir(m_dir);
        m_dir = nullptr;
    }

private:
    DIR* m_dir;
};
#endif

constexpr int ListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

std::unique_ptr<DirectoryListing> ListingOf(int fd);

class LocalListing : public DirectoryListing
{
public:
    explicit LocalListing(int fd) : m_stream(fd) {}
    LocalListing(const LocalListing&) = delete;
    LocalListing& operator=(const LocalListing&) = delete;

    bool IsOpen() const { return m_stream.IsOpen(); }

    bool Next(DirectoryEntry* entry) override
    {
        if (!m_stream.IsOpen())
            return NextParked(entry);
        const char* name = nullptr;
        unsigned char type = DT_UNKNOWN;
        m_lastName = nullptr;
        if (!m_stream.Next(&name, &type))
            return false;
        m_lastName = name;
        // Names are decoded into the entry's own buffer, which a walk reuses: no allocation
        // per entry.
        LocalFileName::Decode(QByteArrayView(name, qsizetype(std::strlen(name))), &entry->name);
        entry->isDirectory = IsDirectory(name, type);
        return true;
    }

    void Park() override
    {
        if (!m_stream.IsOpen())
            return;
        DirectoryEntry entry;
        while (Next(&entry))
            m_parked.push_back(entry);
        m_stream.Close();
        m_lastName = nullptr;
    }

    bool OpensEntries() const override { return m_stream.IsOpen() && m_lastName; }

    std::unique_ptr<DirectoryListing> OpenLastEntry() override
    {
        if (!OpensEntries())
            return nullptr;
        // No link is followed: one put in the directory's place since it was listed is not
        // entered.
        const int fd = openat(m_stream.Fd(), m_lastName, ListingFlags);
        return fd < 0 ? nullptr : ListingOf(fd);
    }

private:
    bool IsDirectory(const char* name, unsigned char type) const
    {
        if (type != DT_UNKNOWN)
            return type == DT_DIR;
        struct stat info
        {
        };
        // Gone since it was listed: nothing to enter.
        return fstatat(m_stream.Fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode);
    }

    bool NextParked(DirectoryEntry* entry)
    {
        if (m_nextParked >= m_parked.size())
            return false;
        *entry = std::move(m_parked[m_nextParked++]);
        return true;
    }

    EntryStream m_stream;
    // The name of the entry last handed out, in the stream's buffer, until the next entry.
    const char* m_lastName = nullptr;
    std::vector<DirectoryEntry> m_parked;
    size_t m_nextParked = 0;
};
std::unique_ptr<DirectoryListing> ListingOf(int fd)
{
    auto listing = std::make_unique<LocalListing>(fd);
    if (!listing->IsOpen())
        return nullptr;
    return listing;
}
} // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::OpenLocal(const QString& path)
{
    const int fd = LocalFileName::Open(LocalFileName::Encode(path), ListingFlags);
    return fd < 0 ? nullptr : ListingOf(fd);
}
