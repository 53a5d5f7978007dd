// The shell around the pages: error display, splash screen, debug log, Options and About
// handlers, and the interval meter.
#include "AfterFirstPaint.h"
#include "AppWindows.h"
#include "ClientDisplays.h"
#include "CommandLine.h"
#include "IntervalMeter.h"
#include "MainFormFixture.h"
#include "ShareTreeView.h"
#include "TAboutPage.h"
#include "TApplication.h"
#include "TDebugForm.h"
#include "TGraphPage.h"
#include "TOKRightDlg.h"
#include "TOptionsPage.h"
#include "TPerformanceGraph.h"
#include "TRegistry.h"
#include "TSearchForm.h"
#include "TSplashScnForm.h"
#include "TestDebugSwitch.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Receiver whose handler throws on QEvent::User, so that the exception arises while an event is
// being delivered. Other events still go to QObject::event, which leaves the object working as
// usual.
class Throwing : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};
} // namespace

// The slots run in the order declared here, one after another in the one process that main sets
// up. A slot ending in _data fills a table, and the slot of the same name then runs once per row.
// The slots that need the main window build it through MainFormFixture, set up its state by hand
// and read the result back from its widgets. The globals SplashScnForm and DebugForm point at
// objects belonging to one slot, so they must be null again before the next slot uses them.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void exceptionInHandlerIsShownAndLoopGoesOn();
    void intervalMeter_data();
    void intervalMeter();
    void intervalMeterOnScreenIsTheWholeMeter();
    void optionsAndAboutRefreshNothing();
    void aboutPageShowsTheProgramsVersion();
    void timeBasisSwitchFromEachPage();
    void stallLabelAndNote();
    void webPageOpensOnlyWebAddresses_data();
    void webPageOpensOnlyWebAddresses();
    void workWaitsForTheFirstPaint();
    void splashClosesOnceOnClick();
    void splashClosesOnTimer();
    void debugLogKeepsLinesAndButtonFollowsSwitch();
    void searchWritesToTheDebugLog();
};

void TestShell::exceptionInHandlerIsShownAndLoopGoesOn()
{
    // The cast holds because main creates a TApplication as the program's application object.
    auto* app = static_cast<TApplication*>(qApp);
    QStringList shown;
    // Collects the text in place of ShowErrorBox, which is put back at the end for the slots that
    // follow.
    app->ShowError = [&](const QString& text) { shown << text; };
    Throwing target;
    // The event is posted, not sent, so the exception is thrown from inside the event loop and not
    // in this function. The queue takes ownership of the event, hence the new.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QTRY_VERIFY(later); // the loop carried on after the error
    // One throw must give exactly one message, and that message is the exception's what() text.
    QCOMPARE(shown, QStringList{u"handler failed"_s});
    app->ShowError = &TApplication::ShowErrorBox;
}

void TestShell::intervalMeter_data()
{
    // The ticks gone by, the ticks in a whole interval and the expected right edge. The names must
    // match the QFETCH names in intervalMeter.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("right");
    // A 98-pixel panel from x = 0: the bar can reach 96.
    QTest::newRow("30 s, just sampled") << 0 << 60 << 0;
    // 30 of 60 ticks is half of the 96 pixels the bar can cover, so 48.
    QTest::newRow("30 s, half way") << 30 << 60 << 48;
    QTest::newRow("30 s, due") << 60 << 60 << 96;
    // One second has two steps, so a tick is half a second, as in the 30 s rows with their 60
    // steps. One of two steps gives 48 again.
    QTest::newRow("1 s, one tick") << 1 << 2 << 48;
    QTest::newRow("1 s, two ticks") << 2 << 2 << 96;
    // In proportion, 500 of 60 ticks would be 800 pixels. The result is held at 97, the last
    // column of a panel 98 wide that starts at 0.
    QTest::newRow("overdue stays in the panel") << 500 << 60 << 97;
    // With zero steps there is nothing to divide by, yet a fixed edge inside the panel must still
    // come back.
    QTest::newRow("shorter than a tick") << 3 << 0 << 2;
}

void TestShell::intervalMeter()
{
    QFETCH(int, ticks);
    QFETCH(int, steps);
    QFETCH(int, right);
    QCOMPARE(IntervalMeter::BarRight(QRect(0, 0, 98, 19), ticks, steps), right);
}

// A tick redraws only the strip the bar moved over: what reaches the screen must still be the
// whole meter as it stands, through the bar growing, starting over and jumping.
void TestShell::intervalMeterOnScreenIsTheWholeMeter()
{
    int ticks = 0;
    QWidget window;
    // The meter asks for its values through the two functions. The first reads ticks by reference,
    // so the loop below moves the bar by changing the variable and calling Refresh.
    auto* meter = new IntervalMeter([&] { return ticks; }, [] { return 60; }, &window);
    // The offset of 5, 5 keeps the meter's coordinates apart from the window's, so a strip redrawn
    // in the wrong system would show up in the comparison.
    meter->setGeometry(5, 5, meter->width(), 19);
    window.resize(120, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Takes the pixels that are really on the screen, without asking the meter to paint itself
    // again.
    auto onScreen = [&] {
        return window.screen()
            ->grabWindow(window.winId(), meter->x(), meter->y(), meter->width(), meter->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Small steps, a jump to 30, the run up to full at 60, the start over at 0, then a jump
    // forward to 45 and one back to 3. Going back matters because the old bar has to be erased.
    for (int tick : {1, 2, 30, 59, 60, 0, 1, 45, 3}) {
        ticks = tick;
        meter->Refresh();
        // grab() renders the whole meter afresh, so anything left over from an earlier tick makes
        // the two images differ. Both are converted to one format, since the screen may use
        // another. No events are processed after Refresh, so it has to have painted by the time it
        // returns.
        QCOMPARE(onScreen(), meter->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

void TestShell::optionsAndAboutRefreshNothing()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->Clients.AddClientRow(u"A"_s, u"/a/"_s);
    // The sample is filled in directly, so it is ready to be shown while the grid and the total
    // still know nothing of it.
    ClientSample& s = *form->Clients.Sample(1);
    s.CpuSeconds = 3600;
    s.Progress = 0.5;
    s.SampleState = 2;
    const QString total = form->StatusPanel3->text();
    form->PageControl1->setCurrentIndex(4);
    form->PageControl1->setCurrentIndex(5);
    QCOMPARE(form->StatusPanel3->text(), total);
    QCOMPARE(form->Clients.Cell(2, 1), QString()); // the grid was not refreshed either
    form->PageControl1->setCurrentIndex(2);
    // 3600 s for half a unit means 7200 s for a whole one, so 3600 / 7200 = 0.50 an hour. This
    // also proves that the sample could be counted all along, and that only the page kept the
    // total from changing.
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.50"_s);
}

void TestShell::aboutPageShowsTheProgramsVersion()
{
    // "vantorel --version" prints the version the program is known by; the About page says it.
    CommandLine::SetIdentity(*qApp);
    MainFormFixture fx;
    auto form = fx.MakeForm();
    const auto* label = form->findChild<QLabel*>(u"Label7"_s);
    QVERIFY(label);
    // The space after the version belongs to the check: without it, a label with a longer number,
    // such as 1.23 for 1.2, would pass too.
    QVERIFY2(
        label->text().startsWith(u"Version "_s + QCoreApplication::applicationVersion() + u' '),
        qPrintable(label->text()));
}

void TestShell::timeBasisSwitchFromEachPage()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    // With the timer stopped, only the page changes and clicks below can alter what is displayed.
    form->Timer1->stop();
    form->Clients.AddClientRow(u"A"_s, u"/a/"_s);
    ClientSample& s = *form->Clients.Sample(1);
    s.CpuSeconds = 3600;
    // Real time is twice the CPU time, so each figure below tells which basis produced it.
    s.RealSeconds = 7200;
    s.Progress = 0.5;
    s.SampleState = 2;
    form->PageControl1->setCurrentIndex(0);
    form->RealButton->click();
    // The first click goes to real time: 7200 s reads 2:00, where the CPU time of 3600 s would
    // read 1:00.
    QCOMPARE(form->Clients.Cell(3, 1), u"2:00"_s);
    form->PageControl1->setCurrentIndex(2);
    form->RealButton->click();
    // Back on CPU time: 3600 s for half a unit gives 0.50 an hour.
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.50"_s);
    // The ampersand marks the button's shortcut key and is no part of the visible text.
    QCOMPARE(form->RealButton->text().remove(u'&'), u"CPU Time"_s);
    form->RealButton->click();
    // On real time a whole unit takes 7200 / 0.5 = 14400 s, so 3600 / 14400 = 0.25.
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.25"_s);
    QCOMPARE(form->RealButton->text().remove(u'&'), u"Real Time"_s);
    QCOMPARE(form->TimeRadioGroup->ItemIndex(), 1);
    // On the Graph page nothing is redrawn: the next point uses the new basis.
    form->PageControl1->setCurrentIndex(3);
    const TPerformanceGraph* graph = ClientDisplays::Of(s)->Graph;
    const int points = graph->History().Count();
    // There has to be a point already, or the unchanged count after the click would prove nothing.
    QCOMPARE(points, 1);
    form->RealButton->click();
    QCOMPARE(graph->History().Count(), points);
    // The click has gone back to CPU time, for which a redrawn total would say 0.50.
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 0.25"_s);
}

void TestShell::stallLabelAndNote()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    form->StallTrackBar->setValue(0);
    QCOMPARE(form->StallTimeLabel->text(), u"0 Minutes"_s);
    form->TabOptions->Button1->click();
    QCOMPARE(fx.messages,
             QStringList{
                 u"Real Time values may be very inaccurate until several samples are gathered"_s});
}

void TestShell::webPageOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("browserWorks");
    QTest::addColumn<bool>("opened");
    // An empty address means that this test stores none, so the page falls back on what it uses
    // without a setting.
    QTest::newRow("default") << QString() << true << true;
    QTest::newRow("https") << u"https://example.org/x"_s << true << true;
    QTest::newRow("http") << u"http://example.org/"_s << true << true;
    QTest::newRow("local file") << u"file:///etc/passwd"_s << true << false;
    QTest::newRow("program") << u"/usr/bin/xterm"_s << true << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << true << false;
    QTest::newRow("no host") << u"https://"_s << true << false;
    // The address is good, but the attempt to open it is made to fail, so the user gets the same
    // message as for a bad one.
    QTest::newRow("no browser") << u"https://example.org/"_s << false << false;
}

void TestShell::webPageOpensOnlyWebAddresses()
{
    QFETCH(QString, stored);
    QFETCH(bool, browserWorks);
    QFETCH(bool, opened);
    MainFormFixture fx;
    // The setting is written before the form is made, so that it is there whenever the form reads
    // it.
    if (!stored.isEmpty()) {
        TRegistry registry;
        QVERIFY(registry.OpenKey(TRegistry::MainKey(), true));
        registry.WriteString(u"WebPage"_s, stored);
        registry.CloseKey();
    }
    fx.openUrlResult = browserWorks;
    auto form = fx.MakeForm();
    QTest::mouseRelease(form->TabAbout->URLLabel, Qt::LeftButton);
    QCOMPARE(fx.messages.isEmpty(), opened);
    if (!opened)
        QCOMPARE(fx.messages, QStringList{u"Could not load Internet Browser"_s});
    const bool handedOver = !fx.openedUrls.isEmpty();
    QCOMPARE(handedOver, opened || (!browserWorks && !stored.isEmpty()));
    if (handedOver)
        QVERIFY(fx.openedUrls.at(0).scheme().startsWith(u"http"_s));
}

namespace {
// Counts the paints a widget is sent.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, which still paints itself.
        return false;
    }
};
} // namespace

// The work runs once, after the window's first paint; a window that is never painted holds it
// back only for a while.
void TestShell::workWaitsForTheFirstPaint()
{
    QWidget window;
    PaintCounter counter;
    window.installEventFilter(&counter);
    int runs = 0;
    // No count can be -1, so the value shows whether the work has run at all.
    int paintsBeforeWork = -1;
    AfterFirstPaint(&window, [&] {
        ++runs;
        paintsBeforeWork = counter.paints;
    });
    window.show();
    // show() must not run the work itself; it has to wait for the event loop.
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    QVERIFY(paintsBeforeWork >= 1);
    // Forces a second paint, which must not start the work again.
    window.update();
    QTRY_VERIFY(counter.paints > paintsBeforeWork);
    QCOMPARE(runs, 1);

    QWidget hidden;
    bool ran = false;
    AfterFirstPaint(&hidden, [&] { ran = true; });
    // The window is never shown, so only the fallback delay can start the work. The 5000 ms are
    // the limit of the test's patience, not that delay.
    QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
}

void TestShell::splashClosesOnceOnClick()
{
    QWidget mainWindow;
    // The long delay keeps the timer out of play, so only the click can close the splash screen.
    // It is made with new because it deletes itself; after that the pointer must not be used.
    auto* splash = new TSplashScnForm(60000);
    SplashScnForm = splash;
    splash->MainWindow = &mainWindow;
    QSignalSpy finished(splash, &TSplashScnForm::finished);
    QSignalSpy destroyed(splash, &QObject::destroyed);
    splash->show();
    QCOMPARE(splash->size(), QSize(320, 260));
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::mouseClick(splash->QuillmarshImage, Qt::LeftButton);
    // The signal comes during the click itself, and once only, though a click is both a press and
    // a release.
    QCOMPARE(finished.size(), 1);
    QVERIFY(mainWindow.isVisible());
    // The deletion follows later through the event loop, hence the wait. It must also clear the
    // global pointer.
    QTRY_COMPARE(destroyed.size(), 1);
    QCOMPARE(SplashScnForm, nullptr);
}

void TestShell::splashClosesOnTimer()
{
    QWidget mainWindow;
    // A delay this short runs out by itself, so the main window must appear without a click.
    auto* splash = new TSplashScnForm(10);
    splash->MainWindow = &mainWindow;
    QSignalSpy finished(splash, &TSplashScnForm::finished);
    splash->show();
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(mainWindow.isVisible());
}

void TestShell::debugLogKeepsLinesAndButtonFollowsSwitch()
{
    MainFormFixture fx;
    auto form = fx.MakeForm();
    TDebugForm log;
    DebugForm = &log;
    QCOMPARE(log.Memo1->toPlainText(), u"Memo1"_s);
    QCOMPARE(log.windowTitle(), u"DebugForm"_s);
    // The form is never shown here, so isVisibleTo asks whether the button would be visible if it
    // were.
    QCOMPARE(form->debugButton->isVisibleTo(form.get()), DebugSwitchOn());
    // Calls the handler directly, which works even where the switch hides the button.
    form->debugButtonClick();
    QVERIFY(log.isVisible());
    QVERIFY(!log.isModal());
    log.AppendLine(u"77 finished"_s);
    log.close();
    form->debugButtonClick();
    // Closing only hides the window: the line added before it is still there when the window opens
    // again.
    QCOMPARE(log.Memo1->toPlainText(), u"Memo1\n77 finished"_s);
    log.Clear();
    QCOMPARE(log.Memo1->toPlainText(), QString());
    DebugForm = nullptr;
}

// The search window's lines reach the debug log window where the program keeps one, and only
// there.
void TestShell::searchWritesToTheDebugLog()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir().mkpath(root + u"client"_s);
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(root + u"client/user_info.sah"_s).open(QIODevice::WriteOnly);
    TDebugForm log;
    DebugForm = &log;
    // Removes the initial "Memo1" line, which would make the log look written to.
    log.Clear();
    QWidget window;
    // The services replace what the search would learn from the machine, so it sees one drive, the
    // temporary directory, with no network and no mounts.
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [&] { return QStringList{root}; };
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    services.ShowMessage = [](QWidget*, const QString&) {};
    services.MountPoints = [] { return QSet<QString>(); };
    auto* search = new TSearchForm(&window, services);
    ConnectSearchToDebugLog(*search);
    search->show();
    for (QTreeWidgetItemIterator it(search->TreeView1); *it; ++it)
        if ((*it)->text(0) == root)
            search->BoxClick(*it);
    search->FindButtonClick();
    // The search goes on through the event loop, and Scheduler becomes null once it has ended.
    QTRY_VERIFY(!search->Scheduler);
    const QString written = log.Memo1->toPlainText();
    QCOMPARE(written.contains(u"StartOne: "_s + root), DebugSwitchOn());
    QCOMPARE(written.isEmpty(), !DebugSwitchOn());
    DebugForm = nullptr;
}

int main(int argc, char** argv)
{
    // TApplication takes the place of the application object a stock QTEST_MAIN would create,
    // since the first slot tests its error handling. It must exist before any widget does.
    TApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shell.moc"
