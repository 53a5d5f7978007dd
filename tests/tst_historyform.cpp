// The window's history: a restart that looks like none, the History page, and its export.
#include "ClientDisplays.h"
#include "ClientIconDelegate.h"
#include "MainFormFixture.h"
#include "SqliteHold.h"
#include "TClientsPage.h"
#include "TGraphPage.h"
#include "THistoryPage.h"
#include "TOptionsPage.h"
#include "WorkUnitChart.h"
#include "WorkUnitModel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
struct Chart
{
    std::vector<std::pair<QRgb, int>> points;
    bool operator==(const Chart& other) const { return points == other.points; }
};

Chart ChartOf(const ClientSample& sample)
{
    Chart chart;
    const ChartHistory& history = ClientDisplays::Of(sample)->History;
    for (int i = 0; i < history.Count(); ++i)
        chart.points.emplace_back(history.At(i).color, history.At(i).value);
    return chart;
}
} // namespace

class TestHistoryForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void restartGoesOnWhereItStopped();
    void historyPageShowsAndExportsFinishedWork();
    void unusableHistoryIsToldOnceAndSamplingGoesOn();
    void heldHistoryIsToldInTheWindowAndOnTheDesktop();
    void exportFromTheCommandLine_data();
    void exportFromTheCommandLine();

private:
    // One pass: the clock moves on and the window reads every client.
    void Pass(TMainForm& form, double seconds = 30);
    std::unique_ptr<TMainForm> MakeForm();

    std::unique_ptr<MainFormFixture> fx;
    QString historyPath;
};

void TestHistoryForm::init()
{
    fx = std::make_unique<MainFormFixture>();
    historyPath = fx->settings->Path() + u"/data/history.sqlite"_s;
}

std::unique_ptr<TMainForm> TestHistoryForm::MakeForm()
{
    MainFormServices services = fx->Services();
    services.HistoryPath = historyPath;
    auto form = std::make_unique<TMainForm>(services);
    [&] { QTRY_COMPARE(form->SamplerCount, 0); }();
    return form;
}

void TestHistoryForm::Pass(TMainForm& form, double seconds)
{
    fx->AdvanceSeconds(seconds);
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
}

// Every figure a page draws from comes back as it was, and the Graph's lines with it.
void TestHistoryForm::restartGoesOnWhereItStopped()
{
    const QString a = fx->MakeClient(u"alpha"_s, 100, 0.1);
    const QString b = fx->MakeClient(u"beta"_s, 50, 0.2);
    const QString c = fx->MakeClient(u"gamma"_s, 70, 0.3);
    auto form = MakeForm();
    form->SaveCheckBox->setChecked(true);
    form->Clients.AddClientRows({{u"Alpha"_s, a, std::nullopt},
                                 {u"Beta"_s, b, std::nullopt},
                                 {u"Gamma"_s, c, std::nullopt}});
    for (int i = 1; i <= 6; ++i) {
        MainFormFixture::WriteState(a, 100 + 30 * i, 0.1 + 0.05 * i);
        if (i != 4) // Beta stalls for a pass
            MainFormFixture::WriteState(b, 50 + 30 * i, 0.2 + 0.01 * i);
        Pass(*form);
    }
    MainFormFixture::WriteState(a, 5, 0.01); // Alpha's next work unit
    Pass(*form);
    MainFormFixture::WriteState(a, 35, 0.02);
    Pass(*form);
    QCOMPARE(form->Clients.Sample(1)->WorkUnitsSeen, 1);
    // Gamma goes, but its share was in every point the others drew.
    form->Clients.SetCurrentRow(3);
    form->Clients.ClientDelButtonClick();

    std::vector<ResumeFigures> before;
    std::vector<Chart> charts;
    for (int row = 1; row <= 2; ++row) {
        before.push_back(HistoryRecorder::FiguresOf(*form->Clients.Sample(row)));
        charts.push_back(ChartOf(*form->Clients.Sample(row)));
    }
    form->close();
    form.reset();

    form = MakeForm(); // its first pass reads the unchanged files again
    QCOMPARE(form->Clients.ClientCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        const ClientSample& sample = *form->Clients.Sample(row);
        QVERIFY2(HistoryRecorder::FiguresOf(sample) == before[size_t(row - 1)],
                 qPrintable(u"row %1"_s.arg(row)));
        // The lines as they were, and the point of the first pass since.
        Chart chart = ChartOf(sample);
        QCOMPARE(chart.points.size(), charts[size_t(row - 1)].points.size() + 1);
        chart.points.pop_back();
        QVERIFY(chart == charts[size_t(row - 1)]);
    }
    // Alpha went from 1 % to 2 % of its new work unit in 30 s: the rest takes 49 minutes.
    const ClientSample& alpha = *form->Clients.Sample(1);
    const QString finish =
        ToDateTime(alpha.LastChangeTime + 49.0 / 1440).toString(u"yyyy-MM-dd HH:mm"_s);
    QCOMPARE(form->TabSetiClients->IconDelegate->Hint(1),
             u"Work unit done about %1 at the rate observed"_s.arg(finish));
}

void TestHistoryForm::historyPageShowsAndExportsFinishedWork()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.5);
    auto form = MakeForm();
    // The page's model keeps the rules every view relies on, through each change below.
    QAbstractItemModelTester tester(form->TabHistory->WorkUnits,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    form->Clients.AddClientRow(u"Quote \"and\", comma"_s, a);
    Pass(*form);
    MainFormFixture::WriteState(a, 3000, 0.9);
    Pass(*form, 3000);
    // The page is read when first shown; a work unit finished meanwhile joins it.
    form->PageControl1->setCurrentWidget(form->TabHistory);
    MainFormFixture::WriteState(a, 10, 0.01);
    Pass(*form);
    Pass(*form); // a pass keeps what the passes before it brought
    QTRY_COMPARE(form->TabHistory->WorkUnits->rowCount(), 1);
    const FinishedWorkUnit unit = form->TabHistory->WorkUnits->Units().front();
    QCOMPARE(unit.cpuSeconds, 3000.0);
    // First seen half done, and done 3,030 s later: it took about twice that.
    QVERIFY(qAbs(unit.wallSeconds - 6060) < 0.01);
    QCOMPARE(form->TabHistory->Chart->Days().back().total, 1);
    MainFormFixture::WriteState(a, 50, 0.5);
    Pass(*form);
    MainFormFixture::WriteState(a, 20, 0.1);
    Pass(*form);
    Pass(*form);
    QCOMPARE(form->TabHistory->WorkUnits->rowCount(), 2);
    QCOMPARE(form->TabHistory->Chart->Days().back().total, 2);

    fx->chosenSaveFile = fx->settings->Path() + u"/out.csv"_s;
    form->TabHistory->ExportFromEdit->setDate(ToDateTime(fx->shared->now).date().addDays(-1));
    form->TabHistory->ExportToEdit->setDate(ToDateTime(fx->shared->now).date());
    form->TabHistory->ExportButton->click();
    QTRY_VERIFY(!fx->messages.isEmpty());
    QCOMPARE(fx->messages.last(), u"The history was written to %1."_s.arg(fx->chosenSaveFile));
    QFile csv(fx->chosenSaveFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.front(),
             "kind,client,location,start,end,cpu_seconds,wall_seconds,progress,good,task,project,"
             "outcome,exit_status\r");
    QVERIFY(lines.at(1).startsWith("work unit,\"Quote \"\"and\"\", comma\","));
    // Header, work units, the six passes after the one that first read the client, and the
    // empty end.
    QCOMPARE(lines.count(), 1 + 2 + 6 + 1);

    // A removed client's history stays until the user forgets it.
    form->Clients.SetCurrentRow(1);
    form->Clients.ClientDelButtonClick();
    form->TabHistory->ForgetButton->click();
    QTRY_COMPARE(form->TabHistory->WorkUnits->rowCount(), 0);
}

void TestHistoryForm::unusableHistoryIsToldOnceAndSamplingGoesOn()
{
    QFile folder(QFileInfo(historyPath).path()); // a file where its folder should be
    QVERIFY(folder.open(QIODevice::WriteOnly));
    const QString a = fx->MakeClient(u"a"_s, 100, 0.5);
    auto form = MakeForm();
    form->Clients.AddClientRow(u"A"_s, a);
    Pass(*form);
    QTRY_COMPARE(fx->messages.size(), 1);
    QVERIFY2(fx->messages.front().startsWith(u"The history cannot be kept in "_s),
             qPrintable(fx->messages.front()));
    QCOMPARE(form->Clients.Sample(1)->SampleState, 2);
    form->PageControl1->setCurrentWidget(form->TabHistory);
    QVERIFY(!form->TabHistory->HistoryStatusLabel->isHidden());
    QCOMPARE(form->TabHistory->HistoryStatusLabel->text(), fx->messages.front());
}

// Another program holds the history file: sampling goes on, the trouble is told in the status
// bar, on the History page and, to a user who chose to hear of trouble, on the desktop; once the
// file is let go the passes are written and the telling ends.
void TestHistoryForm::heldHistoryIsToldInTheWindowAndOnTheDesktop()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.5);
    MainFormServices services = fx->Services();
    services.HistoryPath = historyPath;
    std::vector<AlertNotice> notices;
    services.Notify = [&](const AlertNotice& notice) { notices.push_back(notice); };
    TMainForm form(services);
    form.NotifyListBox->item(0)->setCheckState(Qt::Checked);
    form.Clients.AddClientRow(u"A"_s, a);
    Pass(form);
    QTRY_VERIFY(QFileInfo::exists(historyPath));
    const auto holder = HoldExclusively(historyPath);
    if (!holder)
        QSKIP("python3 could not hold the file");
    Pass(form);
    QTRY_VERIFY_WITH_TIMEOUT(!form.statusBar()->currentMessage().isEmpty(), 10000);
    const QString trouble = form.statusBar()->currentMessage();
    QVERIFY2(trouble.startsWith(u"The history cannot be written now"_s), qPrintable(trouble));
    QCOMPARE(form.TabHistory->HistoryStatusLabel->text(), trouble);
    QCOMPARE(notices.size(), size_t(1));
    QCOMPARE(notices[0].summary, u"Vantorel: the history is not being written"_s);
    QCOMPARE(notices[0].body, trouble);
    QCOMPARE(form.Clients.Sample(1)->SampleState, 2);
    holder->kill();
    holder->waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(form.statusBar()->currentMessage().isEmpty(), 10000);
    QCOMPARE(notices.size(), size_t(1));
}

void TestHistoryForm::exportFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output"); // standard output, else the start of the error
    const QByteArray header =
        "kind,client,location,start,end,cpu_seconds,wall_seconds,progress,good,task,project,"
        "outcome,exit_status\r\n";
    const QByteArray unit = "work unit,A,/a/,2027-01-15T06:00:00Z,2027-01-15T07:00:00Z,3000.000,"
                            "3600.000,,,,,finished,\r\n";
    const QByteArray first = "sample,A,/a/,2027-01-15T07:00:00Z,,10.000,20.000,0.500000,1,,,,\r\n";
    const QByteArray second = "sample,A,/a/,2027-01-16T07:00:00Z,,11.000,20.000,0.600000,1,,,,\r\n";
    QTest::newRow("all") << QStringList{u"--export-history"_s, u"-"_s} << 0
                         << header + unit + first + second;
    QTest::newRow("since a day") << QStringList{u"--export-history"_s, u"-"_s, u"--since"_s,
                                                u"2027-01-16"_s}
                                 << 0 << header + second;
    QTest::newRow("since a time") << QStringList{u"--export-history=-"_s,
                                                 u"--since=2027-01-15T07:00:00Z"_s}
                                  << 0 << header + unit + first + second;
    // A time is honoured to the second, a day's last one too.
    QTest::newRow("since a second later")
        << QStringList{u"--export-history=-"_s, u"--since=2027-01-15T07:00:01Z"_s} << 0
        << header + second;
    QTest::newRow("since a day's last second")
        << QStringList{u"--export-history=-"_s, u"--since=2027-01-15T23:59:59Z"_s} << 0
        << header + second;
    QTest::newRow("not a date") << QStringList{u"--export-history"_s, u"-"_s, u"--since"_s,
                                               u"yesterday"_s}
                                << 1 << QByteArray("Not a date: yesterday");
    for (const QString& bad :
         {u"2027-01-15T25:00:00"_s, u"2027-01-15T23:60:00Z"_s, u"2027-13-01"_s, u"2027-02-30"_s,
          u"2027-01-15x"_s, u"2027-01-15T07:00:00Zjunk"_s, u"T07:00:00"_s})
        QTest::addRow("not a date: %s", qPrintable(bad))
            << QStringList{u"--export-history=-"_s, u"--since="_s + bad} << 1
            << (u"Not a date: "_s + bad).toUtf8();
    // What could not be written whole is a failure, with its reason.
    QTest::newRow("a full device") << QStringList{u"--export-history"_s, u"@full"_s} << 1
                                   << QByteArray("The history could not be written to @full");
    QTest::newRow("standard output full")
        << QStringList{u"--export-history"_s, u"-"_s} << 1
        << QByteArray("The history could not be written to standard output");
    QTest::newRow("no history") << QStringList{u"--export-history"_s, u"-"_s} << 1
                                << QByteArray("No history has been kept yet");
}

// Beside no window: the file as written by the window, read as it may be writing it.
void TestHistoryForm::exportFromTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    // Where the program keeps it for the data folder given below.
    historyPath = fx->settings->Path() + u"/data/Quillmarsh/Vantorel/history.sqlite"_s;
    if (!QByteArray(QTest::currentDataTag()).startsWith("no history")) {
        std::unique_ptr<HistoryStore> store = HistoryStore::Open(historyPath);
        QVERIFY(store);
        constexpr qint64 Now = 1'800'000'000; // 2027-01-15T08:00:00Z
        ResumeFigures f;
        f.Progress = 0.5;
        f.CpuSeconds = 10;
        f.RealSeconds = 20;
        f.SampleState = 2;
        QVERIFY(store->WritePass({Now - 3600, {{u"/a/"_s, u"A"_s, f}}, {}}));
        f.Progress = 0.6;
        f.CpuSeconds = 11;
        QVERIFY(store->WritePass({Now + 23 * 3600,
                                  {{u"/a/"_s, u"A"_s, f}},
                                  {{u"/a/"_s, u"A"_s, Now - 7200, Now - 3600, 3000, 3600}}}));
    }
    // A full device: as root, a twin of /dev/full of the test's own, which a fault that put a
    // file in its place would cost nothing; as another user, /dev/full itself, which it cannot.
    QString full = u"/dev/full"_s;
    if (::geteuid() == 0) {
        full = fx->settings->Path() + u"/full"_s;
        QVERIFY(::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
    }
    arguments.replaceInStrings(u"@full"_s, full);
    output.replace("@full", QFile::encodeName(full));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, fx->settings->Path() + u"/data"_s);
    env.insert(u"TZ"_s, u"UTC"_s);
    env.remove(u"DISPLAY"_s);
    program.setProcessEnvironment(env);
    if (QByteArray(QTest::currentDataTag()) == "standard output full")
        program.setStandardOutputFile(u"/dev/full"_s);
    program.start(QStringLiteral(VANTOREL_BINARY), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), exitCode);
    if (exitCode == 0)
        QCOMPARE(program.readAllStandardOutput(), output);
    else
        QVERIFY2(program.readAllStandardError().startsWith(output), output.constData());
    QVERIFY(!QFileInfo(full).isFile());
}

QTEST_MAIN(TestHistoryForm)
#include "tst_historyform.moc"
