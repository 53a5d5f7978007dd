// The search's depth-first walk: order, stop rule, unreadable directories, links and mounts.
#include "DirectoryWalk.h"
#include "MountTable.h"
#include "ScriptedTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Every entry as "directory|name", until the walk ends; stop is requested after stopAfter.
QStringList Walk(const Tree& tree, const QString& stopAfter = QString(), size_t* mostOpen = nullptr)
{
    bool stop = false;
    DirectoryWalk walk(u"/r/"_s, Scripted(tree), [&] { return stop; }, {u"/r/mnt/"_s});
    QStringList seen;
    DirectoryEntry entry;
    while (walk.Next(&entry)) {
        if (entry.name != u"."_s && entry.name != u".."_s)
            seen << walk.Path() + u'|' + entry.name;
        if (mostOpen)
            *mostOpen = std::max(*mostOpen, walk.OpenListings());
        if (walk.Path() + entry.name == stopAfter)
            stop = true;
    }
    return seen;
}

const Tree Sample{{u"/r/"_s, {u"a/"_s, u"user_info.sah"_s, u"b/"_s, u"mnt/"_s, u"locked/"_s}},
                  {u"/r/a/"_s, {u"deep/"_s, u"x"_s}},
                  {u"/r/a/deep/"_s, {u"user_info.sah"_s}},
                  {u"/r/b/"_s, {u"y"_s}},
                  {u"/r/mnt/"_s, {u"never"_s}}};
} // namespace

class TestDirectoryWalk : public QObject
{
    Q_OBJECT
private slots:
    void depthFirstInListingOrder();
    void stopIsHonouredOnlyWhenAListingEnds_data();
    void stopIsHonouredOnlyWhenAListingEnds();
    void oneOpenListingPerLevel();
    void rootThatCannotBeListed();
    void realTreeWithALinkLoop();
    void realMountBelowIsNotEntered();
    void deepRealTreeKeepsFewHandlesOpen();
};

void TestDirectoryWalk::depthFirstInListingOrder()
{
    QCOMPARE(Walk(Sample), (QStringList{u"/r/|a"_s, u"/r/a/|deep"_s, u"/r/a/deep/|user_info.sah"_s,
                                        u"/r/a/|x"_s, u"/r/|user_info.sah"_s, u"/r/|b"_s,
                                        u"/r/b/|y"_s, u"/r/|mnt"_s, u"/r/|locked"_s}));
}

void TestDirectoryWalk::stopIsHonouredOnlyWhenAListingEnds_data()
{
    QTest::addColumn<QString>("stopAfter");
    QTest::addColumn<QString>("last");
    // Reads on into "deep", which holds no directories, and stops when its listing runs out.
    QTest::newRow("stop in the root, before a directory")
        << u"/r/a"_s << u"/r/a/deep/|user_info.sah"_s;
    QTest::newRow("stop deep down")
        << u"/r/a/deep/user_info.sah"_s << u"/r/a/deep/|user_info.sah"_s;
    // The rest of the root's listing is read, and "b" entered; "b" running out stops it.
    QTest::newRow("stop after returning to the root") << u"/r/user_info.sah"_s << u"/r/b/|y"_s;
    // "locked" cannot be opened: that is a stop check too.
    QTest::newRow("stop at the last entry") << u"/r/mnt"_s << u"/r/|locked"_s;
}

void TestDirectoryWalk::stopIsHonouredOnlyWhenAListingEnds()
{
    QFETCH(QString, stopAfter);
    QFETCH(QString, last);
    QCOMPARE(Walk(Sample, stopAfter).last(), last);
}

void TestDirectoryWalk::oneOpenListingPerLevel()
{
    Tree deep{{u"/r/"_s, {u"1/"_s}}};
    QString path = u"/r/"_s;
    for (int level = 1; level <= 200; ++level) {
        path += QString::number(level) + u'/';
        deep[path] = {QString::number(level + 1) + u'/', u"f"_s};
    }
    size_t mostOpen = 0;
    QCOMPARE(Walk(deep, QString(), &mostOpen).size(), 401);
    QCOMPARE(mostOpen, size_t(201));
}

void TestDirectoryWalk::rootThatCannotBeListed()
{
    QVERIFY(Walk(Tree{}).isEmpty());
}

// On a real file system: links are listed but never followed, so a loop ends.
void TestDirectoryWalk::realTreeWithALinkLoop()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"seti/client"_s);
    QFile info(root + u"seti/client/user_info.sah"_s);
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.close();
    QVERIFY(QFile::link(root, root + u"seti/loop"_s));
    DirectoryWalk walk(root, &DirectoryListing::OpenLocal, [] { return false; });
    QStringList found;
    int entries = 0;
    DirectoryEntry entry;
    while (walk.Next(&entry)) {
        ++entries;
        if (!entry.isDirectory && entry.name == u"user_info.sah"_s)
            found << walk.Path();
    }
    QCOMPARE(found, QStringList{root + u"seti/client/"_s});
    QCOMPARE(entries, 3 + 4 + 3); // root, seti (with the link), client; "." and ".." in each
}

// Another file system mounted below the root is a drive of its own: listed, not entered.
void TestDirectoryWalk::realMountBelowIsNotEntered()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"mounted"_s);
    if (::mount("tmpfs", QFile::encodeName(root + u"mounted"_s).constData(), "tmpfs", 0,
                "size=1m") != 0)
        QSKIP("mounting is not permitted here");
    QFile inside(root + u"mounted/user_info.sah"_s);
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    QSet<QString> mountPoints;
    const MountTable table = MountTable::Current();
    for (const MountEntry& entry : table.Entries())
        mountPoints.insert(entry.mountPoint + u'/');
    DirectoryWalk walk(
        root, &DirectoryListing::OpenLocal, [] { return false; }, mountPoints);
    QStringList paths;
    DirectoryEntry entry;
    while (walk.Next(&entry))
        paths << walk.Path() + entry.name;
    ::umount2(QFile::encodeName(root + u"mounted"_s).constData(), MNT_DETACH);
    QVERIFY(paths.contains(root + u"mounted"_s));
    QVERIFY(!paths.contains(root + u"mounted/user_info.sah"_s));
}

// Thousands of levels deep, the walk reaches the bottom and back with only so many handles open,
// and still hands out every entry of the levels it parked.
void TestDirectoryWalk::deepRealTreeKeepsFewHandlesOpen()
{
    QTemporaryDir dir;
    constexpr int Depth = 1500;
    int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    for (int depth = 0; depth < Depth; ++depth) {
        // A file after the folder in each level, handed out once the walk comes back up.
        ::close(::openat(folder, "z", O_WRONLY | O_CREAT, 0600));
        QCOMPARE(::mkdirat(folder, "d", 0700), 0);
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    ::close(::openat(folder, "user_info.sah", O_WRONLY | O_CREAT, 0600));
    ::close(folder);
    const auto openHandles = [] { return QDir(u"/proc/self/fd"_s).count(); };
    const auto before = openHandles();
    DirectoryWalk walk(dir.path() + u'/', &DirectoryListing::OpenLocal, [] { return false; });
    DirectoryEntry entry;
    int files = 0;
    qsizetype mostHandles = 0;
    while (walk.Next(&entry)) {
        if (entry.name == u"user_info.sah"_s)
            mostHandles = openHandles() - before;
        files += entry.isDirectory ? 0 : 1;
    }
    QCOMPARE(files, Depth + 1);
    QVERIFY2(mostHandles <= qsizetype(DirectoryWalk::OpenLevels) + 2,
             QByteArray::number(mostHandles));
    QCOMPARE(QProcess::execute(u"rm"_s, {u"-rf"_s, dir.path()}), 0);
}

QTEST_GUILESS_MAIN(TestDirectoryWalk)
#include "tst_directorywalk.moc"
