// Local directory listings: opendir/readdir, with the entry's type from d_type and a stat only
// where the file system does not give it.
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
    explicit LocalListing(DIR* dir) : m_dir(dir) {}
    ~LocalListing() override { closedir(m_dir); }
    LocalListing(const LocalListing&) = delete;
    LocalListing& operator=(const LocalListing&) = delete;

    bool Next(DirectoryEntry* entry) override
    {
        const dirent* next = readdir(m_dir);
        if (!next)
            return false;
        entry->name = QFile::decodeName(next->d_name);
        bool directory = next->d_type == DT_DIR;
        if (next->d_type == DT_UNKNOWN) {
            struct stat info
            {
            };
            // Gone since it was listed: nothing to enter.
            directory = fstatat(dirfd(m_dir), next->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode);
        }
        entry->isDirectory = directory;
        return true;
    }

private:
    DIR* m_dir;
};
} // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::OpenLocal(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<LocalListing>(dir);
}
