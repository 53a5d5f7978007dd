// Local directory listings: opendir/readdir, with the entry's type from d_type and a stat only
// where the file system does not give it.
#include "DirectoryListing.h"

#include <QFile>
#include <QStringDecoder>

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
        Decode(next->d_name, &entry->name);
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
    // File names are UTF-8 here. Decoded into the entry's own buffer, which a walk reuses from
    // entry to entry: no allocation per entry.
    void Decode(const char* name, QString* out)
    {
        const QByteArrayView bytes(name, qstrlen(name));
        out->resize(bytes.size());
        QChar* end = m_decoder.appendToBuffer(out->data(), bytes);
        out->truncate(static_cast<qsizetype>(end - out->constData()));
        m_decoder.resetState();
    }

    DIR* m_dir;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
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
