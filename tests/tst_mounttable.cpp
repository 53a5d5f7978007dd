// The mount table, read from real-format /proc/self/mountinfo lines.
#include "ClientComputer.h"
#include "MountTable.h"
#include "MountedLocations.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMountTable : public QObject
{
    Q_OBJECT
private slots:
    void parse();
    void entryOf_data();
    void entryOf();
    void fixedDrivesAndNetworkMounts();
    void btrfsSubvolumesAreDrives_data();
    void btrfsSubvolumesAreDrives();
    void computerOfALocation_data();
    void computerOfALocation();
    void mountedLocationsFollowTheMounts();
};

namespace {
const QByteArray Sample =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 27 8:17 / /mnt/my\\040disk rw,relatime shared:20 - ext4 /dev/sdb1 rw\n"
    "41 27 8:1 /srv/data /data rw,relatime - ext4 /dev/sda1 rw\n"
    "42 27 0:50 / /mnt/farm rw master:3 - cifs //nas/farm rw,vers=3.0\n"
    "garbage line\n"
    "43 27 0:51 / /mnt/farm/pc2 rw - nfs4 pc2:/seti rw\n"
    "44 42 8:33 / /mnt/farm/usb rw - ext4 /dev/sdc1 rw\n";
}

void TestMountTable::parse()
{
    const MountTable table = MountTable::Parse(Sample);
    QCOMPARE(table.Entries().size(), size_t(7));
    const MountEntry& disk = table.Entries().at(2);
    QCOMPARE(disk.mountPoint, u"/mnt/my disk"_s);
    QCOMPARE(disk.fsType, u"ext4"_s);
    QCOMPARE(disk.source, u"/dev/sdb1"_s);
    QCOMPARE(table.Entries().at(3).root, u"/srv/data"_s); // a bind mount
    QCOMPARE(table.Entries().at(4).fsType, u"cifs"_s);    // optional fields skipped
    QCOMPARE(table.Entries().at(4).source, u"//nas/farm"_s);
}

// The mount a path lies under, and whether a read there may hang.
void TestMountTable::entryOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("hanging");
    QTest::newRow("root file system") << u"/home/me/seti/"_s << u"/"_s << QString();
    QTest::newRow("escaped blank") << u"/mnt/my disk/seti/"_s << u"/mnt/my disk"_s << QString();
    QTest::newRow("prefix is not a parent") << u"/mnt/my diskette/"_s << u"/"_s << QString();
    QTest::newRow("nested mount wins")
        << u"/mnt/farm/pc2/seti/"_s << u"/mnt/farm/pc2"_s << u"/mnt/farm/pc2"_s;
    QTest::newRow("outer mount") << u"/mnt/farm/pc1/seti/"_s << u"/mnt/farm"_s << u"/mnt/farm"_s;
    QTest::newRow("local disk inside a share")
        << u"/mnt/farm/usb/seti/"_s << u"/mnt/farm/usb"_s << QString();
    QTest::newRow("the mount point itself") << u"/data"_s << u"/data"_s << QString();
    QTest::newRow("relative") << u"seti/"_s << QString() << QString();
}

void TestMountTable::entryOf()
{
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    QFETCH(QString, hanging);
    const MountTable table = MountTable::Parse(Sample);
    const MountEntry* entry = table.EntryOf(path);
    QCOMPARE(entry ? entry->mountPoint : QString(), mountPoint);
    QCOMPARE(table.HangingMountOf(path), hanging);
    // With nothing mounted that may hang, every path is plainly local.
    const MountTable local = MountTable::Parse(Sample.left(Sample.indexOf("42 27")));
    QCOMPARE(local.HangingMountOf(path), QString());
}

// A desktop's real table: the root disk, a second disk with a blank in its name, the EFI
// partition, a bind mount and the same disk mounted twice, a USB stick, a DVD, package images,
// memory and pseudo file systems, and network mounts of every kind.
void TestMountTable::fixedDrivesAndNetworkMounts()
{
    const MountTable table = MountTable::Parse(
        "22 1 0:21 / /sys rw,nosuid - sysfs sysfs rw\n"
        "23 1 0:5 / /dev rw,nosuid - devtmpfs udev rw,size=8g\n"
        "25 1 0:22 / /run rw - tmpfs tmpfs rw\n"
        "26 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "27 26 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "30 26 259:1 / /boot/efi rw - vfat /dev/nvme0n1p1 rw\n"
        "31 26 8:17 / /mnt/big\\040disk rw shared:9 - xfs /dev/sdb1 rw\n"
        "32 26 8:17 / /srv/again rw - xfs /dev/sdb1 rw\n"
        "33 26 259:2 /home/shared /export rw - ext4 /dev/nvme0n1p2 rw\n"
        "34 26 8:33 / /media/me/STICK rw - vfat /dev/sdc1 rw\n"
        "35 26 11:0 / /run/media/me/DVD ro - iso9660 /dev/sr0 ro\n"
        "36 26 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "37 26 0:40 / /tmp rw - tmpfs tmpfs rw\n"
        "38 26 0:41 / /mnt/nas rw - cifs //nas/seti rw\n"
        "39 26 0:42 / /mnt/lab rw - nfs4 lab:/seti rw\n"
        "40 26 0:43 / /mnt/remote rw - fuse.sshfs me@pc:/seti rw\n"
        "41 26 7:1 / /mnt/image rw - ext4 /dev/loop1 rw\n"
        "42 26 0:44 / /tank rw - zfs tank/data rw\n"
        "43 26 0:45 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n");
    QCOMPARE(table.FixedDrives(), (QStringList{u"/"_s, u"/boot/efi/"_s, u"/mnt/big disk/"_s,
                                               u"/mnt/image/"_s, u"/tank/"_s}));
    QCOMPARE(table.NetworkMounts(),
             (QStringList{u"/mnt/nas/"_s, u"/mnt/lab/"_s, u"/mnt/remote/"_s}));
}

void TestMountTable::btrfsSubvolumesAreDrives_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("drives");
    // Fedora's layout: the root is the subvolume "root", the homes the subvolume "home".
    QTest::newRow("fedora root subvolume")
        << QByteArray("60 1 0:35 /root / rw - btrfs /dev/vda3 rw,subvol=/root\n"
                      "61 60 0:35 /home /home rw - btrfs /dev/vda3 rw,subvol=/home\n"
                      "62 60 252:2 / /boot rw - ext4 /dev/vda2 rw\n")
        << QStringList{u"/"_s, u"/home/"_s, u"/boot/"_s};
    // The file system's top level mounted beside its subvolumes: each is a drive of its own.
    QTest::newRow("top level mounted")
        << QByteArray("60 1 0:35 /@ / rw - btrfs /dev/sda2 rw\n"
                      "61 60 0:35 /@home /home rw - btrfs /dev/sda2 rw\n"
                      "62 60 0:35 /@snapshots /.snapshots rw - btrfs /dev/sda2 rw\n"
                      "63 60 0:35 / /mnt/top rw - btrfs /dev/sda2 rw\n")
        << QStringList{u"/"_s, u"/home/"_s, u"/.snapshots/"_s, u"/mnt/top/"_s};
    // Binds: a folder of the root's own file system (walked under /), a subvolume's folder
    // (walked under /home), and the same subvolume shown twice.
    QTest::newRow("bind mounts")
        << QByteArray("60 1 0:35 /@ / rw - btrfs /dev/sda2 rw\n"
                      "61 60 0:35 /@home /home rw - btrfs /dev/sda2 rw\n"
                      "64 60 0:35 /@/srv/seti /seti rw - btrfs /dev/sda2 rw\n"
                      "65 60 0:35 /@home/ann/seti /mnt/ann rw - btrfs /dev/sda2 rw\n"
                      "66 60 0:35 /@home /srv/homes rw - btrfs /dev/sda2 rw\n"
                      "67 60 0:35 /@data /data rw - btrfs /dev/sda2 rw\n")
        << QStringList{u"/"_s, u"/home/"_s, u"/data/"_s};
}

// Every mounted disk file system is a drive once, subvolumes and all; what another drive's walk
// reaches already is not offered again.
void TestMountTable::btrfsSubvolumesAreDrives()
{
    QFETCH(QByteArray, table);
    QTEST(MountTable::Parse(table).FixedDrives(), "drives");
}

void TestMountTable::computerOfALocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("computer");
    QTest::newRow("local disk") << u"/home/ann/seti/"_s << QString();
    QTest::newRow("share") << u"smb://Attic/seti/c1/"_s << u"Attic"_s;
    QTest::newRow("share on a port, with a user") << u"smb://ann@nas:4455/s/"_s << u"nas"_s;
    QTest::newRow("share by address") << u"smb://[::1]:445/s/"_s << u"[::1]"_s;
    QTest::newRow("cifs mount") << u"/mnt/nas/seti/"_s << u"nas"_s;
    QTest::newRow("nfs mount") << u"/net/farm/c2/"_s << u"farm"_s;
    QTest::newRow("sshfs mount") << u"/home/ann/remote/c3/"_s << u"lab7"_s;
    QTest::newRow("nfs by address") << u"/net/six/c4/"_s << u"fd00::6"_s;
}

// The computer that holds a client's files: a share's server, a network mount's host, or none.
void TestMountTable::computerOfALocation()
{
    QFETCH(QString, location);
    QFETCH(QString, computer);
    const MountTable table =
        MountTable::Parse("27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "50 27 0:50 / /mnt/nas rw - cifs //nas/public rw\n"
                          "51 27 0:51 / /net/farm rw - nfs4 farm:/export/seti rw\n"
                          "52 27 0:52 / /home/ann/remote rw - fuse.sshfs ann@lab7:/home/ann rw\n"
                          "53 27 0:53 / /net/six rw - nfs [fd00::6]:/seti rw\n");
    QCOMPARE(ComputerOfLocation(location, table), computer);
}

// Worked out once per mount table: a share mounted or gone between passes must still move a
// client to its computer and to the file system its reads wait on.
void TestMountTable::mountedLocationsFollowTheMounts()
{
    const QByteArray root = "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const QByteArray withShare = root + "50 27 0:50 / /mnt/nas rw - cifs //nas/public rw\n";
    const QString mounted = u"/mnt/nas/seti/c1/"_s;
    MountedLocations locations;
    QVERIFY(locations.Update(MountTable::Parse(root), 1));
    QCOMPARE(locations.ComputerOf(mounted), QString());
    QCOMPARE(locations.FileSystemOf(mounted), QString());

    QVERIFY(locations.Update(MountTable::Parse(withShare), 1));
    QCOMPARE(locations.ComputerOf(mounted), u"nas"_s);
    QCOMPARE(locations.FileSystemOf(mounted), u"/mnt/nas"_s);
    QVERIFY(!locations.Update(MountTable::Parse(withShare), 1));
    QCOMPARE(locations.FileSystemOf(mounted), u"/mnt/nas"_s);
    // Servers and BOINC computers each wait on their own, whatever their names' case.
    QCOMPARE(locations.FileSystemOf(u"smb://Attic/seti/c1/"_s), u"smb://attic"_s);
    QCOMPARE(locations.FileSystemOf(u"boinc://Cruncher/slot/3/"_s), u"boinc://cruncher:31416"_s);

    QVERIFY(locations.Update(MountTable::Parse(root), 1));
    QCOMPARE(locations.ComputerOf(mounted), QString());
    QCOMPARE(locations.FileSystemOf(mounted), QString());
}

QTEST_GUILESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"
