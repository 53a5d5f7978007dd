#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One line of /proc/self/mountinfo.
struct MountEntry
{
    QString mountPoint; // as the kernel shows it, octal escapes (\040 for a blank) decoded
    QString root;       // the part of the file system mounted there ("/" unless a bind mount)
    QString fsType;     // "ext4", "cifs", "fuse.sshfs", ...
    QString source;     // "/dev/sda1", "//server/share", ...
    QString device;     // "major:minor"
};

// The file systems mounted for this process. Read from text only: nothing here touches a mounted
// file system, so a dead network mount cannot make it wait.
class MountTable
{
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountEntry> entries);

    // Parses mountinfo text; lines that do not have its shape are passed over.
    static MountTable Parse(const QByteArray& text);
    // The current table of this process (empty when it cannot be read).
    static MountTable Current();

    const std::vector<MountEntry>& Entries() const { return m_entries; }
    // The same file systems mounted at the same places.
    bool SameMounts(const MountTable& other) const;

    // The mount under which an absolute local path lies: the longest mount point that is the
    // path or one of its parents, compared as text. Null for a path that is not absolute, or
    // when not even "/" is listed.
    const MountEntry* EntryOf(const QString& path) const;
    // The mount point of the file system under which an absolute local path lies, when that
    // file system may hang; else empty. Cheap when nothing mounted may hang, as on most
    // computers: a sampling pass asks it for every client.
    QString HangingMountOf(const QString& path) const;

    // The local drives a search may walk: mount points of file systems on a block device of
    // this computer, each ending in "/", in table order: every mounted disk file system once,
    // a subvolume mounted on its own (whose root is not "/") included. A mount that shows
    // a folder of a file system offered already at or above it (a bind mount of a folder of
    // it, the same device mounted twice) is left out: its files are walked there. Pseudo and
    // memory file systems, optical and package images, removable media (mounted under /media
    // or /run/media) and network file systems are left out too.
    QStringList FixedDrives() const;
    // Network file systems' mount points, each ending in "/", in table order.
    QStringList NetworkMounts() const;

    // File systems whose files lie on another computer: cifs, nfs, sshfs and the like.
    static bool IsNetwork(const QString& fsType);
    // Network file systems, and file systems in user space, which may take as long as a remote
    // host to answer, or never answer at all.
    static bool MayHang(const QString& fsType);

private:
    std::vector<MountEntry> m_entries;
    bool m_anyMayHang = false;
};

// Undoes the kernel's octal escapes in a mountinfo field ("\040" is a blank).
QString DecodeMountField(const QByteArray& field);
