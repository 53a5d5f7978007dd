// The browse levels against a real browse master: two servers with nmbd and smbd in network
// namespaces of their own (with-browse-network.sh). A fresh browse master needs some 20 to 30
// seconds to gather its list, so each level is asked again until it answers.
#include "NetworkBrowser.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
QStringList Names(const NetworkEnumeration& enumeration)
{
    QStringList names;
    for (const NetworkResource& resource : enumeration.resources)
        names << resource.remoteName;
    return names;
}

// Enumerates until every one of wanted is listed, for at most two minutes.
NetworkEnumeration EnumerateUntil(const NetworkBrowser& browser, const NetworkResource& container,
                                  const QStringList& wanted)
{
    QElapsedTimer clock;
    clock.start();
    NetworkEnumeration listed;
    // Servers announce themselves at growing intervals (1, 2, 4 minutes after they start); a
    // browse master that missed the first announcements hears the one at 3 minutes.
    while (clock.elapsed() < 240000) {
        listed = browser.Enumerate(&container);
        const QStringList names = Names(listed);
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&](const QString& name) { return names.contains(name); }))
            break;
        QTest::qWait(2000);
    }
    return listed;
}
} // namespace

class TestBrowse : public QObject
{
    Q_OBJECT
private slots:
    void workgroupsServersAndShares();
    void nameThatDoesNotResolveFails();
};

void TestBrowse::workgroupsServersAndShares()
{
    const QString skip = qEnvironmentVariable("VANTOREL_BROWSE_SKIP");
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QStringList servers = qEnvironmentVariable("VANTOREL_BROWSE_SERVERS").split(u' ');
    QCOMPARE(servers.size(), 2);
    NetworkBrowser browser(NetworkShares::CreateSmb(), NetworkEnvironment::Real());

    const NetworkEnumeration top = browser.Enumerate(nullptr);
    QCOMPARE(top.status, NetworkEnumeration::Ok);
    QCOMPARE(top.resources.size(), size_t(1));
    QVERIFY(browser.Enumerate(&top.resources[0]).next);
    const NetworkEnumeration provider =
        EnumerateUntil(browser, *browser.Enumerate(&top.resources[0]).next, {u"VTESTGRP"_s});
    QVERIFY2(Names(provider).contains(u"VTESTGRP"_s), qPrintable(Names(provider).join(u", "_s)));
    const NetworkResource& workgroup =
        *std::find_if(provider.resources.begin(), provider.resources.end(),
                      [](const NetworkResource& r) { return r.remoteName == u"VTESTGRP"_s; });
    QCOMPARE(workgroup.kind, NetworkResource::Domain);

    const QStringList wanted{u"smb://"_s + servers[0], u"smb://"_s + servers[1]};
    const NetworkEnumeration listed = EnumerateUntil(browser, workgroup, wanted);
    QCOMPARE(listed.status, NetworkEnumeration::Ok);
    for (const QString& server : wanted)
        QVERIFY2(Names(listed).contains(server), qPrintable(Names(listed).join(u", "_s)));

    // Below a browsed server, its shares over the default protocols; the hidden one left out.
    const NetworkResource& server =
        *std::find_if(listed.resources.begin(), listed.resources.end(),
                      [&](const NetworkResource& r) { return r.remoteName == wanted[0]; });
    const NetworkEnumeration shares = browser.Enumerate(&server);
    QCOMPARE(shares.status, NetworkEnumeration::Ok);
    QCOMPARE(Names(shares), QStringList{wanted[0] + u"/files"_s});
}

// Looked up by DNS and by broadcast on this private network; nobody answers, and the read fails
// on its own instead of waiting for ever.
void TestBrowse::nameThatDoesNotResolveFails()
{
    const QString skip = qEnvironmentVariable("VANTOREL_BROWSE_SKIP");
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const auto network = NetworkShares::CreateSmb();
    std::atomic<bool> done{false};
    FileReadResult read;
    NetworkListing listing;
    std::thread reader([&] {
        read = network->ReadFile(u"smb://VTNOSUCHHOST/files/state.sah"_s, 65536);
        listing = network->ListDirectory(u"smb://VTNOSUCHHOST"_s);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    reader.join();
    QVERIFY(read.status != FileReadResult::Ok);
    QCOMPARE(listing.status, NetworkListing::Failed);
    QVERIFY(!listing.error.isEmpty());
}

QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
