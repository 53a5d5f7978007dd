// Reading clients on SMB shares, against a real smbd on the loopback interface.
#include "MainFormFixture.h"
#include "NetworkShares.h"
#include "SmbServer.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

class TestSmb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsListsAndChecks();
    void clientOnShareIsSampled();
    void hostThatNeverAnswersFailsInBoundedTime();

private:
    void MakeClient(const QString& name, double cpu, double prog);
    std::unique_ptr<SmbServer> server;
};

void TestSmb::initTestCase()
{
    if (!SmbServer::Available())
        QSKIP("smbd is not installed");
    server = std::make_unique<SmbServer>();
    MakeClient(u"client1"_s, 3600, 0.5);
    QDir().mkpath(server->SharePath() + u"/.hidden/deep"_s);
    QFile big(server->SharePath() + u"/big.sah"_s);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(2 * MaxStateFileBytes));
    big.close();
    QVERIFY(server->Start());
}

void TestSmb::MakeClient(const QString& name, double cpu, double prog)
{
    const QString dir = server->SharePath() + u'/' + name + u'/';
    QDir().mkpath(dir);
    QFile info(dir + u"user_info.sah"_s);
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("type=user info\n");
    MainFormFixture::WriteState(dir, cpu, prog);
}

void TestSmb::readsListsAndChecks()
{
    const auto network = NetworkShares::CreateSmb();
    const QString share = server->ShareUrl();
    const NetworkListing root = network->ListDirectory(share);
    QVERIFY2(root.ok, qPrintable(root.error));
    QStringList directories, files;
    for (const NetworkEntry& entry : root.entries)
        (entry.isDirectory ? directories : files) << entry.name;
    directories.sort();
    QCOMPARE(directories, (QStringList{u"."_s, u".."_s, u".hidden"_s, u"client1"_s}));
    QCOMPARE(files, QStringList{u"big.sah"_s});

    const FileReadResult state = network->ReadFile(share + u"client1/state.sah"_s,
                                                   MaxStateFileBytes);
    QCOMPARE(state.status, FileReadResult::Ok);
    QCOMPARE(state.data, StateFileText(3600, 0.5));
    QCOMPARE(network->ReadFile(share + u"client1/nothing.sah"_s, MaxStateFileBytes).status,
             FileReadResult::Missing);
    QCOMPARE(network->ReadFile(share + u"big.sah"_s, MaxStateFileBytes).status,
             FileReadResult::TooLarge);
    QCOMPARE(network->ReadFile(share + u"client1"_s, MaxStateFileBytes).status,
             FileReadResult::NotRegular);
    QVERIFY(network->FileExists(share + u"client1/user_info.sah"_s));
    QVERIFY(!network->FileExists(share + u".hidden/user_info.sah"_s));
    QVERIFY(!network->ListDirectory(share + u"nowhere/"_s).ok);
}

// A client whose directory is on the share is sampled like a local one, fails while its server
// is down, and comes back with it.
void TestSmb::clientOnShareIsSampled()
{
    MainFormFixture fx;
    MainFormServices services = fx.Services();
    const MainFormServices real = MainFormServices::Real();
    services.Reader = real.Reader;
    services.DirectoryHoldsClient = real.DirectoryHoldsClient;
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    form.Clients.AddClientRow(QString(), server->ShareUrl() + u"client1/"_s);
    QCOMPARE(form.Clients.Cell(1, 1), u"127.0.0.1:%1"_s.arg(server->Port()));
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.5);

    server->Stop();
    form.RefreshButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 20000);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 0);

    MainFormFixture::WriteState(server->SharePath() + u"/client1/"_s, 3700, 0.6);
    QVERIFY(server->Start());
    form.RefreshButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplerCount, 0, 20000);
    QCOMPARE(int(form.Clients.Sample(1)->SampleState), 2);
    QCOMPARE(form.Clients.Sample(1)->Progress, 0.6);
}

// A host that takes the connection and then says nothing: the read gives up on its own.
void TestSmb::hostThatNeverAnswersFailsInBoundedTime()
{
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(silent, 4) == 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const auto network = NetworkShares::CreateSmb();
    const QString url = u"smb://127.0.0.1:%1/pub/state.sah"_s.arg(ntohs(address.sin_port));
    std::atomic<bool> done{false};
    FileReadResult result;
    std::thread reader([&] {
        result = network->ReadFile(url, MaxStateFileBytes);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    reader.join();
    ::close(silent);
    QVERIFY(result.status != FileReadResult::Ok);
}

QTEST_MAIN(TestSmb)
#include "tst_smb.moc"
