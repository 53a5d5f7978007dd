// Local directory listings on small real trees built by the test.
#include "DirectoryListing.h"
#include "LocalFileName.h"
#include "TextFileReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestDirectoryListing : public QObject
{
    Q_OBJECT
private slots:
    void everyEntryWithItsKind();
    void whatCannotBeListed();
    void entryOpenedFromItsListing();
    void namesRoundTripAsBytes_data();
    void namesRoundTripAsBytes();
    void namesThatAreNotUtf8();
    void pathsPastTheSystemLimit();
};

namespace {
QMap<QString, QString> ListAll(const QString& path)
{
    QMap<QString, QString> kinds;
    const auto listing = DirectoryListing::OpenLocal(path);
    if (!listing)
        return kinds;
    DirectoryEntry entry;
    while (listing->Next(&entry))
        kinds.insert(entry.name, entry.isDirectory ? u"dir"_s : u"file"_s);
    return kinds;
}

void Touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// QTemporaryDir removes by decoded names, and so misses names that are not UTF-8 and paths past
// the system's limit.
void RemoveTree(const QTemporaryDir& dir)
{
    QCOMPARE(QProcess::execute(u"rm"_s, {u"-rf"_s, dir.path()}), 0);
}
} // namespace

void TestDirectoryListing::everyEntryWithItsKind()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"seti/deep"_s);
    QDir().mkpath(root + u".hidden"_s);
    QDir().mkpath(root + u"user_info.sah"_s); // a directory named like the searched file
    Touch(root + u"user_info.sah.bak"_s);
    Touch(root + u".dotfile"_s);
    // Names of every length and script come out whole, whatever came before them.
    const QString longName = QString(200, u'x');
    Touch(root + longName);
    Touch(root + u"Grüße κόσμος 🛰"_s);
    QVERIFY(QFile::link(root, root + u"loop"_s));                 // a link back to the root
    QVERIFY(QFile::link(root + u"seti"_s, root + u"to-seti"_s));  // a link to a directory
    QVERIFY(QFile::link(root + u"gone"_s, root + u"dangling"_s)); // a link to nothing
    QCOMPARE(ListAll(root), (QMap<QString, QString>{{u"."_s, u"dir"_s},
                                                    {u".."_s, u"dir"_s},
                                                    {u".hidden"_s, u"dir"_s},
                                                    {u".dotfile"_s, u"file"_s},
                                                    {u"seti"_s, u"dir"_s},
                                                    {u"user_info.sah"_s, u"dir"_s},
                                                    {u"user_info.sah.bak"_s, u"file"_s},
                                                    {u"loop"_s, u"file"_s},
                                                    {u"to-seti"_s, u"file"_s},
                                                    {u"dangling"_s, u"file"_s},
                                                    {longName, u"file"_s},
                                                    {u"Grüße κόσμος 🛰"_s, u"file"_s}}));
}

void TestDirectoryListing::whatCannotBeListed()
{
    QTemporaryDir dir;
    Touch(dir.path() + u"/file"_s);
    QVERIFY(!DirectoryListing::OpenLocal(dir.path() + u"/file"_s));
    QVERIFY(!DirectoryListing::OpenLocal(dir.path() + u"/nowhere"_s));
    QVERIFY(QFile::link(dir.path(), dir.path() + u"/link"_s));
    QVERIFY(!DirectoryListing::OpenLocal(dir.path() + u"/link"_s)); // never through a link
    QDir().mkpath(dir.path() + u"/closed"_s);
    QFile::setPermissions(dir.path() + u"/closed"_s, QFileDevice::Permissions());
    if (::geteuid() != 0) // root reads it anyway
        QVERIFY(!DirectoryListing::OpenLocal(dir.path() + u"/closed"_s));
}

// A subdirectory opened from its parent's listing is the entry just handed out; one swapped for
// a link since it was listed is not entered, and a parked listing opens nothing.
void TestDirectoryListing::entryOpenedFromItsListing()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"seti"_s);
    QDir().mkpath(root + u"swapped"_s);
    QDir().mkpath(root + u"elsewhere"_s);
    Touch(root + u"seti/user_info.sah"_s);
    Touch(root + u"elsewhere/user_info.sah"_s);
    const auto listing = DirectoryListing::OpenLocal(root);
    QVERIFY(listing);
    QVERIFY(!listing->OpensEntries()); // nothing handed out yet
    DirectoryEntry entry;
    QStringList opened;
    while (listing->Next(&entry)) {
        if (entry.name == u"swapped"_s) {
            QVERIFY(QDir(root + u"swapped"_s).removeRecursively());
            QVERIFY(QFile::link(root + u"elsewhere"_s, root + u"swapped"_s));
        }
        if (entry.name != u"seti"_s && entry.name != u"swapped"_s)
            continue;
        QVERIFY(listing->OpensEntries());
        const auto inside = listing->OpenLastEntry();
        DirectoryEntry child;
        while (inside && inside->Next(&child))
            opened << entry.name + u'/' + child.name;
    }
    opened.sort();
    QCOMPARE(opened, (QStringList{u"seti/."_s, u"seti/.."_s, u"seti/user_info.sah"_s}));
    listing->Park();
    QVERIFY(!listing->OpensEntries());
    QVERIFY(!listing->OpenLastEntry());
}

void TestDirectoryListing::namesRoundTripAsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString escaped = QString(QChar(0xDCFF)) + QChar(0xDCFE);
    QTest::newRow("ascii") << QByteArray("seti_1") << u"seti_1"_s;
    QTest::newRow("utf-8") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                         "e \xf0\x9f\x9b\xb0")
                           << u"Grüße 🛰"_s;
    // U+10080's low half is one of the escapes' code units; as half of a pair it is not one.
    QTest::newRow("pair with an escape's low half")
        << QByteArray("\xf0\x90\x82\x80") << QString::fromUcs4(U"\U00010080");
    // U+FEFF is a character of a name, at its start or after others, not a mark to drop.
    QTest::newRow("zero width no-break space") << QByteArray("\xef\xbb\xbf"
                                                             "a\xef\xbb\xbf")
                                               << QString(QChar(0xFEFF)) + u'a' + QChar(0xFEFF);
    QTest::newRow("zero width no-break space after ascii")
        << QByteArray("ab\xef\xbb\xbf") << u"ab"_s + QChar(0xFEFF);
    QTest::newRow("zero width no-break space after a byte that starts nothing")
        << QByteArray("\xff\xef\xbb\xbf") << QString(QChar(0xDCFF)) + QChar(0xFEFF);
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << u"caf"_s + QChar(0xDCE9);
    QTest::newRow("bytes that start nothing") << QByteArray("a\xff\xfe") << u"a"_s + escaped;
    QTest::newRow("cut sequence") << QByteArray("\xe2\x82")
                                  << QString(QChar(0xDCE2)) + QChar(0xDC82);
    QTest::newRow("overlong slash")
        << QByteArray("\xc0\xaf") << QString(QChar(0xDCC0)) + QChar(0xDCAF);
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xbf") << QString(QChar(0xDCED)) + QChar(0xDCB3) + QChar(0xDCBF);
    QTest::newRow("past U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80x")
        << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80) + u'x';
}

// Every name turns into text and back into exactly its bytes; valid UTF-8 is plain text.
void TestDirectoryListing::namesRoundTripAsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(LocalFileName::Decode(bytes), text);
    QCOMPARE(LocalFileName::Encode(text), bytes);
}

// A folder named in bytes that are not UTF-8 is listed, opened and read through by its name.
void TestDirectoryListing::namesThatAreNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray name("seti-\xe9t\xe9");
    const QByteArray folder = QFile::encodeName(dir.path()) + '/' + name;
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/state.sah";
    QCOMPARE(::close(::open(file.constData(), O_WRONLY | O_CREAT, 0600)), 0);
    QString listed;
    for (const QString& entry : ListAll(dir.path()).keys())
        if (entry.startsWith(u"seti-"_s))
            listed = entry;
    QCOMPARE(LocalFileName::Encode(listed), name);
    const QString path = dir.path() + u'/' + listed + u'/';
    QVERIFY(ListAll(path).contains(u"state.sah"_s));
    QVERIFY(LocalFileName::Exists(path + u"state.sah"_s));
    QVERIFY(!LocalFileName::Exists(dir.path() + u"/seti-\u00e9t\u00e9/state.sah"_s));
    QCOMPARE(ReadWholeFile(path + u"state.sah"_s, 100).status, FileReadResult::Ok);
    RemoveTree(dir);
}

// Below 4,096 bytes of path a folder is still listed, and a file in it stamped and read.
void TestDirectoryListing::pathsPastTheSystemLimit()
{
    QTemporaryDir dir;
    int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    QString path = dir.path() + u'/';
    for (int depth = 0; depth < 2000; ++depth) {
        QCOMPARE(::mkdirat(folder, "ab", 0700), 0);
        const int next = ::openat(folder, "ab", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        path += u"ab/"_s;
    }
    const int file = ::openat(folder, "state.sah", O_WRONLY | O_CREAT, 0600);
    QCOMPARE(::write(file, "abc", 3), 3);
    ::close(file);
    ::close(folder);
    QVERIFY(path.size() > 4096);
    QCOMPARE(ListAll(path).value(u"state.sah"_s), u"file"_s);
    QVERIFY(LocalFileName::Exists(path + u"state.sah"_s));
    QVERIFY(StampFile(path + u"state.sah"_s).has_value());
    const FileReadResult read = ReadWholeFile(path + u"state.sah"_s, 100);
    QCOMPARE(read.status, FileReadResult::Ok);
    QVERIFY(!LocalFileName::Exists(path + u"gone/state.sah"_s));
    RemoveTree(dir);
}

QTEST_GUILESS_MAIN(TestDirectoryListing)
#include "tst_directorylisting.moc"
