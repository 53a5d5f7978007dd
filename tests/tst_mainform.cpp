// The main window's life: start-up defaults, loading and saving, the sampling cycle, shutdown.
#include "AppWindows.h"
#include "IntervalMeter.h"
#include "LocalFileName.h"
#include "MainFormFixture.h"
#include "SamplerQueue.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "TAboutPage.h"
#include "TClientsPage.h"
#include "TOptionsPage.h"
#include "TRegistry.h"
#include "TSearchForm.h"
#include "TestDebugSwitch.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <csignal>

using namespace Qt::StringLiterals;

// Qt Test runs these slots in the order declared here and calls a slot ending in _data first, to
// feed rows to its namesake. Each test builds its own MainFormFixture, so settings, recorded
// messages and blocked reads do not carry over. Most follow one pattern: add client rows, click
// RefreshButton for a pass, then poll SamplerCount until it falls to 0, because samplers finish
// after the click returns. A SampleState of 2 is a client that was read; 0 is one that was not.
class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    void firstStartDefaults();
    void samplingWaitsForItsStart();
    void searchHandsFoundDirectoriesBack_data();
    void searchHandsFoundDirectoriesBack();
    void searchOfAMountedDiskAddsEveryClient();
    void controlsCarryTheirNames();
    void restartRestoresOptionsAndClients();
    void closingUncheckedWritesNothing();
    void storedIntervals_data();
    void storedIntervals();
    void wrongTypeKeepsDefaultAndStartsUp();
    void damagedSettingsAreKeptAndToldOnce();
    void failedSaveKeepsTheWindowOpen();
    void relativeLocationSamplesAsFailed();
    void deadServerHoldsFewThreads();
    void oneHungReadHoldsUpOnlyItself();
    void silentBoincClientHoldsOneThread();
    void passWithoutClientsStillCounts();
    void sampleReachesRecordAndStatusBar();
    void overlapWarningAndHungShareLimit();
    void trackBarAndPause();
    void signalRunsTheSameShutdown();
    void closingWhileSamplersHangReleasesThem();
};

void TestMainForm::firstStartDefaults()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    QCOMPARE(form->windowTitle(), u"Vantorel"_s);
    QCOMPARE(form->size(), QSize(540, 320));
    QCOMPARE(form->PageControl1->currentWidget(), static_cast<QWidget*>(form->TabAbout));
    const QStringList tabs{u"SETI Clients"_s, u"By Time"_s, u"Total Work"_s, u"Graph"_s,
                           u"History"_s,      u"Options"_s, u"About"_s};
    // The ampersands that mark keyboard shortcuts are stripped, so the test fixes order and
    // wording but not which letter is the shortcut.
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(form->PageControl1->tabText(i).remove(u'&'), tabs.at(i));
    QCOMPARE(form->StatusPanel0->text(), u"Clients: 0"_s);
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 1"_s); // the first pass ran before showing
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.0"_s);
    QCOMPARE(form->Timer1->interval(), 30000);
    QCOMPARE(form->Timer2->interval(), 500);
    QVERIFY(form->Timer1->isActive() && form->Timer2->isActive());
    QCOMPARE(form->LEDLabel->text(), u"30"_s);
    QCOMPARE(form->StallTimeLabel->text(), u"5 Minutes"_s);
    QCOMPARE(form->TimeRadioGroup->ItemIndex(), 0);
    QCOMPARE(form->SortRadioGroup->ItemIndex(), 0);
    QVERIFY(!form->OverlapCheckBox->isChecked());
    QVERIFY(form->SaveCheckBox->isChecked());
    QCOMPARE(form->PauseButton->text().remove(u'&'), u"Pause"_s);
    QCOMPARE(form->RealButton->text().remove(u'&'), u"CPU Time"_s);
    // Two booleans compared with != must be opposites: the button is hidden exactly when the debug
    // switch is off. isHidden() is asked rather than isVisible(), since a child of a window not
    // yet shown is never visible.
    QVERIFY(form->debugButton->isHidden() != DebugSwitchOn());
    QCOMPARE(form->Clients.ClientCount(), 0);
}

// Handed to the service, the history and the first pass wait until it starts them; a window
// closed before then starts nothing.
void TestMainForm::samplingWaitsForItsStart()
{
    // Both orders are tried: starting a live window, and starting one that the user has already
    // closed.
    for (const bool closedFirst : {false, true}) {
        MainFormFixture fx;
        const QString dir = fx.MakeClient(u"c"_s, 3600, 0.25);
        std::function<void()> start;
        MainFormServices services = fx.Services();
        // The stub keeps the callback instead of running it, so the test picks the moment sampling
        // begins. It writes through a reference to start, which is declared before the form and
        // therefore outlives it.
        services.StartSampling = [&start](QWidget*, std::function<void()> begin) {
            start = std::move(begin);
        };
        TMainForm form(services);
        form.Clients.AddClientRow(QString(), dir);
        QVERIFY(start);
        QCOMPARE(form.StatusPanel2->text(), u"Updates: 0"_s);
        QVERIFY(!form.Timer1->isActive() && !form.Timer2->isActive());
        if (closedFirst) {
            form.ExitButton->click();
            QVERIFY(form.HasClosed());
        }
        // The callback is run even after the window closed. The form object still exists on the
        // stack, so this checks that the callback itself notices the closing and neither counts a
        // pass nor starts the timers.
        start();
        QTRY_COMPARE(form.SamplerCount, 0);
        QCOMPARE(form.StatusPanel2->text(), closedFirst ? u"Updates: 0"_s : u"Samples: 1"_s);
        QCOMPARE(form.Timer1->isActive(), !closedFirst);
        // After a close the table may have no row 1, hence the null test before the state is
        // looked at; a missing record counts as not sampled.
        const auto& sample = form.Clients.Sample(1);
        QCOMPARE(sample && sample->SampleState == 2, !closedFirst);
    }
}

void TestMainForm::controlsCarryTheirNames()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    for (const char* name :
         {"PageControl1",    "TabSetiClients",   "TabPageOne",    "TabTotals",      "TabGraph",
          "TabOptions",      "TabAbout",         "Panel2",        "RealButton",     "RefreshButton",
          "debugButton",     "ExitButton",       "StatusBar1",    "Timer1",         "Timer2",
          "SaveCheckBox",    "ClientStringGrid", "TimerTrackBar", "LEDLabel",       "PauseButton",
          "OverlapCheckBox", "TimeRadioGroup",   "StallTrackBar", "SortRadioGroup", "byHourPanel",
          "TabTotalWindow",  "NoGraphLabel",     "URLLabel"}) {
        // The name is passed as the failure message too, so a failing run tells which control is
        // missing.
        QVERIFY2(form->findChild<QObject*>(QString::fromLatin1(name)), name);
    }
    QCOMPARE(form->RefreshButton->toolTip(), u"Press to read the state files again"_s);
    QCOMPARE(form->ExitButton->toolTip(), u"Good Bye"_s);
    QVERIFY(!form->StatusPanel1->accessibleName().isEmpty());
}

void TestMainForm::restartRestoresOptionsAndClients()
{
    MainFormFixture fx;
    const QString a = fx.MakeClient(u"a"_s, 3600, 0.25);
    const QString b = fx.MakeClient(u"b"_s, 7200, 0.5);
    {
        // The first window lives in a scope of its own, so it is closed and destroyed before the
        // second one reads the same settings.
        auto form = fx.MakeForm();
        form->Clients.AddClientRow(QString(), a);
        form->Clients.AddClientRow(u"Bee"_s, b);
        form->TimerTrackBar->setValue(45);
        form->StallTrackBar->setValue(9);
        form->OverlapCheckBox->setChecked(true);
        form->SortRadioGroup->SetItemIndex(1);
        form->TimeRadioGroup->SetItemIndex(1);
        form->setGeometry(40, 50, 700, 450);
        form->close();
        QVERIFY(form->HasClosed());
        QCOMPARE(form->Clients.ClientCount(), 0); // written and removed row by row
    }
    auto form = fx.MakeForm();
    QCOMPARE(form->StatusPanel0->text(), u"Clients: 2"_s);
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 1"_s);
    // The client without a name was added first but comes back second, as "Client 1". Rows must
    // therefore be looked up in stored order after a restart, not in the order they were added.
    QCOMPARE(form->Clients.Cell(1, 1), u"Bee"_s); // the store's order
    QCOMPARE(form->Clients.Cell(1, 2), u"Client 1"_s);
    QCOMPARE(form->Clients.Cell(5, 2), a);
    // The track bar counts seconds and the timer milliseconds: 45 on the bar gives 45 * 1000 =
    // 45000.
    QCOMPARE(form->Timer1->interval(), 45000);
    QCOMPARE(form->TimerTrackBar->value(), 45);
    QCOMPARE(form->StallTrackBar->value(), 9);
    QVERIFY(form->OverlapCheckBox->isChecked());
    QCOMPARE(form->SortRadioGroup->ItemIndex(), 1);
    QCOMPARE(form->RealButton->text().remove(u'&'), u"Real Time"_s);
    // The window comes back as large as it was left, and where.
    QCOMPARE(form->geometry(), QRect(40, 50, 700, 450));
}

void TestMainForm::closingUncheckedWritesNothing()
{
    MainFormFixture fx;
    {
        // This first window saves normally, which gives the file that the second one must leave
        // alone.
        auto form = fx.MakeForm();
        form->Clients.AddClientRow(u"Kept"_s, fx.MakeClient(u"k"_s, 1, 0.1));
        form->close();
    }
    QFile file(fx.settings->FileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // A removed client, a new client and a changed interval would each alter the file if
        // anything were saved, whether on the spot or at closing. The box is unchecked only after
        // all three, so its state at closing is what counts.
        auto form = fx.MakeForm();
        form->Clients.SetCurrentRow(1);
        form->ClientDelButtonClick();
        form->Clients.AddClientRow(u"New"_s, fx.MakeClient(u"n"_s, 1, 0.1));
        form->TimerTrackBar->setValue(100);
        form->SaveCheckBox->setChecked(false);
        form->close();
    }
    // The file is opened anew, so the comparison sees what now lies at that path even if it had
    // been replaced. Comparing raw bytes also catches a rewrite that only reorders the same
    // values.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMainForm::storedIntervals_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("trackBar");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("running");
    QTest::newRow("45 s") << QByteArray("45000") << 45 << 45000 << true;
    // The bar shows whole seconds, 30500 / 1000 = 30, while the timer keeps the stored 30500 ms.
    // Setting the bar while loading must not round the interval down to 30000.
    QTest::newRow("not whole seconds") << QByteArray("30500") << 30 << 30500 << true;
    // 900 seconds is cut to the top of the bar, 300, and the timer follows with 300000 ms.
    QTest::newRow("above the range") << QByteArray("900000") << 300 << 300000 << true;
    // 500 ms is 0 whole seconds, and a bar at 0 means stopped: neither timer runs, the button
    // offers "Start", and Timer1 keeps its default of 30000 ms. Zero and negative values end the
    // same way.
    QTest::newRow("below a second") << QByteArray("500") << 0 << 30000 << false;
    QTest::newRow("zero") << QByteArray("0") << 0 << 30000 << false;
    QTest::newRow("negative") << QByteArray("-5") << 0 << 30000 << false;
}

void TestMainForm::storedIntervals()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, trackBar);
    QFETCH(int, interval);
    QFETCH(bool, running);
    MainFormFixture fx;
    // The file has to be written before the window is made, because the values are loaded as it
    // starts up.
    QVERIFY(fx.settings->Write("[General]\nSampleInterval=" + stored + "\n"));
    auto form = fx.MakeForm();
    QCOMPARE(form->TimerTrackBar->value(), trackBar);
    QCOMPARE(form->Timer1->interval(), interval);
    QCOMPARE(form->Timer1->isActive(), running);
    QCOMPARE(form->Timer2->isActive(), running);
    QCOMPARE(form->PauseButton->text().remove(u'&'), running ? u"Pause"_s : u"Start"_s);
}

void TestMainForm::wrongTypeKeepsDefaultAndStartsUp()
{
    MainFormFixture fx;
    // "soon" is no number, so only that value falls back to its default. In the client's key the
    // C++ escape leaves a single backslash, which is how QSettings writes a nested key in an INI
    // file: group Clients, client A, value Path.
    QVERIFY(fx.settings->Write(
        "[General]\nSampleInterval=soon\nTimeOptions=1\n[Clients]\nA\\Path=/a/\n"));
    auto form = fx.MakeForm();
    QCOMPARE(form->Timer1->interval(), 30000);
    QCOMPARE(form->RealButton->text().remove(u'&'),
             u"Real Time"_s); // the values after it still load
    QCOMPARE(form->Clients.ClientCount(), 1);
    QVERIFY(form->Timer1->isActive());
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 1"_s);
}

void TestMainForm::damagedSettingsAreKeptAndToldOnce()
{
    MainFormFixture fx;
    // The section header lacks its closing bracket, which makes the whole file count as damaged.
    // StallTime=7 is therefore not picked out of it, and the track bar below stays at 5.
    QVERIFY(fx.settings->Write("[General\nStallTime=7\n[Clients]\nA\\Path=/a/\n"));
    {
        auto form = fx.MakeForm();
        // The message is polled for, as it need not have been shown by the time the window is
        // made.
        QTRY_COMPARE(fx.messages.size(), 1);
        QVERIFY(fx.messages.at(0).startsWith(
            u"The settings file could not be read, so it was kept as "_s));
        QCOMPARE(form->StallTrackBar->value(), 5); // defaults
        form->close();                             // saving writes a new file beside it
    }
    QVERIFY(QFileInfo::exists(fx.settings->FileName()));
    auto again = fx.MakeForm();
    // One turn of the event loop lets a message that was only queued arrive; without it the count
    // below could pass too early.
    QTest::qWait(0);
    QCOMPARE(fx.messages.size(), 1); // told once
}

void TestMainForm::passWithoutClientsStillCounts()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->OverlapCheckBox->setChecked(true);
    // Any value but 0 will do here: it shows that the pass itself resets the seconds counter, even
    // with no client to sample.
    form->TickCount = 7;
    form->RefreshButton->click();
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 2"_s);
    QCOMPARE(form->TickCount, 0);
    QCOMPARE(form->SamplerCount, 0);
    QVERIFY(fx.messages.isEmpty());
}

void TestMainForm::sampleReachesRecordAndStatusBar()
{
    MainFormFixture fx;
    // Five hours of work at a progress of 0.5 make 5 / 0.5 = 10 hours for a whole unit, so the
    // rate expected further down is 1 / 10 = 0.10 units an hour.
    const QString dir = fx.MakeClient(u"c"_s, 5 * 3600, 0.5); // ten hours a unit
    auto form = fx.MakeForm();
    form->Clients.AddClientRow(QString(), dir);
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    const auto& sample = form->Clients.Sample(1);
    QCOMPARE(int(sample->SampleState), 2);
    QCOMPARE(sample->Progress, 0.5);
    QCOMPARE(int(sample->Busy), 0);
    // The first pass wrote its total before its sampler had come back, so the new reading shows
    // only from the second pass on.
    form->RefreshButton->click(); // the Graph refresh of every pass writes the total
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.10"_s);
    // The second pass started a sampler too; it is waited for so that it does not outlive the
    // window and the fixture.
    QTRY_COMPARE(form->SamplerCount, 0);
}

void TestMainForm::overlapWarningAndHungShareLimit()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    // On three servers that stop answering: each client's reads hang on their own.
    for (const char* name : {"x", "y", "z"})
        form->Clients.AddClientRow(QString(), u"smb://%1/seti/"_s.arg(QLatin1String(name)));
    form->OverlapCheckBox->setChecked(true);
    fx.BlockReads(true);
    form->RefreshButton->click();
    // Each pass is followed by a wait until its reads have really begun. A client whose last
    // sampler has not yet got a thread is given no further one, so clicking on at once would make
    // the counts below depend on timing.
    QTRY_COMPARE(fx.BlockedReads(), 3);
    form->RefreshButton->click();
    // The warning counts the samplers left over when the pass begins, 3, and not the 6 alive once
    // it has added its own.
    QCOMPARE(fx.messages, QStringList{u"3 sample threads not finished - set sample rate longer"_s});
    QCOMPARE(form->SamplerCount, 6);
    // The servers never answer: each client stops at three samplers, passes go on.
    QTRY_COMPARE(fx.BlockedReads(), 6);
    form->RefreshButton->click();
    QTRY_COMPARE(fx.BlockedReads(), 9);
    form->RefreshButton->click();
    // All three clients stand at their limit of three samplers, so this pass adds none and the
    // count stays 3 * 3 = 9. It is still counted as a pass: one at start-up and four clicks make
    // "Samples: 5".
    QCOMPARE(form->SamplerCount, 9);
    QCOMPARE(fx.messages.last(), u"9 sample threads not finished - set sample rate longer"_s);
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 5"_s);
    fx.BlockReads(false);
    QTRY_COMPARE(form->SamplerCount, 0);
    QCOMPARE(form->Clients.Sample(1)->SamplersAlive, 0);
    form->RefreshButton->click(); // the client is sampled again once its samplers are back
    QCOMPARE(form->SamplerCount, 3);
    QTRY_COMPARE(form->SamplerCount, 0);
    // Overload: a client whose last sampler still waits for a thread gets no second one.
    form->Clients.Sample(2)->LastSamplerReading = std::make_shared<std::atomic<double>>(0.0);
    form->RefreshButton->click();
    QCOMPARE(form->Clients.Sample(2)->SamplersAlive, 0);
    QCOMPARE(form->SamplerCount, 2);
    QTRY_COMPARE(form->SamplerCount, 0);
}

void TestMainForm::trackBarAndPause()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->TickCount = 5;
    form->TimerTrackBar->setValue(0);
    QVERIFY(!form->Timer1->isActive() && !form->Timer2->isActive());
    QCOMPARE(form->PauseButton->text().remove(u'&'), u"Start"_s);
    QCOMPARE(form->LEDLabel->text(), u"0"_s);
    QCOMPARE(form->TickCount, 0);
    // Moving the bar off zero sets the interval and the display but does not restart the timers;
    // that is left to the button.
    form->TimerTrackBar->setValue(10);
    QCOMPARE(form->Timer1->interval(), 10000);
    QCOMPARE(form->LEDLabel->text(), u"10"_s);
    QVERIFY(!form->Timer1->isActive()); // still stopped until "Start"
    // Back at zero there is no interval to start with, so "Start" moves the bar to 2 seconds and
    // runs Timer1 at 2000 ms.
    form->TimerTrackBar->setValue(0);
    form->PauseButton->click();
    QCOMPARE(form->TimerTrackBar->value(), 2);
    QCOMPARE(form->Timer1->interval(), 2000);
    QVERIFY(form->Timer1->isActive() && form->Timer2->isActive());
    QCOMPARE(form->PauseButton->text().remove(u'&'), u"Pause"_s);
    form->PauseButton->click();
    QVERIFY(!form->Timer1->isActive());
    QCOMPARE(form->PauseButton->text().remove(u'&'), u"Start"_s);
    form->RefreshButton->click(); // a pass still runs while paused
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 2"_s);
}

void TestMainForm::signalRunsTheSameShutdown()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->Clients.AddClientRow(u"Signalled"_s, fx.MakeClient(u"s"_s, 1, 0.1));
    // The window is shown first, or the later check that it is no longer visible would prove
    // nothing.
    form->show();
    ::raise(SIGTERM);
    // The shutdown need not be finished when raise() returns, so it is polled for while events are
    // processed. The client found in the store afterwards shows that this way out saves just as
    // closing the window does.
    QTRY_VERIFY(form->HasClosed());
    QVERIFY(!form->isVisible());
    const auto clients = SettingsStore::LoadClients();
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(clients[0].name, u"Signalled"_s);
}

void TestMainForm::closingWhileSamplersHangReleasesThem()
{
    MainFormFixture fx;
    // A weak pointer watches the record without keeping it alive, so it expires only once the
    // table and the sampler have both let go.
    std::weak_ptr<ClientSample> record;
    {
        auto form = fx.MakeForm();
        form->Clients.AddClientRow(QString(), fx.MakeClient(u"h"_s, 1, 0.1));
        record = form->Clients.Sample(1);
        fx.BlockReads(true);
        form->RefreshButton->click();
        // The sampler must be inside its read before the window closes; otherwise the test could
        // close with nothing hanging.
        QTRY_COMPARE(fx.BlockedReads(), 1);
        form->SaveCheckBox->setChecked(false);
        form->close();
    } // the window and its table are gone while the sampler still reads
    fx.BlockReads(false);
    // The sampler's write-back is refused, it frees itself, and the record goes with it.
    QTRY_VERIFY(record.expired());
}

void TestMainForm::failedSaveKeepsTheWindowOpen()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->show();
    form->Clients.AddClientRow(u"Kept"_s, fx.MakeClient(u"kept"_s, 3600, 0.5));
    // Nothing can be written where the settings file goes.
    QFile::remove(fx.settings->FileName());
    // A folder under the file's own name blocks the save for every user, whereas write permissions
    // taken away would not stop root.
    QVERIFY(QDir().mkpath(fx.settings->FileName()));
    // close() returns false when the window refuses to close, which it does here because the save
    // failed.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(fx.messages.size(), 1);
    QVERIFY2(fx.messages.at(0).contains(fx.settings->FileName()), qPrintable(fx.messages.at(0)));
    QCOMPARE(form->Clients.ClientCount(), 1); // nothing lost
    QVERIFY(form->Timer1->isActive());

    // With the obstacle gone the same window closes and saves, so the failed attempt left it fully
    // usable.
    QVERIFY(QDir(fx.settings->FileName()).removeRecursively());
    QVERIFY(form->close());
    QCOMPARE(SettingsStore::LoadClients().size(), size_t(1));
}

void TestMainForm::relativeLocationSamplesAsFailed()
{
    MainFormFixture fx;
    // A state file in the working folder must not stand in for a client with no real location.
    QTemporaryDir cwd;
    // One state file lies in the working folder and one in rel/, so an empty location and "rel/"
    // would both find a readable file if they were resolved against the working folder.
    MainFormFixture::WriteState(cwd.path() + u'/', 3600, 0.5);
    QDir().mkpath(cwd.path() + u"/rel"_s);
    MainFormFixture::WriteState(cwd.path() + u"/rel/"_s, 3600, 0.5);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    auto form = fx.MakeForm();
    form->Clients.AddClientRow(u"Empty"_s, QString());
    form->Clients.AddClientRow(u"Relative"_s, u"rel/"_s);
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    // The working folder belongs to the whole process. It is put back only after the samplers are
    // done, so that their reads really happen inside the prepared folder.
    QDir::setCurrent(previous);
    QCOMPARE(int(form->Clients.Sample(1)->SampleState), 0);
    QCOMPARE(int(form->Clients.Sample(2)->SampleState), 0);
    QCOMPARE(form->Clients.Sample(1)->Progress, 0.0);
}

void TestMainForm::deadServerHoldsFewThreads()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    // Three times as many clients as the queue reads at once from one file system, so two thirds
    // of them have to wait.
    const int onDeadServer = 3 * SamplerQueue::PerFileSystem;
    for (int i = 0; i < onDeadServer; ++i)
        form->Clients.AddClientRow(QString(), u"smb://dead/share/c%1/"_s.arg(i));
    // Rows count from 1, so the next client added gets the present count plus one.
    const int local = form->Clients.ClientCount() + 1;
    form->Clients.AddClientRow(u"Local"_s, fx.MakeClient(u"local"_s, 1, 0.1));
    fx.BlockReads(true); // nothing answers
    form->RefreshButton->click();
    // The server's reads take a few threads; its other clients wait without one.
    QTRY_COMPARE(fx.BlockedReads(), SamplerQueue::PerFileSystem + 1);
    // SamplerCount includes samplers still waiting for a thread, so it is higher than the number
    // of blocked reads. Were PerFileSystem 4, there would be 12 + 1 = 13 samplers but only 4 + 1 =
    // 5 reads under way.
    QCOMPARE(form->SamplerCount, onDeadServer + 1);
    fx.AdvanceSeconds(5); // the reads hang
    form->RefreshButton->click();
    // The local client is read again; no read more starts on the hung server, and its clients
    // still waiting for their turn get no second sampler.
    QCOMPARE(form->Clients.Sample(local)->SamplersAlive, 2);
    QTRY_COMPARE(fx.BlockedReads(), SamplerQueue::PerFileSystem + 2);
    // The second pass adds one sampler for the local client and one for each client whose read had
    // begun on the dead server. With a limit of 4 that is 13 + 1 + 4 = 18, while the 8 clients
    // still waiting add nothing.
    QCOMPARE(form->SamplerCount, onDeadServer + 1 + 1 + SamplerQueue::PerFileSystem);
    fx.BlockReads(false);
    QTRY_COMPARE(form->SamplerCount, 0); // once it answers, every waiting client is read
}

// One read hangs on a server whose other reads come back (one of its worker processes was
// stopped): the server's other clients are read beside it, pass after pass.
void TestMainForm::oneHungReadHoldsUpOnlyItself()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    const int clients = 3 * SamplerQueue::PerFileSystem;
    for (int i = 0; i < clients; ++i)
        form->Clients.AddClientRow(QString(), u"smb://srv/share/c%1/"_s.arg(i));
    // Only reads below this one client's folder are held; every other client on the server
    // answers.
    fx.BlockReads(true, u"smb://srv/share/c0/"_s);
    form->RefreshButton->click();
    QTRY_COMPARE(fx.BlockedReads(), 1);
    fx.AdvanceSeconds(5); // it hangs
    // One sampler left means that all the other clients came back, although they share a server
    // with the hung read.
    QTRY_COMPARE(form->SamplerCount, 1);
    fx.AdvanceSeconds(1);
    form->RefreshButton->click();
    // The hung client gets a second sampler, which blocks as well. The other clients finish again,
    // so exactly these two remain.
    QTRY_COMPARE(fx.BlockedReads(), 2);
    fx.AdvanceSeconds(5);
    QTRY_COMPARE(form->SamplerCount, 2);
    fx.BlockReads(false);
    QTRY_COMPARE(form->SamplerCount, 0);
}

// The slots of a BOINC client, as an earlier version listed them, are watched as its one
// computer, read with one request a pass: a computer that does not answer holds one thread.
void TestMainForm::silentBoincClientHoldsOneThread()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    constexpr int slotCount = 10;
    std::vector<ClientTable::NewClient> stored;
    // Ten slot addresses of one computer, of which only the first has a colour. They must fold
    // into a single row that keeps this colour and takes the host as its name.
    for (int i = 0; i < slotCount; ++i)
        stored.push_back({u"silent slot %1"_s.arg(i), u"boinc://silent:31416/slot/%1/"_s.arg(i),
                          i == 0 ? std::optional<TColor>(0x123456) : std::nullopt});
    form->Clients.AddClientRows(stored);
    QCOMPARE(form->Clients.ClientCount(), 1);
    QCOMPARE(form->Clients.Cell(ClientTable::LocationColumn, 1), u"boinc://silent:31416/"_s);
    QCOMPARE(form->Clients.Cell(ClientTable::NameColumn, 1), u"silent"_s);
    QCOMPARE(form->Clients.Sample(1)->GraphColor, TColor(0x123456));
    // A slot's address still counts as taken, so the computer cannot come in a second time through
    // one of its old slots.
    QVERIFY(form->Clients.ClientPathUsed(u"boinc://silent:31416/slot/4/"_s));
    const int local = form->Clients.ClientCount() + 1;
    form->Clients.AddClientRow(u"Local"_s, fx.MakeClient(u"local"_s, 1, 0.1));
    fx.BlockReads(true);
    form->RefreshButton->click();
    QTRY_COMPARE(fx.BlockedReads(), 2); // the computer's read and the local one
    QCOMPARE(form->SamplerCount, 2);
    fx.AdvanceSeconds(5);
    form->RefreshButton->click();
    // The local client is read again; the computer's second read waits for its first.
    QCOMPARE(form->Clients.Sample(local)->SamplersAlive, 2);
    QTRY_COMPARE(fx.BlockedReads(), 3);
    // Two samplers for each of the two clients, but only three blocked reads: both local ones and
    // the computer's first. Its second sampler is alive without holding a thread.
    QCOMPARE(form->SamplerCount, 4);
    QCOMPARE(form->Clients.Sample(1)->SamplersAlive, 2);
    fx.BlockReads(false);
    QTRY_COMPARE(form->SamplerCount, 0);
}

void TestMainForm::searchHandsFoundDirectoriesBack_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("clients");
    // One client is known beforehand, so OK ends with that one and the fresh folder, and Cancel
    // with the known one alone.
    QTest::newRow("OK") << int(QDialog::Accepted) << 2;
    QTest::newRow("Cancel") << int(QDialog::Rejected) << 1;
}

void TestMainForm::searchHandsFoundDirectoriesBack()
{
    QFETCH(int, answer);
    QFETCH(int, clients);
    MainFormFixture fixture;
    const QString known = fixture.MakeClient(u"known"_s, 100, 0.5);
    const QString fresh = fixture.MakeClient(u"fresh"_s, 100, 0.5);
    auto form = fixture.MakeForm();
    // Already a client; the same folder under another letter case would be another one.
    form->Clients.AddClientRow(u"known"_s, known);
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    // The fixture's client folder poses as the only drive, so the search stays inside it and finds
    // just the two clients made above.
    services.FixedDrives = [&] { return QStringList{fixture.clients.path() + u'/'}; };
    services.Network = nullptr;
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    services.ShowMessage = [](QWidget*, const QString&) {};
    services.MountPoints = [] { return QSet<QString>(); };
    SearchForm = new TSearchForm(form.get(), services);
    // Runs in place of the modal dialog: it ticks the drive, searches to the end and returns the
    // button the row asks for. SearchForm has to be set before the click below, since the lambda
    // works on it.
    fixture.execDialog = [&](QDialog*) -> int {
        SearchForm->show();
        QTreeWidgetItem* drive = nullptr;
        for (QTreeWidgetItemIterator it(SearchForm->TreeView1); *it; ++it)
            if ((*it)->text(0) == fixture.clients.path() + u'/')
                drive = *it;
        SearchForm->BoxClick(drive);
        SearchForm->FindButtonClick();
        QDeadlineTimer deadline(10000);
        // Scheduler becomes null when the search ends. Events have to be processed meanwhile for
        // the search to get on, and the deadline keeps a stuck search from hanging the test.
        while (SearchForm->Scheduler && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The same directory on a second found node becomes one client.
        SearchForm->AddNode(SearchForm->Root(), fresh, imgFound, false);
        return answer;
    };
    const Qt::CursorShape cursor = form->cursor().shape();
    form->ClientSearhButtonClick();
    QCOMPARE(form->cursor().shape(), cursor);
    QCOMPARE(form->Clients.ClientCount(), clients);
    QCOMPARE(form->Clients.ClientPathUsed(fresh), answer == QDialog::Accepted);
    // A client handed back is read at once, not an interval later.
    QTRY_COMPARE(form->SamplerCount, 0);
    // The last row is the fresh client after OK, read by now with state 2. After Cancel it is the
    // known client, which was added after the start-up pass and has had no pass since, hence 0.
    const int handedBack = form->Clients.ClientCount();
    QCOMPARE(int(form->Clients.Sample(handedBack)->SampleState),
             answer == QDialog::Accepted ? 2 : 0);
    delete SearchForm;
    SearchForm = nullptr;
}

// A disk image of its own, mounted as a drive: clients in each other's folders and in folders
// that differ only in case, a folder named in bytes that are not UTF-8, and one below more than
// 4,096 bytes of path. Each one is found, added, and read.
void TestMainForm::searchOfAMountedDiskAddsEveryClient()
{
    MainFormFixture fixture;
    const QString model = fixture.MakeClient(u"model"_s, 100, 0.5);
    QTemporaryDir disk;
    const QString image = disk.path() + u"/disk.img"_s;
    const QString drive = disk.path() + u"/drive"_s;
    // After -c, bash takes the first extra argument as $0, so a dummy "bash" is passed and the
    // real ones start at $1. The -e option ends the script at its first failing command, which
    // turns up here as a non-zero result.
    const auto run = [](const QString& script, const QStringList& args) {
        return QProcess::execute(u"bash"_s, QStringList{u"-ec"_s, script, u"bash"_s} + args);
    };
    if (run(u"truncate -s 32M \"$1\"; mkfs.ext4 -q \"$1\"; mkdir \"$2\"; "
            "mount -o loop \"$1\" \"$2\""_s,
            {image, drive}) != 0)
        QSKIP("mounting a disk image is not permitted here");
    // $1 is the drive and $2 the model client, whose files go into every folder. The deep folder
    // is made one level at a time with chdir, because 2000 levels of "ab/" are 6000 bytes, more
    // than Linux accepts in a single path.
    const QString populate = uR"(cd "$1"
for client in seti home/ann/seti outer outer/inner Client_X client_x $'caf\xe9'; do
  mkdir -p "$client"; cp "$2"/* "$client"/
done
python3 - "$2" <<'END'
import os, shutil, sys
os.mkdir("deep"); os.chdir("deep")
for _ in range(2000):
    os.mkdir("ab"); os.chdir("ab")
for name in os.listdir(sys.argv[1]):
    shutil.copy(os.path.join(sys.argv[1], name), name)
END)"_s;
    QCOMPARE(run(populate, {drive, model}), 0);
    auto form = fixture.MakeForm();
    // The real services are used so that the mounted image has to turn up among the drives by
    // itself; only the network is left out.
    SearchServices services = SearchServices::Real();
    services.Network = nullptr;
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    SearchForm = new TSearchForm(form.get(), services);
    fixture.execDialog = [&](QDialog*) -> int {
        SearchForm->show();
        for (QTreeWidgetItemIterator it(SearchForm->TreeView1); *it; ++it)
            if ((*it)->text(0) == drive + u'/')
                SearchForm->BoxClick(*it);
        SearchForm->FindButtonClick();
        QDeadlineTimer deadline(60000);
        while (SearchForm->Scheduler && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return int(QDialog::Accepted);
    };
    form->ClientSearhButtonClick();
    QByteArrayList added;
    // Locations are cut to the part below the drive and turned back into the file system's bytes,
    // so the name with the lone byte E9 can be compared exactly.
    for (int n = 1; n <= form->Clients.ClientCount(); ++n)
        added << LocalFileName::Encode(
            form->Clients.Cell(ClientTable::LocationColumn, n).mid(drive.size()));
    // The order of finding does not matter here. Sorting by bytes puts capitals first, so
    // "/Client_X/" leads the expected list and "/client_x/" comes after "/caf".
    std::sort(added.begin(), added.end());
    const QByteArray deep = "/deep/" + QByteArray("ab/").repeated(2000);
    QCOMPARE(added, (QByteArrayList{"/Client_X/", "/caf\xe9/", "/client_x/", deep,
                                    "/home/ann/seti/", "/outer/", "/outer/inner/", "/seti/"}));
    QTRY_COMPARE(form->SamplerCount, 0);
    for (int n = 1; n <= form->Clients.ClientCount(); ++n)
        QCOMPARE(int(form->Clients.Sample(n)->SampleState), 2);
    delete SearchForm;
    SearchForm = nullptr;
    // The windows go before the unmount, which fails while anything on the drive is still open.
    // The unmount in turn has to come before disk goes out of scope and deletes its folder with
    // all it contains.
    form.reset();
    run(u"umount \"$1\""_s, {drive});
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
