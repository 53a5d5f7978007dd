// Several real smbd servers on the loopback interface at once: a frozen one holds up nobody
// else, each port is its own server, a login goes only where it was given, hostile names and
// link loops on a share are walked to their end, and what could not be reached is said.
#include "ClientIconDelegate.h"
#include "ClientTableModel.h"
#include "DirectoryWalk.h"
#include "MainFormFixture.h"
#include "NetworkShares.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "SmbServer.h"
#include "TClientsPage.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
void MakeClient(const QString& dir, double cpu, double prog)
{
    QDir().mkpath(dir);
    QFile info(dir + u"/user_info.sah"_s);
    QVERIFY(info.open(QIODevice::WriteOnly));
    MainFormFixture::WriteState(dir + u'/', cpu, prog);
}

// Runs a request on a thread of its own, so the test can watch others go on meanwhile.
class Pending
{
public:
    explicit Pending(std::function<FileReadResult()> read)
        : m_thread([this, read = std::move(read)] {
              m_result = read();
              m_done = true;
          })
    {
    }
    ~Pending() { m_thread.join(); }
    bool Done() const { return m_done; }
    const FileReadResult& Result() const { return m_result; }

private:
    FileReadResult m_result;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
} // namespace

// The search window over the real network layer, with one server named in its tree.
struct SearchWindow
{
    explicit SearchWindow(const SmbServer& server)
    {
        SettingsStore::SaveSearchServers({u"127.0.0.1:%1"_s.arg(server.Port())});
        SearchServices services;
        services.HostName = [] { return u"seti-box"_s; };
        services.FixedDrives = [] { return QStringList(); };
        services.Network = network;
        services.Environment = {[] { return false; }, [] { return QStringList(); }};
        services.ShowMessage = [this](QWidget*, const QString& text) { messages << text; };
        services.ExecDialog = [](QDialog*) { return int(QDialog::Rejected); };
        services.MountPoints = [] { return QSet<QString>(); };
        form = new TSearchForm(&window, services);
        form->OptionsDlg = new TSearchOptionsDlg(&window);
        form->show();
    }
    QTreeWidgetItem* Node(const QString& caption) const
    {
        for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
            if ((*it)->text(0) == caption)
                return *it;
        return nullptr;
    }
    // Searches the share of that caption alone, once the tree shows it; false if it never does.
    bool Search(const QString& share)
    {
        if (!QTest::qWaitFor([&] { return Node(share) != nullptr; }, 30000))
            return false;
        for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
            if (BoxOf(*it) && BoxOf(*it)->Ticked())
                form->BoxClick(*it);
        form->BoxClick(Node(share));
        form->FindButtonClick();
        return QTest::qWaitFor([&] { return !form->Scheduler; }, 60000);
    }
    // The found nodes: caption, and the location a client made of it would keep.
    QList<QPair<QString, QString>> Found() const
    {
        QList<QPair<QString, QString>> found;
        for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
            if (PictureOf(*it) == imgFound)
                found.append({(*it)->text(0), LocationOf(*it)});
        return found;
    }

    TestSettings settings;
    std::shared_ptr<NetworkShares> network = NetworkShares::CreateSmb();
    QWidget window;
    QStringList messages;
    TSearchForm* form = nullptr;
};

class TestSmbServers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void frozenServerHoldsUpOnlyItsOwnRequests();
    void loginPromptHoldsUpOnlyItsOwnShare();
    void eachPortIsAServerOfItsOwn();
    void killedWorkerCostsNoMoreThanItsRequest();
    void loginGoesOnlyToTheServerItWasGivenFor();
    void hostileNamesAndLinksAreWalkedToTheirEnd();
    void clientOfAFrozenServerShowsAsNotAnswering();
    void searchSaysWhatItCouldNotReach();
    void searchShowsNamesAsTheyAreAndKeepsTheirAddresses();
    void declinedShareIsNotAskedAgainUntilAskedFor();

private:
    QString State(const SmbServer& server, const QString& client,
                  const QString& share = u"pub"_s) const
    {
        return server.ShareUrl(share) + client + u"/state.sah"_s;
    }
    std::unique_ptr<SmbServer> a, b;
};

void TestSmbServers::initTestCase()
{
    if (!SmbServer::Available())
        QSKIP("smbd is not installed");
    a = std::make_unique<SmbServer>();
    b = std::make_unique<SmbServer>();
    // One share name, one client name, other figures: whose data came back is plain to see.
    MakeClient(a->SharePath() + u"/farm1"_s, 3600, 0.5);
    MakeClient(b->SharePath() + u"/farm1"_s, 1800, 0.25);
    MakeClient(b->SharePath() + u"/only-on-b"_s, 100, 0.1);
    MakeClient(a->SharePath(u"locked"_s) + u"/vault"_s, 7200, 0.75);
    MakeClient(b->SharePath(u"locked"_s) + u"/vault"_s, 7200, 0.8);
    QVERIFY(a->Start());
    QVERIFY(b->Start());
}

// Server A frozen mid-answer: B's reads go on as if nothing happened, A's read gives up on its
// own, and the workers stay few.
void TestSmbServers::frozenServerHoldsUpOnlyItsOwnRequests()
{
    const auto network = NetworkShares::CreateSmb();
    QCOMPARE(network->ReadFile(State(*a, u"farm1"_s), MaxStateFileBytes).status,
             FileReadResult::Ok);
    a->Signal(SIGSTOP);
    const auto thaw = qScopeGuard([&] { a->Signal(SIGCONT); });
    Pending frozen([&] { return network->ReadFile(State(*a, u"farm1"_s), MaxStateFileBytes); });
    for (int i = 0; i < 10; ++i) {
        const FileReadResult read = network->ReadFile(State(*b, u"farm1"_s), MaxStateFileBytes);
        QCOMPARE(read.status, FileReadResult::Ok);
        QCOMPARE(read.data, StateFileText(1800, 0.25));
    }
    QVERIFY(!frozen.Done());
    QTRY_VERIFY_WITH_TIMEOUT(frozen.Done(), 30000);
    QCOMPARE(frozen.Result().status, FileReadResult::ReadError);
    QVERIFY(network->Workers() <= 3);
}

// While the user is asked for one share's login, every other share, of the same server and of
// others, is read as before.
void TestSmbServers::loginPromptHoldsUpOnlyItsOwnShare()
{
    const auto network = NetworkShares::CreateSmb();
    std::mutex mutex;
    std::condition_variable answered;
    bool release = false;
    std::atomic<int> asked{0};
    network->SetLoginPrompt([&](const QString&, const QString&, int) {
        ++asked;
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [&] { return release; });
        return std::optional<NetworkLogin>({SmbServer::User(), SmbServer::Password(), {}});
    });
    Pending locked(
        [&] { return network->ReadFile(State(*a, u"vault"_s, u"locked"_s), MaxStateFileBytes); });
    QTRY_COMPARE(asked.load(), 1);
    QCOMPARE(network->ReadFile(State(*a, u"farm1"_s), MaxStateFileBytes).status,
             FileReadResult::Ok);
    QCOMPARE(network->ReadFile(State(*b, u"farm1"_s), MaxStateFileBytes).status,
             FileReadResult::Ok);
    QVERIFY(!locked.Done());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    answered.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(locked.Done(), 30000);
    QCOMPARE(locked.Result().data, StateFileText(7200, 0.75));
}

// Two servers on one host, told apart by their ports only, and a port where nothing listens.
void TestSmbServers::eachPortIsAServerOfItsOwn()
{
    const auto network = NetworkShares::CreateSmb();
    QCOMPARE(network->ReadFile(State(*a, u"farm1"_s), MaxStateFileBytes).data,
             StateFileText(3600, 0.5));
    QCOMPARE(network->ReadFile(State(*b, u"farm1"_s), MaxStateFileBytes).data,
             StateFileText(1800, 0.25));
    QVERIFY(network->FileExists(b->ShareUrl() + u"only-on-b/user_info.sah"_s));
    QVERIFY(!network->FileExists(a->ShareUrl() + u"only-on-b/user_info.sah"_s));
    const QString dead = u"smb://127.0.0.1:%1/pub/"_s.arg(SmbServer::FreePort());
    QVERIFY(network->ReadFile(dead + u"farm1/state.sah"_s, MaxStateFileBytes).status !=
            FileReadResult::Ok);
    QVERIFY(!network->ListDirectory(dead).ok());
    QVERIFY(!network->ListDirectory(u"smb://127.0.0.1:%1"_s.arg(SmbServer::FreePort())).ok());
}

// The workers this process started (children of any of its threads).
QList<int> WorkerPids()
{
    QList<int> pids;
    const QStringList tasks =
        QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile children(u"/proc/self/task/%1/children"_s.arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> listed = children.readAll().simplified().split(' ');
        for (const QByteArray& pid : listed) {
            QFile comm(u"/proc/%1/comm"_s.arg(QString::fromLatin1(pid)));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("vantorel-smb"))
                pids << pid.toInt();
        }
    }
    return pids;
}

// Idle workers killed between requests (as a crash would end them): they are reaped at once,
// with no request to notice, and the next request is served by a new one.
void TestSmbServers::killedWorkerCostsNoMoreThanItsRequest()
{
    const auto network = NetworkShares::CreateSmb();
    // Several workers of one server, idle together.
    {
        std::vector<std::unique_ptr<Pending>> reads;
        for (int i = 0; i < 4; ++i)
            reads.push_back(std::make_unique<Pending>(
                [&] { return network->ReadFile(State(*b, u"farm1"_s), MaxStateFileBytes); }));
        for (const auto& read : reads) {
            QTRY_VERIFY_WITH_TIMEOUT(read->Done(), 30000);
            QCOMPARE(read->Result().status, FileReadResult::Ok);
        }
    }
    const QList<int> before = WorkerPids();
    QVERIFY(!before.isEmpty());
    QVERIFY(network->Workers() >= 1);
    for (int pid : before)
        ::kill(pid, SIGKILL);
    // Reaped, not left behind as zombies, and forgotten.
    QTRY_VERIFY([&] {
        const QList<int> now = WorkerPids();
        return std::none_of(before.begin(), before.end(),
                            [&](int pid) { return now.contains(pid); });
    }());
    QTRY_COMPARE(network->Workers(), 0);
    QCOMPARE(network->ReadFile(State(*b, u"farm1"_s), MaxStateFileBytes).data,
             StateFileText(1800, 0.25));
}

// The same user and password would open both servers' locked shares: still, B is asked for its
// own login, and A's is never offered to it.
void TestSmbServers::loginGoesOnlyToTheServerItWasGivenFor()
{
    const auto network = NetworkShares::CreateSmb();
    QStringList asked;
    network->SetLoginPrompt([&](const QString& server, const QString& share, int) {
        asked << server + u'/' + share;
        return std::optional<NetworkLogin>({SmbServer::User(), SmbServer::Password(), {}});
    });
    QCOMPARE(network->ReadFile(State(*a, u"vault"_s, u"locked"_s), MaxStateFileBytes).data,
             StateFileText(7200, 0.75));
    QCOMPARE(network->ReadFile(State(*b, u"vault"_s, u"locked"_s), MaxStateFileBytes).data,
             StateFileText(7200, 0.8));
    QCOMPARE(asked, (QStringList{u"127.0.0.1:%1/locked"_s.arg(a->Port()),
                                 u"127.0.0.1:%1/locked"_s.arg(b->Port())}));
    // Given, each login serves its own server from then on.
    QCOMPARE(network->ReadFile(State(*a, u"vault"_s, u"locked"_s), MaxStateFileBytes).status,
             FileReadResult::Ok);
    QCOMPARE(asked.size(), 2);
}

// Names a share's owner can plant: escapes that would name other folders, link loops the server
// follows, a second way into a client's folder. The walk ends, and finds each client once.
void TestSmbServers::hostileNamesAndLinksAreWalkedToTheirEnd()
{
    const QString root = a->SharePath() + u"/hostile"_s;
    QDir().mkpath(root + u"/%2e%2e"_s);
    QDir().mkpath(root + u"/A"_s);
    MakeClient(root + u"/%41"_s, 10, 0.1);
    MakeClient(root + u"/100%25"_s, 10, 0.1);
    MakeClient(root + u"/real"_s, 10, 0.1);
    QDir().mkpath(root + u"/x"_s);
    QDir().mkpath(root + u"/y"_s);
    QVERIFY(QFile::link(u"."_s, root + u"/self"_s));
    QVERIFY(QFile::link(u"../y"_s, root + u"/x/to-y"_s));
    QVERIFY(QFile::link(u"../x"_s, root + u"/y/to-x"_s));
    QVERIFY(QFile::link(u"real"_s, root + u"/alias"_s));

    const auto network = NetworkShares::CreateSmb();
    const QString url = a->ShareUrl() + u"hostile/"_s;
    DirectoryWalk walk(
        url, [&](const QString& path) { return DirectoryListing::OpenNetwork(*network, path); },
        nullptr, {}, &NetworkPathName);
    QStringList found;
    DirectoryEntry entry;
    int entries = 0;
    while (walk.Next(&entry) && ++entries < 10000)
        if (!entry.isDirectory && entry.name == u"user_info.sah"_s)
            found << DisplayPath(walk.Path()).mid(DisplayPath(url).size());
    QVERIFY2(entries < 10000, "the walk did not end");
    found.sort();
    // The client behind the link is found once, under whichever of its two names came first.
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.mid(0, 2), (QStringList{u"%41/"_s, u"100%25/"_s}));
    QVERIFY(found[2] == u"real/"_s || found[2] == u"alias/"_s);
    // Each find is a location that reads its own client, not the folder its name decodes to.
    const FileReadResult read =
        network->ReadFile(url + NetworkPathName(u"%41"_s) + u"/state.sah"_s, MaxStateFileBytes);
    QCOMPARE(read.status, FileReadResult::Ok);
}

// A client whose read does not come back within a sampling interval is not shown as working,
// and its hint says since when; its first good reading turns it back.
void TestSmbServers::clientOfAFrozenServerShowsAsNotAnswering()
{
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const auto network = NetworkShares::CreateSmb();
    services.Reader = [network](const QString& path) {
        return network->ReadFile(path, MaxStateFileBytes);
    };
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    form.Clients.AddClientRow(u"Far"_s, a->ShareUrl() + u"farm1/"_s);
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
    ClientIconDelegate* icons = form.TabSetiClients->IconDelegate;
    QCOMPARE(icons->StateText(1), u"Working"_s);

    a->Signal(SIGSTOP);
    auto thaw = qScopeGuard([&] { a->Signal(SIGCONT); });
    const double asked = fx.shared->now.load();
    form.RefreshButton->click();
    QCOMPARE(icons->StateText(1), u"Working"_s); // within its interval: not late yet
    fx.shared->now = asked + (form.Timer1->interval() / 1000.0 + 1) / SecondsPerDay;
    QCOMPARE(icons->StateText(1), u"Not answering"_s);
    QVERIFY(icons->ImageIndex(1) != 1);
    const QModelIndex icon = form.TabSetiClients->Model->index(0, 0);
    QCOMPARE(icon.data(Qt::ToolTipRole).toString(),
             u"Not answering since "_s + ToDateTime(asked).toString(u"HH:mm:ss"_s));

    thaw.dismiss();
    a->Signal(SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 30000);
    form.RefreshButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 30000);
    QCOMPARE(icons->StateText(1), u"Working"_s);
    QVERIFY(!icon.data(Qt::ToolTipRole).isValid());
}

// A share that wants a login nobody gave, and a server frozen before its walk: the run ends, and
// its status and its "Show Seti(s)" message say which were not searched to the end, and why.
void TestSmbServers::searchSaysWhatItCouldNotReach()
{
    SearchWindow search(*a);
    TSearchForm* form = search.form;
    const auto node = [&](const QString& caption) { return search.Node(caption); };
    QStringList& messages = search.messages;
    const QString locked = a->ServerUrl() + u"/locked"_s;
    QTRY_VERIFY_WITH_TIMEOUT(node(locked), 30000);
    form->BoxClick(node(locked));
    form->FindButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form->Scheduler, 30000);
    QCOMPARE(form->StatusPanel0->text(),
             u"Seti(s) Found: 0 - Not searched to the end: %1 (needs a login)"_s.arg(locked));
    form->ShowSetiButtonClick();
    QCOMPARE(messages.last(), u"No Seti Clients Found\nNot searched to the end: %1 (needs a "
                              u"login)"_s.arg(locked));

    form->BoxClick(node(locked));
    const QString pub = a->ServerUrl() + u"/pub"_s;
    form->BoxClick(node(pub));
    a->Signal(SIGSTOP);
    const auto thaw = qScopeGuard([&] { a->Signal(SIGCONT); });
    form->FindButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form->Scheduler, 60000);
    QVERIFY2(form->StatusPanel0->text().endsWith(pub + u" (its server stopped answering)"_s),
             qPrintable(form->StatusPanel0->text()));
}

// A share whose folders are named like escapes: the search shows each name as it is, and the
// location it keeps reads that very folder.
void TestSmbServers::searchShowsNamesAsTheyAreAndKeepsTheirAddresses()
{
    MakeClient(b->SharePath() + u"/100%25"_s, 4000, 0.4);
    MakeClient(b->SharePath() + u"/a b#c;d@e"_s, 5000, 0.5);
    QDir().mkpath(b->SharePath() + u"/100%"_s);
    SearchWindow search(*b);
    const QString share = b->ServerUrl() + u"/pub"_s;
    QVERIFY(search.Search(share));
    QMap<QString, QByteArray> read;
    for (const auto& [caption, location] : search.Found())
        read.insert(caption,
                    search.network->ReadFile(location + u"state.sah"_s, MaxStateFileBytes).data);
    QCOMPARE(read.keys(), (QStringList{share + u"/100%25/"_s, share + u"/a b#c;d@e/"_s,
                                       share + u"/farm1/"_s, share + u"/only-on-b/"_s}));
    QCOMPARE(read.value(share + u"/100%25/"_s), StateFileText(4000, 0.4));
    QCOMPARE(read.value(share + u"/a b#c;d@e/"_s), StateFileText(5000, 0.5));
}

// A login the user declined is not asked for again when the search window shows again, nor at
// the next search; asked for again by name, it is.
void TestSmbServers::declinedShareIsNotAskedAgainUntilAskedFor()
{
    SearchWindow search(*a);
    std::atomic<int> asked{0};
    search.network->SetLoginPrompt([&](const QString&, const QString&, int) {
        ++asked;
        return std::optional<NetworkLogin>();
    });
    const QString locked = a->ServerUrl() + u"/locked"_s;
    QVERIFY(search.Search(locked));
    QCOMPARE(asked.load(), 1);
    search.form->hide();
    search.form->show();
    QVERIFY(search.Search(locked));
    QCOMPARE(asked.load(), 1);
    QVERIFY(search.form->StatusPanel0->text().endsWith(u"(needs a login)"_s));
    search.network->ForgetRefusal(locked);
    QVERIFY(search.Search(locked));
    QCOMPARE(asked.load(), 2);
}

QTEST_MAIN(TestSmbServers)
#include "tst_smbservers.moc"
