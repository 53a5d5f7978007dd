// The browse tree above the network layer, with a scripted network in its place.
#include "MountTable.h"
#include "NetworkBrowser.h"
#include "ScriptedShares.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Builds the browser's view of this machine from two callbacks: whether an interface is up, and
// which network mounts exist. Both lambdas capture by value, so the environment stays valid after
// the arguments are gone.
NetworkEnvironment Environment(bool interface, QStringList mounts = {})
{
    return {[interface] { return interface; }, [mounts] { return mounts; }};
}

// Keeps the order of the resources, so a comparison checks the sequence as well as the contents.
// The status is not looked at: an enumeration without resources gives an empty list whatever its
// status.
QStringList Names(const NetworkEnumeration& enumeration)
{
    QStringList names;
    for (const NetworkResource& resource : enumeration.resources)
        names << resource.remoteName;
    return names;
}
} // namespace

// Each test walks the tree as a caller would: Enumerate(nullptr) gives the top, and the address of
// a resource from one result opens the next level. Each browser gets its own ScriptedShares, so no
// listing or record of requests passes from one test to another.
class TestNetworkBrowser : public QObject
{
    Q_OBJECT
private slots:
    void noNetworkOnlyWithNothingToShow_data();
    void noNetworkOnlyWithNothingToShow();
    void treeFromWorkgroupsNamedServersAndMounts();
    void quietNetworkIsNotAnError();
    void realErrorsBelowTheTopAreReported();
    void onlyContainersAreListed();
    void networkFileSystems_data();
    void networkFileSystems();
};

// The first row has none of the three sources and alone expects NoNetwork. Each later row turns on
// exactly one source, which shows that any of them is enough by itself.
void TestNetworkBrowser::noNetworkOnlyWithNothingToShow_data()
{
    QTest::addColumn<bool>("interface");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<bool>("noNetwork");
    QTest::newRow("loopback only") << false << QStringList() << QStringList() << true;
    QTest::newRow("an interface is up") << true << QStringList() << QStringList() << false;
    QTest::newRow("a server named by hand")
        << false << QStringList{u"127.0.0.1:4445"_s} << QStringList() << false;
    QTest::newRow("a network mount")
        << false << QStringList() << QStringList{u"/mnt/nas/"_s} << false;
}

void TestNetworkBrowser::noNetworkOnlyWithNothingToShow()
{
    QFETCH(bool, interface);
    QFETCH(QStringList, named);
    QFETCH(QStringList, mounts);
    QFETCH(bool, noNetwork);
    const auto shares = std::make_shared<ScriptedShares>();
    NetworkBrowser browser(shares, Environment(interface, mounts));
    browser.SetNamedServers(named);
    const NetworkEnumeration top = browser.Enumerate(nullptr);
    QCOMPARE(top.status == NetworkEnumeration::NoNetwork, noNetwork);
    // The casts give both sides the same type, which QCOMPARE requires. NoNetwork comes with no
    // resources, and otherwise there is exactly one, the provider.
    QCOMPARE(top.resources.size(), noNetwork ? size_t(0) : size_t(1));
    // Without this condition the "loopback only" row would read element 0 of an empty list.
    if (!noNetwork) {
        QCOMPARE(top.resources[0].kind, NetworkResource::Provider);
        QVERIFY(top.resources[0].remoteName.isEmpty());
    }
    QVERIFY(shares->Asked().isEmpty()); // the top level never waits on the network
}

void TestNetworkBrowser::treeFromWorkgroupsNamedServersAndMounts()
{
    // Shared with the browser, so the test can still ask the script which addresses were
    // requested.
    const auto shares = std::make_shared<ScriptedShares>();
    shares->listings[u"smb://"_s] = {{u"HOME"_s, NetworkEntryKind::Workgroup},
                                     {u"OFFICE"_s, NetworkEntryKind::Workgroup}};
    shares->listings[u"smb://HOME"_s] = {{u"ATTIC"_s, NetworkEntryKind::Server},
                                         {u"DEN"_s, NetworkEntryKind::Server}};
    NetworkBrowser browser(shares, Environment(true, {u"/mnt/nas/"_s}));
    browser.SetNamedServers({u"files.example.org"_s, u"10.0.0.5:4445"_s});
    const NetworkEnumeration top = browser.Enumerate(nullptr);
    // The provider gives what it knows at once; the browse, which takes longest, comes next.
    const NetworkEnumeration provider = browser.Enumerate(&top.resources[0]);
    QCOMPARE(provider.status, NetworkEnumeration::Ok);
    QCOMPARE(Names(provider),
             (QStringList{u"smb://files.example.org"_s, u"smb://10.0.0.5:4445"_s, u"/mnt/nas/"_s}));
    QVERIFY(shares->Asked().isEmpty());
    QCOMPARE(provider.resources[0].kind, NetworkResource::Server);
    QVERIFY(provider.resources[0].container);
    QCOMPARE(provider.resources[2].kind, NetworkResource::DiskShare);
    QVERIFY(!provider.resources[2].container);
    // Must stand before the dereference below: a failing QVERIFY leaves the test, so an empty next
    // is never followed.
    QVERIFY(provider.next);
    const NetworkEnumeration workgroups = browser.Enumerate(&*provider.next);
    QCOMPARE(Names(workgroups), (QStringList{u"HOME"_s, u"OFFICE"_s}));
    QCOMPARE(workgroups.resources[0].kind, NetworkResource::Domain);
    // The chain of continuations ends here: provider first, then the workgroups, then nothing
    // more.
    QVERIFY(!workgroups.next);

    const NetworkEnumeration servers = browser.Enumerate(&workgroups.resources[0]);
    QCOMPARE(Names(servers), (QStringList{u"smb://ATTIC"_s, u"smb://DEN"_s}));
    QVERIFY(servers.resources[0].container);
}

void TestNetworkBrowser::quietNetworkIsNotAnError()
{
    const auto shares = std::make_shared<ScriptedShares>(); // nothing answers
    NetworkBrowser browser(shares, Environment(true));
    browser.SetNamedServers({u"nas"_s});
    const NetworkEnumeration top = browser.Enumerate(nullptr);
    const NetworkEnumeration provider = browser.Enumerate(&top.resources[0]);
    QCOMPARE(Names(provider), QStringList{u"smb://nas"_s});
    const NetworkEnumeration workgroups = browser.Enumerate(&*provider.next);
    // The browse for workgroups counts as Ok with an empty list even though nothing answered. The
    // test after this one expects an Error for a workgroup or server that does not answer.
    QCOMPARE(workgroups.status, NetworkEnumeration::Ok);
    QVERIFY(workgroups.resources.empty());
    // Exactly one request was made, by the workgroup step. Opening the provider asked nothing, not
    // even about the server named by hand.
    QCOMPARE(shares->Asked(), QStringList{u"smb://"_s});
}

void TestNetworkBrowser::realErrorsBelowTheTopAreReported()
{
    const auto shares = std::make_shared<ScriptedShares>();
    NetworkBrowser browser(shares, Environment(true));
    // These resources are made by hand because a script without listings would never hand out a
    // workgroup to open.
    for (const NetworkResource& container :
         {NetworkResource{NetworkResource::Domain, u"HOME"_s, true, u"smb://HOME"_s},
          NetworkResource{NetworkResource::Server, u"smb://nas"_s, true, u"smb://nas"_s}}) {
        const NetworkEnumeration failed = browser.Enumerate(&container);
        QCOMPARE(failed.status, NetworkEnumeration::Error);
        QCOMPARE(failed.error, u"Host is down"_s);
    }
}

void TestNetworkBrowser::onlyContainersAreListed()
{
    const auto shares = std::make_shared<ScriptedShares>();
    // Of six shares two remain. IPC$, the printer and the modem are no disk shares; C$ is one by
    // its kind, so it is the name that keeps it out.
    shares->listings[u"smb://nas"_s] = {
        {u"music"_s, NetworkEntryKind::DiskShare},  {u"C$"_s, NetworkEntryKind::DiskShare},
        {u"IPC$"_s, NetworkEntryKind::IpcShare},    {u"laser"_s, NetworkEntryKind::PrinterShare},
        {u"modem"_s, NetworkEntryKind::CommsShare}, {u"backup"_s, NetworkEntryKind::DiskShare}};
    NetworkBrowser browser(shares, Environment(true));
    const NetworkResource server{NetworkResource::Server, u"smb://nas"_s, true, u"smb://nas"_s};
    const NetworkEnumeration listed = browser.Enumerate(&server);
    QCOMPARE(Names(listed), (QStringList{u"smb://nas/music"_s, u"smb://nas/backup"_s}));
    // A disk share is a leaf of this tree. Opening one gives NotContainer, a status of its own, so
    // callers can tell it from a failure.
    const NetworkEnumeration share = browser.Enumerate(&listed.resources[0]);
    QCOMPARE(share.status, NetworkEnumeration::NotContainer);
}

void TestNetworkBrowser::networkFileSystems_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("network");
    for (const char* type : {"cifs", "smb3", "nfs", "nfs4", "fuse.sshfs", "sshfs"})
        QTest::newRow(type) << QString::fromLatin1(type) << true;
    // A "fuse." prefix alone does not decide: "fuse.sshfs" above is a network file system, while
    // "fuse.portal" and "fuse.gvfsd-fuse" are not.
    for (const char* type :
         {"ext4", "tmpfs", "fuseblk", "fuse.portal", "fuse.gvfsd-fuse", "overlay"})
        QTest::newRow(type) << QString::fromLatin1(type) << false;
}

void TestNetworkBrowser::networkFileSystems()
{
    QFETCH(QString, type);
    QFETCH(bool, network);
    QCOMPARE(MountTable::IsNetwork(type), network);
}

// The .moc file is included after this because the Q_OBJECT class is defined in a .cpp file, not
// in a header.
QTEST_MAIN(TestNetworkBrowser)
#include "tst_networkbrowser.moc"
