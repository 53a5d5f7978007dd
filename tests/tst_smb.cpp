// Reading clients on SMB shares, against a real smbd on the loopback interface.
#include "AppWindows.h"
#include "DirectoryWalk.h"
#include "MainFormFixture.h"
#include "NetworkBrowser.h"
#include "NetworkShares.h"
#include "SmbServer.h"
#include "TOKRightDlg.h"
#include "TaskStateFile.h"
#include "TaskStateText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

// One server, started in initTestCase, serves every slot: its share "pub" is open to guests, while
// "locked" wants a login. The slots run in the order declared here, and the files they add or
// rewrite stay for the later ones. So readsListsAndChecks, which expects an exact listing and the
// first state of client1, must come before the slots that add the boinc folder or write new
// values. Most slots create their own NetworkShares, so that logins and refusals remembered in one
// do not reach the next.
class TestSmb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void libraryStaysOutOfTheProgram();
    void readsListsAndChecks();
    void serverListsItsDiskShares();
    void refusedShareAsksForLogin();
    void loginGivesUpAfterThreeOrWhenUserDoes();
    void clientOnShareIsSampled();
    void taskSlotOnShareIsAcceptedAndSampled();
    void locationTypedInEditDialogIsChecked();
    void hostThatNeverAnswersFailsInBoundedTime();
    void walkOfAShareFindsItsClients();

private:
    void MakeClient(const QString& name, double cpu, double prog, const QString& share = u"pub"_s);
    std::unique_ptr<SmbServer> server;
};

void TestSmb::initTestCase()
{
    // A skip in initTestCase skips all the other slots too, so none of them has to check for a
    // null server.
    if (!SmbServer::Available())
        QSKIP("smbd is not installed");
    server = std::make_unique<SmbServer>();
    // The two clients have different figures, so reading the wrong one would be noticed.
    MakeClient(u"client1"_s, 3600, 0.5);
    MakeClient(u"client2"_s, 7200, 0.25, u"locked"_s);
    // A folder only its owner may read: refused, but not for want of a login.
    QDir().mkpath(server->SharePath() + u"/private"_s);
    QFile::setPermissions(server->SharePath() + u"/private"_s,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The nested folder gives the listing a hidden name and the walk something to descend into.
    QDir().mkpath(server->SharePath() + u"/.hidden/deep"_s);
    QFile big(server->SharePath() + u"/big.sah"_s);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize gives the file its length without writing any data: twice the limit, so that reading
    // it must be refused for its size.
    QVERIFY(big.resize(2 * MaxStateFileBytes));
    big.close();
    QVERIFY(server->Start());
}

void TestSmb::MakeClient(const QString& name, double cpu, double prog, const QString& share)
{
    const QString dir = server->SharePath(share) + u'/' + name + u'/';
    QDir().mkpath(dir);
    // What is written here may stay in the QFile's buffer until info is destroyed on return, so
    // the client is complete only once this method has ended.
    QFile info(dir + u"user_info.sah"_s);
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("type=user info\n");
    MainFormFixture::WriteState(dir, cpu, prog);
}

namespace {
// Linux lists the files mapped into a process in /proc/self/maps, so a loaded library appears
// there by its path. The search text stops after ".so" and therefore matches whatever version
// number follows.
bool SmbLibraryMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libsmbclient.so");
}
} // namespace

// The SMB client library, with the Samba libraries under it, runs in worker processes only:
// never part of the program's start, nor of its process once shares are used.
void TestSmb::libraryStaysOutOfTheProgram()
{
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const auto network = NetworkShares::CreateSmb();
    services.Network = network; // the window sets up its login prompt on it, as at start-up
    const TMainForm form(services);
    // Making the form and setting up its prompt must not start a worker; the first access to a
    // share does.
    QCOMPARE(network->Workers(), 0);
    QVERIFY(network->FileExists(server->ShareUrl() + u"client1/user_info.sah"_s));
    QCOMPARE(network->Workers(), 1);
    // Checked after a share has really been read, when a library loaded on demand would be mapped.
    QVERIFY(!SmbLibraryMapped());

    // Without its worker program, a share fails at once and says why.
    const auto broken = NetworkShares::CreateSmb(u"/nonexistent/vantorel-smb-worker"_s);
    // The failure comes back in the listing as a status and a text, and a worker that could not
    // start is not counted.
    const NetworkListing listing = broken->ListDirectory(server->ShareUrl());
    QCOMPARE(listing.status, NetworkListing::Failed);
    QCOMPARE(listing.error, u"the SMB worker could not be started"_s);
    QCOMPARE(broken->Workers(), 0);
}

void TestSmb::readsListsAndChecks()
{
    const auto network = NetworkShares::CreateSmb();
    const QString share = server->ShareUrl();
    const NetworkListing root = network->ListDirectory(share);
    QVERIFY2(root.ok(), qPrintable(root.error));
    QStringList directories, files;
    for (const NetworkEntry& entry : root.entries)
        (entry.isDirectory() ? directories : files) << entry.name;
    directories.sort();
    // The listing includes "." and ".." like any other names, so whoever descends into folders has
    // to pass over them.
    QCOMPARE(directories, (QStringList{u"."_s, u".."_s, u".hidden"_s, u"client1"_s, u"private"_s}));
    QCOMPARE(files, QStringList{u"big.sah"_s});

    // The second argument limits how much may be read. The checks below go through the results a
    // caller can tell apart: read, missing, over the limit and not a regular file.
    const FileReadResult state =
        network->ReadFile(share + u"client1/state.sah"_s, MaxStateFileBytes);
    QCOMPARE(state.status, FileReadResult::Ok);
    QCOMPARE(state.data, StateFileText(3600, 0.5));
    QCOMPARE(network->ReadFile(share + u"client1/nothing.sah"_s, MaxStateFileBytes).status,
             FileReadResult::Missing);
    QCOMPARE(network->ReadFile(share + u"big.sah"_s, MaxStateFileBytes).status,
             FileReadResult::TooLarge);
    QCOMPARE(network->ReadFile(share + u"client1"_s, MaxStateFileBytes).status,
             FileReadResult::NotRegular);
    QVERIFY(network->FileExists(share + u"client1/user_info.sah"_s));
    // The folder exists here but the file does not, so the answer must be about the file.
    QVERIFY(!network->FileExists(share + u".hidden/user_info.sah"_s));
    QVERIFY(!network->ListDirectory(share + u"nowhere/"_s).ok());
    // Refused, but not for want of a login: nobody is asked.
    bool asked = false;
    // Returning nullopt stands for a user who gives up. The prompt is set only to record whether
    // it is called.
    network->SetLoginPrompt([&](const QString&, const QString&, int) {
        asked = true;
        return std::nullopt;
    });
    // The status is Failed, not the Refused that the locked share gives when no login is
    // available.
    QCOMPARE(network->ListDirectory(share + u"private/"_s).status, NetworkListing::Failed);
    QVERIFY(!asked);
}

// The shares a server offers, and the ones the browse tree shows of them.
void TestSmb::serverListsItsDiskShares()
{
    const auto network = NetworkShares::CreateSmb();
    const NetworkListing listing = network->ListDirectory(server->ServerUrl());
    QVERIFY2(listing.ok(), qPrintable(listing.error));
    QMap<QString, NetworkEntryKind> kinds;
    // Shares of every kind come back from ListDirectory; leaving some out is up to NetworkBrowser,
    // tested below.
    for (const NetworkEntry& entry : listing.entries)
        kinds.insert(entry.name, entry.kind);
    QCOMPARE(kinds.value(u"pub"_s), NetworkEntryKind::DiskShare);
    QCOMPARE(kinds.value(u"hidden$"_s), NetworkEntryKind::DiskShare);
    QCOMPARE(kinds.value(u"IPC$"_s), NetworkEntryKind::IpcShare);
    QCOMPARE(kinds.value(u"printer"_s), NetworkEntryKind::PrinterShare);

    NetworkEnvironment environment{[] { return true; }, [] { return QStringList(); }};
    NetworkBrowser browser(network, environment);
    const QString named = u"127.0.0.1:%1"_s.arg(server->Port());
    browser.SetNamedServers({named});
    // A null argument asks for the top level. The resources are then passed on by pointer, so each
    // enumeration must stay alive while the next one is made from it.
    const NetworkEnumeration top = browser.Enumerate(nullptr);
    QCOMPARE(top.resources.size(), size_t(1));
    const NetworkEnumeration inside = browser.Enumerate(&top.resources[0]);
    const auto found =
        std::find_if(inside.resources.begin(), inside.resources.end(),
                     [&](const NetworkResource& r) { return r.remoteName == server->ServerUrl(); });
    QVERIFY(found != inside.resources.end());
    QCOMPARE(found->kind, NetworkResource::Server);
    const NetworkEnumeration shares = browser.Enumerate(&*found);
    QCOMPARE(shares.status, NetworkEnumeration::Ok);
    QStringList names;
    for (const NetworkResource& share : shares.resources) {
        QCOMPARE(share.kind, NetworkResource::DiskShare);
        names << share.remoteName;
    }
    names.sort();
    // Of the shares seen above, the printer and IPC$ are gone, and so is hidden$, although its
    // kind is a disk share.
    QCOMPARE(names,
             (QStringList{server->ServerUrl() + u"/locked"_s, server->ServerUrl() + u"/pub"_s}));
}

// A share that refuses guests asks for a login; a wrong password is asked again, the right
// one opens the share, and is not asked for again.
void TestSmb::refusedShareAsksForLogin()
{
    const auto network = NetworkShares::CreateSmb();
    QList<int> attempts;
    QStringList hosts;
    // Attempts are counted from 1, so the first answer is a wrong password and the second the
    // right one.
    network->SetLoginPrompt([&](const QString& host, const QString& share, int attempt) {
        attempts << attempt;
        hosts << host + u'/' + share;
        return std::optional<NetworkLogin>(
            {SmbServer::User(), attempt == 1 ? u"wrong"_s : SmbServer::Password(), u"WORKGROUP"_s});
    });
    const QString state = server->ShareUrl(u"locked"_s) + u"client2/state.sah"_s;
    const FileReadResult read = network->ReadFile(state, MaxStateFileBytes);
    QCOMPARE(read.status, FileReadResult::Ok);
    QCOMPARE(read.data, StateFileText(7200, 0.25));
    // A single ReadFile went through both attempts: asking again happens inside the call, and its
    // caller sees only the final Ok.
    QCOMPARE(attempts, (QList<int>{1, 2}));
    const QString asked = u"127.0.0.1:%1/locked"_s.arg(server->Port());
    QCOMPARE(hosts, (QStringList{asked, asked}));
    QVERIFY(network->FileExists(server->ShareUrl(u"locked"_s) + u"client2/user_info.sah"_s));
    QVERIFY(network->ListDirectory(server->ShareUrl(u"locked"_s)).ok());
    // Two further accesses have not added an attempt, so the login that worked is kept for the
    // share.
    QCOMPARE(attempts.size(), 2);
    // The server's guest share is read as before: the login went only to its own share.
    QCOMPARE(
        network->ReadFile(server->ShareUrl() + u"client1/state.sah"_s, MaxStateFileBytes).status,
        FileReadResult::Ok);
    QCOMPARE(attempts.size(), 2);
}

void TestSmb::loginGivesUpAfterThreeOrWhenUserDoes()
{
    const QString state = server->ShareUrl(u"locked"_s) + u"client2/state.sah"_s;
    const auto network = NetworkShares::CreateSmb();
    // With no prompt set, nobody can be asked. A read reports the refusal as a plain ReadError,
    // while a listing keeps it apart as Refused.
    QCOMPARE(network->ReadFile(state, MaxStateFileBytes).status, FileReadResult::ReadError);
    QCOMPARE(network->ListDirectory(server->ShareUrl(u"locked"_s)).status, NetworkListing::Refused);

    int asked = 0;
    bool giveUp = false;
    // The function reads giveUp by reference, so the same prompt can change its behaviour further
    // down.
    network->SetLoginPrompt([&](const QString&, const QString&, int) {
        ++asked;
        return giveUp ? std::nullopt
                      : std::optional<NetworkLogin>({SmbServer::User(), u"wrong"_s, QString()});
    });
    QCOMPARE(network->ReadFile(state, MaxStateFileBytes).status, FileReadResult::ReadError);
    QCOMPARE(asked, NetworkShares::MaxLoginAttempts);
    QCOMPARE(network->ReadFile(state, MaxStateFileBytes).status, FileReadResult::ReadError);
    // The second read fails without another question, because the refusal of the share is
    // remembered. Otherwise each file on it would ask the user anew.
    QCOMPARE(asked, NetworkShares::MaxLoginAttempts);

    // Clears the remembered refusal, so that the next access asks again. The URL of a file on the
    // share is enough to name it.
    network->ForgetRefusal(state);
    giveUp = true;
    QCOMPARE(network->ReadFile(state, MaxStateFileBytes).status, FileReadResult::ReadError);
    // Giving up ends the questions after one, not after the maximum.
    QCOMPARE(asked, NetworkShares::MaxLoginAttempts + 1);
    QVERIFY(!network->FileExists(state));
    // Giving up is remembered just like wrong passwords: FileExists says no without asking.
    QCOMPARE(asked, NetworkShares::MaxLoginAttempts + 1);
}

// A client whose directory is on the share is sampled like a local one, fails while its server
// is down, and comes back with it.
void TestSmb::clientOnShareIsSampled()
{
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const MainFormServices real = MainFormServices::Real();
    // Reading and checking directories use the real functions, while the other services remain
    // those of the fixture.
    services.Reader = real.Reader;
    services.DirectoryHoldsClient = real.DirectoryHoldsClient;
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    form.Clients.AddClientRow(QString(), server->ShareUrl() + u"client1/"_s);
    // No name was given, so the row takes the host and port from the URL.
    QCOMPARE(form.Clients.Cell(1, 1), u"127.0.0.1:%1"_s.arg(server->Port()));
    form.RefreshButton->click();
    // Sampling goes on in the background after the click, and the count is back at 0 when it has
    // finished.
    QTRY_COMPARE(form.SamplerCount, 0);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.5);

    server->Stop();
    form.RefreshButton->click();
    // Finding out that a server is gone may take longer than the usual five seconds of
    // QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 20000);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 0);

    // New figures are written while the server is down, so the 0.6 below can only come from a
    // fresh read and not from the earlier 0.5.
    MainFormFixture::WriteState(server->SharePath() + u"/client1/"_s, 3700, 0.6);
    QVERIFY(server->Start());
    form.RefreshButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 20000);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.6);
}

// A BOINC data directory shared over the network: a busy slot is a client, an idle one is not.
void TestSmb::taskSlotOnShareIsAcceptedAndSampled()
{
    const QString busy = server->SharePath() + u"/boinc/slots/0/"_s;
    QDir().mkpath(busy);
    QDir().mkpath(server->SharePath() + u"/boinc/slots/1/"_s);
    QFile task(busy + QString::fromLatin1(TaskStateFileName));
    QVERIFY(task.open(QIODevice::WriteOnly));
    task.write(TaskStateText(4301.51288, 0.386102));
    // The file is closed first so that its whole text is on disk when the share is read.
    task.close();
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const MainFormServices real = MainFormServices::Real();
    services.Reader = real.Reader;
    services.DirectoryHoldsClient = real.DirectoryHoldsClient;
    QVERIFY(services.DirectoryHoldsClient(server->ShareUrl() + u"boinc/slots/0/"_s));
    // Slot 1 exists but holds no state file, so the folder alone is not enough to count as a
    // client.
    QVERIFY(!services.DirectoryHoldsClient(server->ShareUrl() + u"boinc/slots/1/"_s));
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    form.Clients.AddClientRow(QString(), server->ShareUrl() + u"boinc/slots/0/"_s);
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.386102);
}

// A client moved to a share by typing its URL in the edit dialog: the dialog checks the share
// off the main thread, and the client is then sampled from there.
void TestSmb::locationTypedInEditDialogIsChecked()
{
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const MainFormServices real = MainFormServices::Real();
    services.Reader = real.Reader;
    services.DirectoryHoldsClient = real.DirectoryHoldsClient;
    services.Network = real.Network;
    TMainForm form(services);
    OKRightDlg = new TOKRightDlg(&form);
    // The form owns the dialog and deletes it, so the global pointer must not outlive the form.
    // The guard is declared after the form and therefore runs before it is destroyed, also when a
    // failed check leaves the slot early.
    const auto forget = qScopeGuard([] { OKRightDlg = nullptr; });
    form.SaveCheckBox->setChecked(false);
    form.Clients.AddClientRow(u"Moved"_s, fx.MakeClient(u"local"_s, 10, 0.9));
    form.Clients.SetCurrentRow(1);
    QString typed = server->ShareUrl() + u"nowhere/"_s;
    // Takes the place of the modal dialog: it types the location and accepts. It reads typed by
    // reference, so the second run below enters another one.
    fx.execDialog = [&](QDialog*) {
        OKRightDlg->PathEdit->setText(typed);
        return int(QDialog::Accepted);
    };
    form.ClientEditButtonClick();
    QCOMPARE(fx.messages, QStringList{u"No Seti clients there - not changed."_s});
    // The rejected location must leave the row with its local directory.
    QVERIFY(!form.Clients.Cell(5, 1).startsWith(u"smb:"_s));

    MainFormFixture::WriteState(server->SharePath() + u"/client1/"_s, 3800, 0.7);
    typed = server->ShareUrl() + u"client1/"_s;
    form.ClientEditButtonClick();
    // Still only the message from the first try: the second change is accepted without one.
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(form.Clients.Cell(5, 1), typed);
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.7);
}

// A host that takes the connection and then says nothing: the read gives up on its own.
void TestSmb::hostThatNeverAnswersFailsInBoundedTime()
{
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system choose a free one. getsockname then writes the
    // chosen port back into address, and the URL is built from it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // Nothing ever calls accept. The kernel still completes the connection for a listening socket,
    // so the client gets through and then waits for an answer that never comes.
    QVERIFY(::listen(silent, 4) == 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const auto network = NetworkShares::CreateSmb();
    const QString url = u"smb://127.0.0.1:%1/pub/state.sah"_s.arg(ntohs(address.sin_port));
    std::atomic<bool> done{false};
    FileReadResult result;
    // The read blocks, so it has a thread of its own while this one watches the time.
    std::thread reader([&] {
        result = network->ReadFile(url, MaxStateFileBytes);
        // Set after result is written, so a true value means that the result is complete.
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    reader.join();
    ::close(silent);
    QVERIFY(result.status != FileReadResult::Ok);
}

void TestSmb::walkOfAShareFindsItsClients()
{
    QDir().mkpath(server->SharePath() + u"/.hidden/deep/seti"_s);
    // An empty file is enough, since the walk below looks only at the name.
    QFile hidden(server->SharePath() + u"/.hidden/deep/seti/user_info.sah"_s);
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const auto network = NetworkShares::CreateSmb();
    const QString root = server->ShareUrl() + u'/';
    // The walk opens each directory through this function, so the same walk can run over a share.
    // The function holds network by reference, which must therefore outlive the walk.
    DirectoryWalk walk(
        root, [&](const QString& url) { return DirectoryListing::OpenNetwork(*network, url); },
        nullptr);
    QStringList found;
    DirectoryEntry entry;
    while (walk.Next(&entry))
        if (!entry.isDirectory && entry.name == u"user_info.sah"_s)
            found << walk.Path();
    found.sort();
    // The folder it may not read is passed over.
    QCOMPARE(found, (QStringList{root + u".hidden/deep/seti/"_s, root + u"client1/"_s}));
}

QTEST_MAIN(TestSmb)
#include "tst_smb.moc"
