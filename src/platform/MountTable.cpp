#include "MountTable.h"

#include "LocalFileName.h"
#include "TextFileReader.h"

#include <QList>
#include <QStringList>

#include <algorithm>

QString DecodeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        const bool octal = c == '\\' && i + 3 < field.size();
        if (octal && field.at(i + 1) >= '0' && field.at(i + 1) <= '3' && field.at(i + 2) >= '0' &&
            field.at(i + 2) <= '7' && field.at(i + 3) >= '0' && field.at(i + 3) <= '7') {
            out += static_cast<char>((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 +
                                     (field.at(i + 3) - '0'));
            i += 3;
        } else {
            out += c;
        }
    }
    return LocalFileName::Decode(out);
}

bool MountTable::SameMounts(const MountTable& other) const
{
    return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(),
                      other.m_entries.end(), [](const MountEntry& a, const MountEntry& b) {
                          return a.mountPoint == b.mountPoint && a.source == b.source &&
                                 a.fsType == b.fsType;
                      });
}

MountTable MountTable::Parse(const QByteArray& text)
{
    std::vector<MountEntry> entries;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional fields...] - type source ...
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"));
        if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.device = QString::fromLatin1(fields.at(2));
        entry.root = DecodeMountField(fields.at(3));
        entry.mountPoint = DecodeMountField(fields.at(4));
        entry.fsType = DecodeMountField(fields.at(separator + 1));
        entry.source = DecodeMountField(fields.at(separator + 2));
        if (!entry.mountPoint.startsWith(u'/'))
            continue;
        entries.push_back(std::move(entry));
    }
    return MountTable(std::move(entries));
}

MountTable MountTable::Current()
{
    const FileReadResult read =
        ReadWholeFile(QStringLiteral("/proc/self/mountinfo"), 16 * 1024 * 1024);
    return read.status == FileReadResult::Ok ? Parse(read.data) : MountTable();
}

MountTable::MountTable(std::vector<MountEntry> entries) : m_entries(std::move(entries))
{
    for (const MountEntry& entry : m_entries)
        m_anyMayHang = m_anyMayHang || MayHang(entry.fsType);
}

QString MountTable::HangingMountOf(const QString& path) const
{
    if (!m_anyMayHang)
        return QString();
    const MountEntry* entry = EntryOf(path);
    return entry && MayHang(entry->fsType) ? entry->mountPoint : QString();
}

const MountEntry* MountTable::EntryOf(const QString& path) const
{
    if (!path.startsWith(u'/'))
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : m_entries) {
        const QString& point = entry.mountPoint;
        const bool contains = point == QStringLiteral("/") ||
                              (path.startsWith(point) &&
                               (path.size() == point.size() || path.at(point.size()) == u'/'));
        // The longest wins; of equal ones the last, which is mounted over the others.
        if (contains && (!best || point.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

namespace {
QString WithSlash(const QString& point)
{
    return point.endsWith(u'/') ? point : point + u'/';
}

bool IsRemovable(const MountEntry& entry)
{
    return entry.mountPoint.startsWith(QStringLiteral("/media/")) ||
           entry.mountPoint.startsWith(QStringLiteral("/run/media/"));
}

bool IsDisk(const MountEntry& entry)
{
    static const QStringList images = {QStringLiteral("iso9660"), QStringLiteral("udf"),
                                       QStringLiteral("squashfs")};
    // ZFS names its datasets, not a device; everything else on a disk names its device.
    const bool block =
        entry.source.startsWith(QStringLiteral("/dev/")) || entry.fsType == QStringLiteral("zfs");
    return block && !images.contains(entry.fsType) && !MountTable::IsNetwork(entry.fsType);
}
} // namespace

namespace {
// Whether the folder root of a file system lies within ancestor, a folder of the same one.
bool Within(const QString& root, const QString& ancestor)
{
    return ancestor == QStringLiteral("/") || root == ancestor ||
           root.startsWith(WithSlash(ancestor));
}

// Whether what entry shows is walked already as part of other: the same file system, mounted
// from a folder at or above entry's (an earlier mount of the very same folder counts). The top
// level of a btrfs file system holds its subvolumes as folders, but a subvolume mounted on its
// own is where its files are used: the top level covers none of its mounts.
bool Covers(const MountEntry& other, const MountEntry& entry, bool otherFirst)
{
    const bool btrfsTop = other.fsType == QStringLiteral("btrfs") &&
                          other.root == QStringLiteral("/") && entry.root != other.root;
    return other.device == entry.device && !btrfsTop && Within(entry.root, other.root) &&
           (other.root != entry.root || otherFirst);
}
} // namespace

QStringList MountTable::FixedDrives() const
{
    std::vector<const MountEntry*> disks;
    for (const MountEntry& entry : m_entries)
        if (IsDisk(entry) && !IsRemovable(entry))
            disks.push_back(&entry);
    QStringList drives;
    for (size_t i = 0; i < disks.size(); ++i) {
        bool covered = false;
        for (size_t j = 0; j < disks.size() && !covered; ++j)
            covered = j != i && Covers(*disks[j], *disks[i], j < i);
        const QString drive = WithSlash(disks[i]->mountPoint);
        if (!covered && !drives.contains(drive))
            drives << drive;
    }
    return drives;
}

QStringList MountTable::NetworkMounts() const
{
    QStringList mounts;
    for (const MountEntry& entry : m_entries)
        if (IsNetwork(entry.fsType))
            mounts << WithSlash(entry.mountPoint);
    return mounts;
}

bool MountTable::IsNetwork(const QString& fsType)
{
    static const QStringList network = {
        QStringLiteral("cifs"),  QStringLiteral("smb3"),      QStringLiteral("smbfs"),
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),      QStringLiteral("ncpfs"),
        QStringLiteral("afs"),   QStringLiteral("ceph"),      QStringLiteral("9p"),
        QStringLiteral("sshfs"), QStringLiteral("glusterfs"), QStringLiteral("davfs")};
    // A file system in user space shows its kind after "fuse." ("fuse.sshfs").
    const QString kind = fsType.startsWith(QStringLiteral("fuse.")) ? fsType.mid(5) : fsType;
    return network.contains(kind);
}

bool MountTable::MayHang(const QString& fsType)
{
    return IsNetwork(fsType) || fsType.startsWith(QStringLiteral("fuse"));
}
