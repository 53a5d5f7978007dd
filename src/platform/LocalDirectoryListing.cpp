// Local directory listings: opendir/readdir, with the entry's type from d_type and a stat only
// where the file system does not give it.
#include "DirectoryListing.h"
#include "LocalFileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {
class LocalListing : public DirectoryListing
{
public:
    explicit LocalListing(DIR* dir) : m_dir(dir) {}
    ~LocalListing() override { Close(); }
    LocalListing(const LocalListing&) = delete;
    LocalListing& operator=(const LocalListing&) = delete;

    bool Next(DirectoryEntry* entry) override
    {
        if (!m_dir)
            return NextParked(entry);
        const dirent* next = readdir(m_dir);
        if (!next)
            return false;
        // Names are decoded into the entry's own buffer, which a walk reuses: no allocation
        // per entry.
        LocalFileName::Decode(QByteArrayView(next->d_name, qstrlen(next->d_name)), &entry->name);
        entry->isDirectory = IsDirectory(*next);
        return true;
    }

    void Park() override
    {
        if (!m_dir)
            return;
        DirectoryEntry entry;
        while (Next(&entry))
            m_parked.push_back(entry);
        Close();
    }

private:
    bool IsDirectory(const dirent& next) const
    {
        if (next.d_type != DT_UNKNOWN)
            return next.d_type == DT_DIR;
        struct stat info
        {
        };
        // Gone since it was listed: nothing to enter.
        return fstatat(dirfd(m_dir), next.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode);
    }

    bool NextParked(DirectoryEntry* entry)
    {
        if (m_nextParked >= m_parked.size())
            return false;
        *entry = std::move(m_parked[m_nextParked++]);
        return true;
    }

    void Close()
    {
        if (m_dir)
            closedir(m_dir);
        m_dir = nullptr;
    }

    DIR* m_dir;
    std::vector<DirectoryEntry> m_parked;
    size_t m_nextParked = 0;
};
} // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::OpenLocal(const QString& path)
{
    const int fd = LocalFileName::Open(LocalFileName::Encode(path),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<LocalListing>(dir);
}
