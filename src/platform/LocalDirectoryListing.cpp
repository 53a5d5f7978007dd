// Local directory listings: opendir/readdir, with the entry's type from d_type and a stat only
// where the file system does not give it (or for a directory, to see whether it is a mount).
#include "DirectoryListing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class LocalListing : public DirectoryListing
{
public:
    LocalListing(DIR* dir, dev_t device) : m_dir(dir), m_device(device) {}
    ~LocalListing() override { closedir(m_dir); }
    LocalListing(const LocalListing&) = delete;
    LocalListing& operator=(const LocalListing&) = delete;

    bool Next(DirectoryEntry* entry) override
    {
        const dirent* next = readdir(m_dir);
        if (!next)
            return false;
        entry->name = QFile::decodeName(next->d_name);
        entry->otherFileSystem = false;
        bool directory = next->d_type == DT_DIR;
        const bool dotEntry =
            entry->name == QLatin1String(".") || entry->name == QLatin1String("..");
        if (next->d_type == DT_UNKNOWN || (directory && !dotEntry)) {
            struct stat info
            {
            };
            if (fstatat(dirfd(m_dir), next->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                directory = S_ISDIR(info.st_mode);
                entry->otherFileSystem = directory && info.st_dev != m_device;
            } else {
                directory = false; // gone since it was listed: nothing to enter
            }
        }
        entry->isDirectory = directory;
        return true;
    }

private:
    DIR* m_dir;
    dev_t m_device;
};
} // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::OpenLocal(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat info
    {
    };
    DIR* dir = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<LocalListing>(dir, info.st_dev);
}
