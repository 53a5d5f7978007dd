// Local directory listings on small real trees built by the test.
#include "DirectoryListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestDirectoryListing : public QObject
{
    Q_OBJECT
private slots:
    void everyEntryWithItsKind();
    void whatCannotBeListed();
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

QTEST_GUILESS_MAIN(TestDirectoryListing)
#include "tst_directorylisting.moc"
