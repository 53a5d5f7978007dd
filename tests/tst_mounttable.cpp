// The mount table, read from real-format /proc/self/mountinfo lines.
#include "MountTable.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMountTable : public QObject
{
    Q_OBJECT
private slots:
    void parse();
    void entryOf_data();
    void entryOf();
};

namespace {
const QByteArray Sample =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 27 8:17 / /mnt/my\\040disk rw,relatime shared:20 - ext4 /dev/sdb1 rw\n"
    "41 27 8:1 /srv/data /data rw,relatime - ext4 /dev/sda1 rw\n"
    "42 27 0:50 / /mnt/farm rw master:3 - cifs //nas/farm rw,vers=3.0\n"
    "garbage line\n"
    "43 27 0:51 / /mnt/farm/pc2 rw - nfs4 pc2:/seti rw\n";
}

void TestMountTable::parse()
{
    const MountTable table = MountTable::Parse(Sample);
    QCOMPARE(table.Entries().size(), size_t(6));
    const MountEntry& disk = table.Entries().at(2);
    QCOMPARE(disk.mountPoint, u"/mnt/my disk"_s);
    QCOMPARE(disk.fsType, u"ext4"_s);
    QCOMPARE(disk.source, u"/dev/sdb1"_s);
    QCOMPARE(table.Entries().at(3).root, u"/srv/data"_s); // a bind mount
    QCOMPARE(table.Entries().at(4).fsType, u"cifs"_s);    // optional fields skipped
    QCOMPARE(table.Entries().at(4).source, u"//nas/farm"_s);
}

void TestMountTable::entryOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");
    QTest::newRow("root file system") << u"/home/me/seti/"_s << u"/"_s;
    QTest::newRow("escaped blank") << u"/mnt/my disk/seti/"_s << u"/mnt/my disk"_s;
    QTest::newRow("prefix is not a parent") << u"/mnt/my diskette/"_s << u"/"_s;
    QTest::newRow("nested mount wins") << u"/mnt/farm/pc2/seti/"_s << u"/mnt/farm/pc2"_s;
    QTest::newRow("outer mount") << u"/mnt/farm/pc1/seti/"_s << u"/mnt/farm"_s;
    QTest::newRow("the mount point itself") << u"/data"_s << u"/data"_s;
    QTest::newRow("relative") << u"seti/"_s << QString();
}

void TestMountTable::entryOf()
{
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    const MountTable table = MountTable::Parse(Sample);
    const MountEntry* entry = table.EntryOf(path);
    QCOMPARE(entry ? entry->mountPoint : QString(), mountPoint);
}

QTEST_GUILESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"
