// "Scan the local network" in the search window, against ten real BOINC clients in network
// namespaces on a bridge the test makes (see with-boinc-network.sh). The program runs inside a
// namespace whose only networks are that bridge and loopback: the scan never leaves them.
#include "NetworkScan.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "TSearchForm.h"
#include "TestSettings.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include <cmath>

using namespace Qt::StringLiterals;

class TestScan : public QObject
{
    Q_OBJECT
private slots:
    void scanFindsTheNetworksClientsAndNothingElse();
    void stopEndsTheScanAtOnce();

private:
    std::unique_ptr<TSearchForm> MakeForm();
    QStringList Listed() const;
    TestSettings m_settings;
    TSearchForm* m_form = nullptr;
};

std::unique_ptr<TSearchForm> TestScan::MakeForm()
{
    const QString skip = qEnvironmentVariable("VANTOREL_SCAN_SKIP");
    if (!skip.isEmpty() || qEnvironmentVariableIsEmpty("VANTOREL_SCAN_CLIENTS"))
        return nullptr;
    // A server named with a port of its own: the scan probes that port too.
    SettingsStore::SaveSearchServers(
        {u"10.79.0.12:%1"_s.arg(qEnvironmentVariable("VANTOREL_SCAN_PORT"))});
    SearchServices services = SearchServices::Real();
    services.HostName = [] { return u"scanner"_s; };
    services.FixedDrives = [] { return QStringList(); };
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    services.ShowMessage = [](QWidget*, const QString&) {};
    services.Confirm = [](QWidget*, const QString&) { return false; }; // no wide network here
    auto form = std::make_unique<TSearchForm>(nullptr, services);
    form->show();
    m_form = form.get();
    return form;
}

QStringList TestScan::Listed() const
{
    QStringList listed;
    if (QTreeWidgetItem* branch = m_form->BoincBranch())
        for (int i = 0; i < branch->childCount(); ++i)
            listed << LocationOf(branch->child(i));
    listed.sort();
    return listed;
}

void TestScan::scanFindsTheNetworksClientsAndNothingElse()
{
    const auto form = MakeForm();
    if (!form)
        QSKIP(qPrintable(u"needs with-boinc-network.sh: "_s +
                         qEnvironmentVariable("VANTOREL_SCAN_SKIP")));
    QStringList expected;
    for (const QString& client :
         qEnvironmentVariable("VANTOREL_SCAN_CLIENTS").split(u' ', Qt::SkipEmptyParts))
        expected << u"boinc://"_s + client + u'/';
    expected.sort();
    QCOMPARE(expected.size(), 11);
    // The one network of this namespace: 253 addresses to probe on two ports.
    const ScanPlan::Plan plan = ScanPlan::Of(ScanPlan::ThisComputers());
    QCOMPARE(plan.networks, QStringList{u"10.79.0.0/24"_s});
    QCOMPARE(plan.addresses.size(), size_t(253));
    QElapsedTimer clock;
    clock.start();
    form->ScanLocalNetwork();
    QVERIFY(form->Scanning());
    QVERIFY(form->StopButton->isEnabled());
    // Every probe has its time limit, and a bounded number run at once.
    const int rounds = int(std::ceil(2.0 * 253 / NetworkScan::Parallel));
    const qint64 limit = rounds * NetworkScan::Timeout.count() + 5000;
    QTRY_VERIFY_WITH_TIMEOUT(!form->Scanning(), int(limit));
    QVERIFY2(clock.elapsed() < limit, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(Listed(), expected);
    QCOMPARE(form->NetworkStatus->text(),
             u"Scan of 10.79.0.0/24 done: 11 BOINC client(s) found."_s);
    // The client that shuts us out is listed with a word of why.
    QTreeWidgetItem* refuser = nullptr;
    for (int i = 0; i < form->BoincBranch()->childCount(); ++i)
        if (LocationOf(form->BoincBranch()->child(i)) == u"boinc://10.79.0.20:31416/"_s)
            refuser = form->BoincBranch()->child(i);
    QVERIFY(refuser);
    QVERIFY(refuser->toolTip(0).contains(u"remote_hosts.cfg"_s));
    QCOMPARE(PictureOf(refuser), int(imgComputer));
    // Each client that answered is found, as a search finds it, and is named by its address:
    // OK adds them. The one that shuts us out is only listed.
    QCOMPARE(form->FoundCount, 10);
    QCOMPARE(form->StatusPanel0->text(), u"Seti(s) Found: 10"_s);
    QCOMPARE(refuser->childCount(), 0);
    QTreeWidgetItem* second = nullptr;
    for (int i = 0; i < form->BoincBranch()->childCount(); ++i)
        if (LocationOf(form->BoincBranch()->child(i)) == u"boinc://10.79.0.12:31500/"_s)
            second = form->BoincBranch()->child(i);
    QVERIFY(second && second->childCount() == 1);
    QCOMPARE(PictureOf(second->child(0)), int(imgFound));
    QCOMPARE(form->SuggestedName(second->child(0)), u"10.79.0.12:31500"_s);
}

void TestScan::stopEndsTheScanAtOnce()
{
    const auto form = MakeForm();
    if (!form)
        QSKIP(qPrintable(u"needs with-boinc-network.sh: "_s +
                         qEnvironmentVariable("VANTOREL_SCAN_SKIP")));
    form->ScanLocalNetwork();
    QTRY_VERIFY(form->NetworkStatus->text().startsWith(u"Scanning 10.79.0.0/24: "_s));
    QElapsedTimer clock;
    clock.start();
    form->StopButton->click();
    QVERIFY(!form->Scanning());
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(form->NetworkStatus->text().startsWith(u"Scan of 10.79.0.0/24 stopped: "_s));
    const QStringList listed = Listed();
    // Nothing it had not told comes after.
    QTest::qWait(300);
    QCOMPARE(Listed(), listed);
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
