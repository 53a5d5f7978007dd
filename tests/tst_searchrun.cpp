// The search run: the scheduler over scripted shares, the workers on scripted and real trees,
// Stop, closing and the pictures the run draws.
#include "FindFileThread.h"
#include "FoundList.h"
#include "NodeCheckBox.h"
#include "ProgressStrip.h"
#include "ScriptedShares.h"
#include "ScriptedTree.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"
#include "StartThread.h"
#include "StatusPanel.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"
#include "TestSettings.h"
#include "WalkTrouble.h"
#include "WorkerStack.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <condition_variable>

using namespace Qt::StringLiterals;

namespace {
constexpr int Shares = 10;

QString Share(int n)
{
    return u"smb://ATTIC/s%1"_s.arg(n);
}

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The captions in the log lines that start with prefix, in order.
QStringList Captions(const QStringList& log, const QString& prefix, const QString& until)
{
    QStringList captions;
    for (const QString& line : log)
        if (line.startsWith(prefix))
            captions << line.mid(prefix.size()).section(until, 0, 0);
    return captions;
}
} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void progressStrip_data();
    void progressStrip();
    void threadsPanel();
    void limitSixWithTenShares();
    void limitLoweredAndRaised();
    void suspendFromTheLastNodeOnceTheTreeIsDone();
    void stopPublishesWhatWasFoundSoFar();
    void repeatsAreShownOnceAndSubdirectoriesKept();
    void partialNodeIsSearchedAndNothingTickedEndsAtOnce();
    void stopOnFirstFind_data();
    void stopOnFirstFind();
    void realTree();
    void searchAfterStopWaitsWithStopAtHand();
    void nestedClientsAndCaseTwinsAreAllKept();
    void busyTaskSlotsOfABoincDataDirectory();
    void pauseContinuesAtTheSameEntry();
    void closingMidRunAndShowingAgain();
    void showSeti();

private:
    void Show();
    QTreeWidgetItem* Node(const QString& caption) const;
    NodeCheckBox* Box(const QString& caption) const { return BoxOf(Node(caption)); }
    void Tick(const QString& caption) { form->BoxClick(Node(caption)); }
    QStringList Found() const;
    void WaitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(!form->Scheduler, 10000); }
    void UseTree(const Tree& tree, const QString& root);
    // Every share ticked and searched, each held at its first listing; waits for this many.
    void SearchAllSharesHeld(int running);
    // A whole search of one real folder as the only drive; what it found, in caption order.
    QStringList SearchFolder(const QString& root);

    std::unique_ptr<TestSettings> settings;
    std::shared_ptr<ScriptedShares> shares;
    std::unique_ptr<QWidget> window;
    TSearchOptionsDlg* optionsDlg = nullptr;
    TSearchForm* form = nullptr;
    QStringList drives;
    QStringList messages;
    QStringList log;
};

void TestSearchRun::init()
{
    settings = std::make_unique<TestSettings>();
    shares = std::make_shared<ScriptedShares>();
    shares->listings[u"smb://"_s] = {{u"HOME"_s, NetworkEntryKind::Workgroup}};
    shares->listings[u"smb://HOME"_s] = {{u"ATTIC"_s, NetworkEntryKind::Server}};
    std::vector<NetworkEntry> attic;
    for (int n = 0; n < Shares; ++n) {
        attic.push_back({u"s%1"_s.arg(n), NetworkEntryKind::DiskShare});
        shares->listings[Share(n) + u'/'] = {{u"."_s, NetworkEntryKind::Directory},
                                             {u".."_s, NetworkEntryKind::Directory},
                                             {u"user_info.sah"_s, NetworkEntryKind::File}};
    }
    shares->listings[u"smb://ATTIC"_s] = attic;
    drives.clear();
    messages.clear();
    log.clear();
    window = std::make_unique<QWidget>();
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [this] { return drives; };
    services.Network = shares;
    services.Environment = {[] { return true; }, [] { return QStringList(); }};
    services.ShowMessage = [this](QWidget*, const QString& text) { messages << text; };
    services.ExecDialog = [](QDialog*) { return int(QDialog::Rejected); };
    services.DebugLine = [this](const QString& line) { log << line; };
    services.MountPoints = [] { return QSet<QString>(); };
    form = new TSearchForm(window.get(), services);
    optionsDlg = new TSearchOptionsDlg(window.get());
    form->OptionsDlg = optionsDlg;
}

void TestSearchRun::cleanup()
{
    shares->Release();
    if (form->Scheduler)
        form->StopButtonClick();
    WaitForTheEnd();
    window.reset();
    settings.reset();
}

void TestSearchRun::Show()
{
    form->hide();
    form->show();
    QTRY_VERIFY(!form->NetworkListing());
    log.clear();
}

QTreeWidgetItem* TestSearchRun::Node(const QString& caption) const
{
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        if ((*it)->text(0) == caption)
            return *it;
    return nullptr;
}

// Every found node as "parent caption > path", in tree order.
QStringList TestSearchRun::Found() const
{
    QStringList found;
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        if (PictureOf(*it) == imgFound)
            found << (*it)->parent()->text(0) + u" > "_s + (*it)->text(0);
    return found;
}

void TestSearchRun::UseTree(const Tree& tree, const QString& root)
{
    form->Services.OpenDirectory = Scripted(tree);
    drives = {root};
}

void TestSearchRun::SearchAllSharesHeld(int running)
{
    Show();
    for (int n = 0; n < Shares; ++n)
        shares->Hold(Share(n) + u'/');
    Tick(u"smb://ATTIC"_s);
    form->FindButtonClick();
    QTRY_COMPARE(form->RunningCount, running);
}

void TestSearchRun::progressStrip_data()
{
    QTest::addColumn<int>("drawing");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("x2");
    QTest::newRow("first") << 1 << 2 << 2;
    QTest::newRow("second") << 2 << 2 << 6;
    QTest::newRow("eighth") << 8 << 2 << 30;
    QTest::newRow("ninth, full length") << 9 << 0 << 34;
    QTest::newRow("63rd, head past the frame") << 63 << 216 << 248;
    QTest::newRow("71st, nothing left") << 71 << 248 << 248;
    QTest::newRow("72nd, again from the left") << 72 << 2 << 2;
}

void TestSearchRun::progressStrip()
{
    QFETCH(int, drawing);
    QFETCH(int, x1);
    QFETCH(int, x2);
    const int right = ProgressStrip::Right(400);
    QCOMPARE(right, 250);
    int position = 0;
    for (int i = 0; i < drawing; ++i)
        position = ProgressStrip::Advance(position, 0, right);
    int from = -1;
    int to = -1;
    ProgressStrip::Bar(position, 0, right, &from, &to);
    QCOMPARE(from, x1);
    QCOMPARE(to, x2);

    // Drawn: blue from x1, cut into 10-pixel blocks, inside the black and silver frame.
    QImage image(300, 18, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ProgressStrip::Paint(painter, position, 0, 0, 18, 300, Qt::white);
    painter.end();
    const QRgb blue = qRgb(0, 0, 255);
    for (int x = 0; x < 300; ++x) {
        const bool inBar = x >= x1 && x < x2 && (x - x1) % 12 < 10;
        QVERIFY2((image.pixel(x, 9) == blue) == inBar, qPrintable(QString::number(x)));
    }
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(249, 17), qRgb(192, 192, 192));
    QCOMPARE(image.pixel(260, 9), qRgb(255, 255, 255));
}

void TestSearchRun::threadsPanel()
{
    form->RunningCount = 5;
    form->SuspendedCount = 2;
    QImage image(200, 19, QImage::Format_RGB32);
    image.fill(form->StatusPanel1->palette().color(QPalette::Window));
    QPainter painter(&image);
    form->StatusBarDrawPanel(painter, image.rect());
    painter.end();
    // Three running: three 8-pixel blocks from 80 pixels in.
    QString row;
    for (int x = 78; x < 112; ++x)
        row += image.pixel(x, 9) == qRgb(0, 0, 255) ? u'#' : u'.';
    QCOMPARE(row, u"....########..########..########..."_s.left(34));
    form->RedrawStatusBar();
    QCOMPARE(form->StatusPanel1->accessibleName(), u"Threads: 3"_s);
}

void TestSearchRun::limitSixWithTenShares()
{
    SearchAllSharesHeld(6);
    QVERIFY(!form->FindButton->isEnabled());
    QVERIFY(!form->UpdateButton->isEnabled());
    QVERIFY(form->StopButton->isEnabled());
    QCOMPARE(Captions(log, u"StartOne: "_s, u" +++ "_s),
             (QStringList{Share(0), Share(1), Share(2), Share(3), Share(4), Share(5)}));
    QVERIFY(form->TreeView1->currentItem() == Node(Share(5)));
    // A second press while the run goes on starts nothing.
    StartThread* running = form->Scheduler;
    form->FindButtonClick();
    QCOMPARE(form->Scheduler, running);

    // One ends: the next ticked share gets its worker.
    shares->Release(Share(2) + u'/');
    QTRY_COMPARE(Captions(log, u"StartOne: "_s, u" +++ "_s).size(), 7);
    QCOMPARE(Captions(log, u"StartOne: "_s, u" +++ "_s).last(), Share(6));
    QCOMPARE(form->RunningCount, 6);

    shares->Release();
    WaitForTheEnd();
    QCOMPARE(form->RunningCount, 0);
    QCOMPARE(form->FoundCount, Shares);
    QCOMPARE(form->StatusPanel0->text(), u"Seti(s) Found: 10"_s);
    QCOMPARE(Found().first(), Share(0) + u" > "_s + Share(0) + u"/"_s);
    QVERIFY(form->FindButton->isEnabled());
    QVERIFY(form->UpdateButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    // Every worker ended once, and its strip is gone.
    QCOMPARE(log.filter(u" finished"_s).size(), Shares);
    for (int n = 0; n < Shares; ++n)
        QVERIFY(!Node(Share(n))->data(0, ProgressRole).isValid());
}

void TestSearchRun::limitLoweredAndRaised()
{
    SearchAllSharesHeld(6);

    // Lowered to 2: the most recently started are paused first.
    optionsDlg->ThreadTrackBar->setValue(2);
    QTRY_COMPARE(form->SuspendedCount, 4);
    QCOMPARE(Captions(log, u"SuspendOne: "_s, u" +++ "_s),
             (QStringList{Share(5), Share(4), Share(3), Share(2)}));
    for (int n = 2; n < 6; ++n)
        QVERIFY(Box(Share(n))->Worker->Suspended());

    // Raised to 3: the last paused goes on first.
    optionsDlg->ThreadTrackBar->setValue(3);
    QTRY_COMPARE(form->SuspendedCount, 3);
    QVERIFY(!Box(Share(2))->Worker->Suspended());
    QVERIFY(Box(Share(3))->Worker->Suspended());

    // Raised to 8: every paused one goes on before anything new starts.
    optionsDlg->ThreadTrackBar->setValue(8);
    QTRY_COMPARE(form->SuspendedCount, 0);
    QTRY_COMPARE(form->RunningCount, 8);
    QCOMPARE(Captions(log, u"StartOne: "_s, u" +++ "_s).size(), 8);
    shares->Release();
    WaitForTheEnd();
    QCOMPARE(form->FoundCount, Shares);
}

void TestSearchRun::suspendFromTheLastNodeOnceTheTreeIsDone()
{
    optionsDlg->ThreadTrackBar->setValue(16);
    SearchAllSharesHeld(Shares);
    optionsDlg->ThreadTrackBar->setValue(8);
    QTRY_COMPARE(form->SuspendedCount, 2);
    QCOMPARE(Captions(log, u"SuspendOne: "_s, u" +++ "_s), (QStringList{Share(9), Share(8)}));

    // Stop: the paused ones are let go (logged, resumed, asked to stop) by the scheduler.
    form->StopButtonClick();
    QVERIFY(form->FindButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    QCOMPARE(log.filter(u"Stop Button: "_s).size(), Shares);
    QVERIFY(log.filter(u"Stop Button: "_s)
                .first()
                .startsWith(u"Stop Button: "_s + Share(0) + u" +++ thread terminated: "_s));
    WaitForTheEnd();
    QCOMPARE(log.filter(u"StartThread::Execute: suspended thread terminated: "_s).size(), 2);
    shares->Release();
    QTRY_COMPARE(form->RunningCount, 0);
    // Finds made after the run was published are dropped.
    QCOMPARE(form->FoundCount, 0);
    QVERIFY(Found().isEmpty());
}

// Search pressed again while a stopped worker still hangs on its share and holds the only
// thread: the new run waits for it with Stop at hand, then runs.
void TestSearchRun::searchAfterStopWaitsWithStopAtHand()
{
    optionsDlg->ThreadTrackBar->setValue(1);
    Show();
    shares->Hold(Share(0) + u'/');
    Tick(Share(0));
    form->FindButtonClick();
    QTRY_COMPARE(form->RunningCount, 1);
    form->StopButtonClick();
    WaitForTheEnd();
    QCOMPARE(form->RunningCount, 1); // the stopped worker still waits for its share
    form->FindButtonClick();
    QVERIFY(form->Scheduler);
    QVERIFY(form->StopButton->isEnabled());
    QVERIFY(!form->FindButton->isEnabled());
    shares->Release();
    WaitForTheEnd();
    QTRY_COMPARE(form->RunningCount, 0);
    QVERIFY(form->FindButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    QCOMPARE(Found(), QStringList{Share(0) + u" > "_s + Share(0) + u"/"_s});
}

void TestSearchRun::stopPublishesWhatWasFoundSoFar()
{
    shares->listings[Share(0) + u'/'].push_back({u"deep"_s, NetworkEntryKind::Directory});
    shares->Hold(Share(0) + u"/deep/"_s);
    Show();
    Tick(Share(0));
    form->FindButtonClick();
    QTRY_COMPARE(shares->Asked().count(Share(0) + u"/deep/"_s), 1);
    form->StopButtonClick();
    WaitForTheEnd();
    QCOMPARE(Found(), QStringList{Share(0) + u" > "_s + Share(0) + u"/"_s});
    QCOMPARE(form->StatusPanel0->text(), u"Seti(s) Found: 1"_s);
    shares->Release();
    QTRY_COMPARE(form->RunningCount, 0);
}

void TestSearchRun::repeatsAreShownOnceAndSubdirectoriesKept()
{
    const Tree tree{{u"/d/"_s, {u"a/"_s, u"z/"_s}},
                    {u"/d/a/"_s, {u"user_info.sah"_s, u"b/"_s}},
                    {u"/d/a/b/"_s, {u"user_info.sah"_s}},
                    {u"/d/z/"_s, {u"user_info.sah"_s}}};
    UseTree(tree, u"/d/"_s);
    Show();
    Tick(u"/d/"_s);
    form->FindButtonClick();
    WaitForTheEnd();
    // a/b/ is inside a/, and a client of its own.
    QCOMPARE(Found(), (QStringList{u"/d/ > /d/a/"_s, u"/d/ > /d/a/b/"_s, u"/d/ > /d/z/"_s}));
    QCOMPARE(form->FoundCount, 3);
    // Again in the same showing: nothing new, and the count goes on from where it was.
    form->FindButtonClick();
    WaitForTheEnd();
    QCOMPARE(Found().size(), 3);
    QCOMPARE(form->StatusPanel0->text(), u"Seti(s) Found: 3"_s);
}

void TestSearchRun::partialNodeIsSearchedAndNothingTickedEndsAtOnce()
{
    UseTree({{u"/d/"_s, {u"user_info.sah"_s}}}, u"/d/"_s);
    Show();
    form->FindButtonClick();
    WaitForTheEnd();
    QVERIFY(log.filter(u"StartOne"_s).isEmpty());
    QVERIFY(Found().isEmpty());

    Box(u"/d/"_s)->CheckState = Partial;
    form->FindButtonClick();
    WaitForTheEnd();
    QCOMPARE(Found(), QStringList{u"/d/ > /d/"_s});
    // A drive's root path is its caption as it stands.
    QVERIFY(log.filter(u"StartOne: /d/ +++ thread stated: "_s).size() == 1);
}

void TestSearchRun::stopOnFirstFind_data()
{
    QTest::addColumn<bool>("stopOnFind");
    QTest::addColumn<QStringList>("found");
    // The worker asked to stop reads on to the end of the directory in hand.
    QTest::newRow("ticked") << true << QStringList{u"/d/ > /d/a/"_s, u"/d/ > /d/a/x/"_s};
    QTest::newRow("clear") << false
                           << QStringList{u"/d/ > /d/a/"_s, u"/d/ > /d/a/x/"_s, u"/d/ > /d/b/"_s,
                                          u"/d/ > /d/c/d/"_s};
}

void TestSearchRun::stopOnFirstFind()
{
    QFETCH(bool, stopOnFind);
    QFETCH(QStringList, found);
    // Names as a user might have them: a directory named like the file, another letter case.
    const Tree tree{{u"/d/"_s, {u"note.txt"_s, u"a/"_s, u"c/"_s, u"b/"_s}},
                    {u"/d/a/"_s, {u"user_info.sah"_s, u"x/"_s}},
                    {u"/d/a/x/"_s, {u"user_info.sah"_s, u"user_info.sah/"_s}},
                    {u"/d/a/x/user_info.sah/"_s, {}},
                    {u"/d/c/"_s, {u"d/"_s, u"USER_INFO.SAH"_s}},
                    {u"/d/c/d/"_s, {u"user_info.sah"_s}},
                    {u"/d/b/"_s, {u"user_info.sah"_s}}};
    UseTree(tree, u"/d/"_s);
    optionsDlg->QOFCheckBox->setChecked(stopOnFind);
    Show();
    Tick(u"/d/"_s);
    form->FindButtonClick();
    WaitForTheEnd();
    // a/x/ is below a/, and a client of its own. Found nodes stand in caption order.
    QCOMPARE(Found(), found);
}

QStringList TestSearchRun::SearchFolder(const QString& root)
{
    drives = {root};
    Show();
    Tick(root);
    form->FindButtonClick();
    WaitForTheEnd();
    QStringList found = Found();
    found.sort();
    return found;
}

void TestSearchRun::realTree()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    Touch(root + u"plain/user_info.sah"_s);
    Touch(root + u".hidden/client/user_info.sah"_s);
    Touch(root + u"deep/1/2/3/4/5/6/7/user_info.sah"_s);
    Touch(root + u"decoy/User_Info.sah"_s);
    Touch(root + u"decoy/user_info.sah.bak"_s);
    QDir().mkpath(root + u"named/user_info.sah"_s);
    QVERIFY(QFile::link(root, root + u"plain/loop"_s));
    QCOMPARE(SearchFolder(root), (QStringList{root + u" > "_s + root + u".hidden/client/"_s,
                                              root + u" > "_s + root + u"deep/1/2/3/4/5/6/7/"_s,
                                              root + u" > "_s + root + u"plain/"_s}));
}

// Clients inside other clients' folders, at paths that hold others' paths, and folders that differ
// only in letter case: each is a client of its own.
void TestSearchRun::nestedClientsAndCaseTwinsAreAllKept()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    for (const QString& client : {u"seti/"_s, u"home/ann/seti/"_s, u"outer/"_s, u"outer/inner/"_s,
                                  u"Client_X/"_s, u"client_x/"_s})
        Touch(root + client + u"user_info.sah"_s);
    QStringList expected;
    for (const QString& client : {u"Client_X/"_s, u"client_x/"_s, u"home/ann/seti/"_s, u"outer/"_s,
                                  u"outer/inner/"_s, u"seti/"_s})
        expected << root + u" > "_s + root + client;
    expected.sort();
    QCOMPARE(SearchFolder(root), expected);
    // A path too long for the tree is cut in the middle, and read whole in its hint.
    QCOMPARE(form->TreeView1->textElideMode(), Qt::ElideMiddle);
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        if (PictureOf(*it) == imgFound)
            QCOMPARE((*it)->toolTip(0), (*it)->text(0));
}

// Searching for a slot's task file finds the slots that run a task, and only those: an idle
// slot, the project folders and a classic client beside them are passed over.
void TestSearchRun::busyTaskSlotsOfABoincDataDirectory()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    const QString boinc = root + u"var/lib/boinc-client/"_s;
    Touch(boinc + u"client_state.xml"_s);
    Touch(boinc + u"slots/0/boinc_task_state.xml"_s);
    Touch(boinc + u"slots/0/state.sah"_s);
    QDir().mkpath(boinc + u"slots/1"_s);
    Touch(boinc + u"slots/2/boinc_task_state.xml"_s);
    Touch(boinc + u"projects/setiathome.berkeley.edu/setiathome_8.00_x86_64-pc-linux-gnu"_s);
    Touch(root + u"classic/user_info.sah"_s);
    optionsDlg->SearchFileEdit->setText(u"boinc_task_state.xml"_s);
    QCOMPARE(SearchFolder(root), (QStringList{root + u" > "_s + boinc + u"slots/0/"_s,
                                              root + u" > "_s + boinc + u"slots/2/"_s}));
}

void TestSearchRun::pauseContinuesAtTheSameEntry()
{
    // A listing that waits before its sixth entry until let go, and says what it handed out.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int handedOut = 0;
    };
    auto gate = std::make_shared<Gate>();
    class GatedListing : public DirectoryListing
    {
    public:
        explicit GatedListing(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
        bool Next(DirectoryEntry* entry) override
        {
            std::unique_lock<std::mutex> lock(m_gate->mutex);
            if (m_gate->handedOut == 5)
                m_gate->opened.wait(lock, [this] { return m_gate->open; });
            if (m_gate->handedOut == 10)
                return false;
            entry->name = m_gate->handedOut % 2 ? u"user_info.sah"_s : u"other"_s;
            entry->isDirectory = false;
            ++m_gate->handedOut;
            return true;
        }

    private:
        std::shared_ptr<Gate> m_gate;
    };
    MainThreadDispatcher dispatcher;
    auto found = std::make_shared<FoundList>();
    NodeCheckBox box(nullptr);
    bool finished = false;
    FindFileReports reports;
    reports.FinishOne = [&](FindFileThread*) { finished = true; };
    auto* worker = new FindFileThread(
        dispatcher.Link(), u"/r/"_s, &box,
        [gate](const QString&) { return std::make_unique<GatedListing>(gate); }, {},
        [name = u"user_info.sah"_s]() -> const QString& { return name; }, found,
        std::make_shared<WorkerStack>(), reports, std::make_shared<WalkTrouble>());
    worker->Start();
    QTRY_VERIFY([&] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->handedOut == 5;
    }());
    worker->Suspend();
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
    }
    // It takes the sixth entry and waits with it, asking for no other.
    QTest::qWait(50);
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        QCOMPARE(gate->handedOut, 6);
    }
    QVERIFY(!finished);
    worker->Resume();
    QTRY_VERIFY(finished);
    // Five finds (the odd entries), the one it paused on included, in order.
    QCOMPARE(found->Take().size(), size_t(5));
}

void TestSearchRun::closingMidRunAndShowingAgain()
{
    SearchAllSharesHeld(6);
    form->reject();
    // Every worker was asked to stop and let go of its box; every box is gone.
    QCOMPARE(log.filter(u" +++ thread terminated: "_s).size(), 6);
    QVERIFY(log.filter(u"Form Close: "_s).first().startsWith(u"Form Close: Local Computer"_s));
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        QVERIFY(!BoxOf(*it));
    QVERIFY(form->FindButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    // Shown again while the detached workers still wait on their shares: a fresh tree.
    Show();
    QVERIFY(!form->Scheduler);
    QVERIFY(form->FindButton->isEnabled());
    QVERIFY(!form->StopButton->isEnabled());
    QCOMPARE(form->RunningCount, 0);
    QVERIFY(Box(Share(0)));
    shares->Release();
    // The detached workers end without touching the new tree or its counters.
    QTest::qWait(100);
    QCOMPARE(form->RunningCount, 0);
    QVERIFY(Found().isEmpty());
}

void TestSearchRun::showSeti()
{
    UseTree({{u"/d/"_s, {u"user_info.sah"_s}}}, u"/d/"_s);
    Show();
    form->ShowSetiButtonClick();
    QCOMPARE(messages, QStringList{u"No Seti Clients Found"_s});
    QVERIFY(!Node(u"Local Computer"_s)->isExpanded());
    Tick(u"/d/"_s);
    form->FindButtonClick();
    WaitForTheEnd();
    form->ShowSetiButtonClick();
    QCOMPARE(messages.last(), u"Found: 1 Seti Clients"_s);
    // This computer's own node: a BOINC client answering on this machine lists it again, in a
    // branch of its own.
    const QTreeWidgetItem* const local = Node(u"Local Computer"_s);
    QTreeWidgetItem* computer = nullptr;
    for (int i = 0; i < local->childCount(); ++i)
        if (local->child(i)->text(0) == u"seti-box"_s)
            computer = local->child(i);
    QVERIFY(computer && computer->isExpanded());
    QVERIFY(Node(u"/d/"_s)->isExpanded());
    QVERIFY(!Node(u"Network Neighborhood"_s)->isExpanded());
}

QTEST_MAIN(TestSearchRun)
#include "tst_searchrun.moc"
