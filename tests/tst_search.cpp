// The search window's tree, ticks, filter and options, over a scripted network layer.
#include "NodeCheckBox.h"
#include "ScriptedShares.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "StatusPanel.h"
#include "TOKFilterDlg.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"
#include "TestSettings.h"

#include <QAccessible>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// Gives every name the same kind and keeps the order given, since some tests depend on the order
// in which the scripted network answers. A listing of mixed kinds, such as ATTIC's, is written out
// entry by entry instead.
std::vector<NetworkEntry> Entries(NetworkEntryKind kind, const QStringList& names)
{
    std::vector<NetworkEntry> entries;
    for (const QString& name : names)
        entries.push_back({name, kind});
    return entries;
}

// Waits as a message box does, in an event loop of its own, until done() or five seconds.
bool WaitInNestedLoop(const std::function<bool()>& done)
{
    // The nested loop goes on delivering timers and queued calls while the caller is blocked, so
    // work that finishes through the event loop can still finish behind a message.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    // The loop is the timer's receiver, so when done() ends the wait early the pending shot goes
    // away with the loop at return.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more rather than remembered: after a timeout this tells whether the condition
    // holds now, and so returns false when the five seconds ran out for nothing.
    return done();
}

// The node must have a box, because the result of BoxOf is used without a test. The root "Local
// Computer" has none, so loops over the whole tree ask BoxOf first.
QChar StateChar(const QTreeWidgetItem* node)
{
    const NodeCheckBox* box = BoxOf(node);
    return box->CheckState == Checked ? u'x' : box->CheckState == Partial ? u'~' : u'-';
}
} // namespace

// Each test works on a window of its own over scripted services. The callbacks given to the form
// read the members below when they are called, so a test changes what the form sees by assigning
// interfaceUp, namedMounts, saveTicked or exec, even after the form is made.
class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, and before every row of a data-driven one, so
    // no tick, message or stored setting is carried from one to the next.
    void init();
    void cleanup();
    void treeOfDrivesAndNetwork();
    void noNetwork();
    void errorsAreSaidOnceAndNodesStay();
    void networkIsListedWithoutHoldingTheWindow();
    void reshowingRebuilds();
    void ticking_data();
    void ticking();
    void keyboardAndScreenReaders();
    void boxPixels();
    void options();
    void serversNamedByHand();
    void debugLogListsBoxedNodes();
    void manyChildrenInsertedInSortedPlace();
    void scanPlan_data();
    void scanPlan();
    void scanOfAWideNetworkAsksFirst();
    void loginButtonFollowsTheCurrentNode();
    void serverRemovedWhileItsListingRuns();
    void manyNamedServersAreProbedByOneBoundedProber();
    void aSilentServerHoldsUpOnlyItself();

private:
    void Show();
    QTreeWidgetItem* Node(const QString& caption) const;
    QString Dump() const;
    void Run(const QString& action);

    std::unique_ptr<TestSettings> settings;
    // Shared with the form's services, so a test can add, remove, hold or release listings while
    // the form is using them.
    std::shared_ptr<ScriptedShares> shares;
    std::unique_ptr<QWidget> window;
    // The two dialogs and the form are children of window and go when it goes; nothing here
    // deletes them.
    TOKFilterDlg* filter = nullptr;
    TSearchOptionsDlg* optionsDlg = nullptr;
    TSearchForm* form = nullptr;
    QStringList messages;
    bool interfaceUp = true;
    QStringList namedMounts;
    bool saveTicked = false;
    // Stands in for running a modal dialog: it may change the dialog's fields as a user would, and
    // its result is the button pressed. Until a test replaces it, every dialog is cancelled.
    std::function<int(QDialog*)> exec;
};

void TestSearch::init()
{
    // Made before anything is stored or any window exists, so that the server list saved further
    // down goes into the test's settings.
    settings = std::make_unique<TestSettings>();
    shares = std::make_shared<ScriptedShares>();
    // Listed out of order on purpose: the tree sorts.
    shares->listings[u"smb://"_s] = Entries(NetworkEntryKind::Workgroup, {u"OFFICE"_s, u"HOME"_s});
    // ZED is given before ATTIC. Besides exercising the sorting, this lets
    // aSilentServerHoldsUpOnlyItself hold the first server and watch the second.
    shares->listings[u"smb://HOME"_s] = Entries(NetworkEntryKind::Server, {u"ZED"_s, u"ATTIC"_s});
    // Six entries of which three reach the tree: music, photos and Seti-backup. The share ending
    // in a dollar sign, the IPC share and the printer are there to be left out.
    shares->listings[u"smb://ATTIC"_s] = {{u"music"_s, NetworkEntryKind::DiskShare},
                                          {u"Seti-backup"_s, NetworkEntryKind::DiskShare},
                                          {u"C$"_s, NetworkEntryKind::DiskShare},
                                          {u"IPC$"_s, NetworkEntryKind::IpcShare},
                                          {u"laser"_s, NetworkEntryKind::PrinterShare},
                                          {u"photos"_s, NetworkEntryKind::DiskShare}};
    shares->listings[u"smb://ZED"_s] = Entries(NetworkEntryKind::DiskShare, {u"myseti"_s});
    // A server reached only by its stored name, port included. No workgroup lists it, so it stands
    // directly under Network Neighborhood.
    shares->listings[u"smb://nas:4445"_s] = Entries(NetworkEntryKind::DiskShare, {u"data"_s});
    // "smb://OFFICE" is not listed: its browse master is down.
    interfaceUp = true;
    namedMounts = {u"/mnt/farm/"_s};
    messages.clear();
    saveTicked = false;
    exec = [](QDialog*) { return int(QDialog::Rejected); };
    SettingsStore::SaveSearchServers({u"nas:4445"_s});

    window = std::make_unique<QWidget>();
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [] { return QStringList{u"/"_s, u"/home/"_s, u"/data/"_s}; };
    services.Network = shares;
    // No BOINC client answers anywhere: the tree holds what is scripted.
    services.ProbeBoinc = [](const QString&, quint16) { return BoincProbe::Answer::Nothing; };
    // Both lambdas look at the members at each call, which lets noNetwork switch the network off
    // after the form has been built.
    services.Environment = {[this] { return interfaceUp; }, [this] { return namedMounts; }};
    services.ShowMessage = [this](QWidget*, const QString& text) { messages << text; };
    services.ExecDialog = [this](QDialog* dialog) { return exec(dialog); };
    services.SaveOptionsTicked = [this] { return saveTicked; };
    form = new TSearchForm(window.get(), services);
    filter = new TOKFilterDlg(window.get());
    optionsDlg = new TSearchOptionsDlg(window.get());
    form->FilterDlg = filter;
    form->OptionsDlg = optionsDlg;
}

// Runs after a failed test too, so a listing may still be held here. It is released before the
// window is destroyed, and the settings go last because the form is a user of them.
void TestSearch::cleanup()
{
    shares->Release();
    window.reset();
    settings.reset();
}

// Showing a form that is already visible would be no new showing, so it is hidden first; that
// makes a second call rebuild the tree. It returns when the listing is over, so a test that holds
// a listing has to call form->show() itself.
void TestSearch::Show()
{
    form->hide();
    form->show();
    QTRY_VERIFY(!form->NetworkListing());
}

QTreeWidgetItem* TestSearch::Node(const QString& caption) const
{
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        if ((*it)->text(0) == caption)
            return *it;
    return nullptr;
}

// One line per node: indentation, caption, picture, and the box's state ("no box" without).
QString TestSearch::Dump() const
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        const bool boxed = BoxOf(*it);
        // The state picture is the check slot exactly when the node has a box.
        const bool slot = (*it)->data(0, StatePictureRole).toInt() == imgCheckSlot;
        lines << QString(depth * 2, u' ') + (*it)->text(0) + u" %1"_s.arg(PictureOf(*it)) +
                     (boxed ? QString() : u" no box"_s) +
                     (slot == boxed ? QString() : u" WRONG SLOT"_s);
    }
    return lines.join(u'\n');
}

void TestSearch::treeOfDrivesAndNetwork()
{
    Show();
    // Siblings are sorted without regard to case: Seti-backup comes after photos, although a
    // capital S sorts before a small p by code. OFFICE stays as an empty node although its listing
    // fails, and the mount /mnt/farm/ carries the same picture as a share.
    QCOMPARE(Dump(), QStringLiteral("Local Computer 2 no box\n"
                                    "  Network Neighborhood 1\n"
                                    "    /mnt/farm/ 5\n"
                                    "    HOME 2\n"
                                    "      smb://ATTIC 3\n"
                                    "        smb://ATTIC/music 5\n"
                                    "        smb://ATTIC/photos 5\n"
                                    "        smb://ATTIC/Seti-backup 5\n"
                                    "      smb://ZED 3\n"
                                    "        smb://ZED/myseti 5\n"
                                    "    OFFICE 2\n"
                                    "    smb://nas:4445 3\n"
                                    "      smb://nas:4445/data 5\n"
                                    "  seti-box 3\n"
                                    "    / 4\n"
                                    "    /data/ 4\n"
                                    "    /home/ 4"));
    QCOMPARE(form->StatusPanel0->text(), u"Seti(s) Found: 0"_s);
    QCOMPARE(form->StatusPanel1->accessibleName(), u"Threads: 0"_s);
    QVERIFY(form->UpdateButton->isEnabled());
    QVERIFY(form->NetworkStatus->text().isEmpty());
}

void TestSearch::noNetwork()
{
    // Network nodes have three sources here: the interface, the named mounts and the stored
    // servers. All three are emptied. The scripted listings stay in place, and the empty message
    // list at the end shows that OFFICE's failure was not met.
    interfaceUp = false;
    namedMounts.clear();
    SettingsStore::SaveSearchServers({});
    Show();
    QCOMPARE(Dump(), QStringLiteral("Local Computer 2 no box\n"
                                    "  No Network 2 no box\n"
                                    "  seti-box 3\n"
                                    "    / 4\n"
                                    "    /data/ 4\n"
                                    "    /home/ 4"));
    QVERIFY(messages.isEmpty());
}

void TestSearch::errorsAreSaidOnceAndNodesStay()
{
    // OFFICE already fails, so two hosts fail in this one showing, yet a single message is
    // expected.
    shares->listings.remove(u"smb://ZED"_s); // a second failing host
    // The message waits for the user: the listings behind it go on meanwhile.
    bool listedWhileSaying = false;
    // The message box is imitated by blocking inside the callback with an event loop running. If
    // the form waited for the message to be closed before going on, the listing would never end in
    // that loop and listedWhileSaying would stay false.
    form->Services.ShowMessage = [&](QWidget*, const QString& text) {
        messages << text;
        listedWhileSaying = WaitInNestedLoop([&] { return !form->NetworkListing(); });
    };
    Show();
    QTRY_COMPARE(messages, QStringList{u"Network Error: Host is down on SMB network"_s});
    QVERIFY(listedWhileSaying);
    QVERIFY(Node(u"smb://ZED"_s));
    QVERIFY(Node(u"OFFICE"_s));
    QVERIFY(Node(u"smb://ATTIC/music"_s));
    // The once-only rule counts per showing: the second showing meets the same failures and brings
    // the total to two messages, not three or four.
    Show(); // said again at the next showing
    QTRY_COMPARE(messages.size(), 2);
}

void TestSearch::networkIsListedWithoutHoldingTheWindow()
{
    // The list of workgroups still comes through, so the HOME node appears, but the servers inside
    // it do not. That keeps the listing running for as long as the checks below need.
    shares->Hold(u"smb://HOME"_s);
    form->show();
    QTRY_VERIFY(Node(u"HOME"_s));
    QVERIFY(form->NetworkListing());
    QVERIFY(!form->NetworkStatus->text().isEmpty());
    QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
    QVERIFY(Node(u"/data/"_s));
    form->BoxClick(Node(u"/data/"_s)); // what is there can be ticked meanwhile
    QCOMPARE(StateChar(Node(u"/data/"_s)), u'x');

    // Shown again while the first listing still waits: its late answer touches nothing.
    form->hide();
    // Hiding ends the listing for the form at once, although the held request has not been
    // answered yet.
    QVERIFY(!form->NetworkListing());
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    form->show();
    shares->Release();
    QTRY_VERIFY(!form->NetworkListing());
    // NetworkListing() speaks for the current showing only. The short wait gives the first
    // showing's late answer time to arrive, so that the count below would catch it.
    QTest::qWait(50);
    int attics = 0;
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        attics += (*it)->text(0) == u"smb://ATTIC"_s;
    // Two would mean that the answer to the abandoned listing had been added to the new tree
    // beside that of the second one.
    QCOMPARE(attics, 1);
    QVERIFY(form->NetworkStatus->text().isEmpty());
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
}

void TestSearch::reshowingRebuilds()
{
    Show();
    form->SelectAllClick();
    // A directory found by a search is put in by hand, so that the second showing has both a
    // foreign node and a full set of ticks to drop.
    form->AddNode(Node(u"/data/"_s), u"/data/seti/"_s, imgFound, false);
    Show();
    QVERIFY(!Node(u"/data/seti/"_s));
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
        if (BoxOf(*it))
            QCOMPARE(StateChar(*it), u'-');
}

// Each row gives actions for Run and the states expected afterwards. As "*" covers every box not
// named, a row also proves that nothing else in the tree was touched.
void TestSearch::ticking_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("expected"); // caption=state;...; "*" for every other box
    QTest::newRow("one of three shares: server and containers partial")
        << QStringList{u"click smb://ATTIC/music"_s}
        << u"smb://ATTIC/music=x;smb://ATTIC=~;HOME=~;Network Neighborhood=~;*=-"_s;
    QTest::newRow("the last share ticks the server; the domain waits for its other server")
        << QStringList{u"click smb://ATTIC/music"_s, u"click smb://ATTIC/photos"_s,
                       u"click smb://ATTIC/Seti-backup"_s}
        << u"smb://ATTIC=x;smb://ATTIC/music=x;smb://ATTIC/photos=x;smb://ATTIC/Seti-backup=x;"
           u"HOME=~;Network Neighborhood=~;*=-"_s;
    QTest::newRow("and then the domain is ticked with it")
        << QStringList{u"click smb://ATTIC"_s, u"click smb://ZED"_s}
        << u"HOME=x;smb://ATTIC=x;smb://ATTIC/music=x;smb://ATTIC/photos=x;"
           u"smb://ATTIC/Seti-backup=x;smb://ZED=x;smb://ZED/myseti=x;Network Neighborhood=~;*=-"_s;
    // A click on a partial box clears it instead of completing it: music was ticked, and after the
    // click on its server no share is.
    QTest::newRow("clicking a partial server clears it and its shares")
        << QStringList{u"click smb://ATTIC/music"_s, u"click smb://ATTIC"_s} << u"*=-"_s;
    QTest::newRow("the computer ticks every drive")
        << QStringList{u"click seti-box"_s} << u"seti-box=x;/=x;/data/=x;/home/=x;*=-"_s;
    QTest::newRow("Select ALL") << QStringList{u"all"_s} << u"*=x"_s;
    QTest::newRow("Clear ALL") << QStringList{u"all"_s, u"clear"_s} << u"*=-"_s;
    // Three captions match: Seti-backup, myseti and seti-box. myseti is ZED's only share, so ZED
    // becomes full; Seti-backup is one of three, so ATTIC is partial; the tick on seti-box goes
    // down to its three drives.
    QTest::newRow("filter SETI, any case, anywhere in the caption")
        << QStringList{u"filter SETI"_s}
        << u"smb://ATTIC/Seti-backup=x;smb://ATTIC=~;smb://ZED/myseti=x;smb://ZED=x;HOME=~;"
           u"Network Neighborhood=~;seti-box=x;/=x;/data/=x;/home/=x;*=-"_s;
    // The root matches but has no box, and its match is not passed on to the nodes below it.
    QTest::newRow("a filter matching only the root ticks nothing")
        << QStringList{u"filter local comp"_s} << u"*=-"_s;
    // Only the caption of the found directory contains the filter text, yet the tick is expected
    // on /data/, the node it hangs under. seti-box is then partial, with one drive of three.
    QTest::newRow("a found directory ticks its drive")
        << QStringList{u"found /data/ /data/work/seti/"_s, u"filter work/seti"_s}
        << u"/data/=x;seti-box=~;*=-"_s;
    // The action "filter " with nothing after the blank accepts the dialog with an empty text;
    // "cancel-filter seti" types a text that would match but presses Cancel. The tick on ZED must
    // outlast both.
    QTest::newRow("empty filter and Cancel change nothing")
        << QStringList{u"click smb://ZED"_s, u"filter "_s, u"cancel-filter seti"_s}
        << u"smb://ZED=x;smb://ZED/myseti=x;HOME=~;Network Neighborhood=~;*=-"_s;
    QTest::newRow("the filter never unticks")
        << QStringList{u"click seti-box"_s, u"filter music"_s}
        << u"seti-box=x;/=x;/data/=x;/home/=x;smb://ATTIC/music=x;smb://ATTIC=~;HOME=~;"
           u"Network Neighborhood=~;*=-"_s;
}

// The verb ends at the first blank and the rest is taken whole, so a filter text may contain
// blanks. For "found" the rest is split once more, into the caption of the parent and that of the
// new node, so the parent's caption must have none.
void TestSearch::Run(const QString& action)
{
    const QString verb = action.section(u' ', 0, 0);
    const QString rest = action.section(u' ', 1);
    if (verb == u"click"_s) {
        form->BoxClick(Node(rest));
    } else if (verb == u"all"_s) {
        form->SelectAllClick();
    } else if (verb == u"clear"_s) {
        form->ClearAllClick();
    } else if (verb == u"filter"_s || verb == u"cancel-filter"_s) {
        // The lambda stays in the member after Run returns, so verb and rest are copied into it;
        // references to these locals would dangle.
        exec = [&, verb, rest](QDialog* dialog) {
            filter->FilterEdit->setText(rest);
            return dialog == filter && verb == u"filter"_s ? int(QDialog::Accepted)
                                                           : int(QDialog::Rejected);
        };
        form->FilterButtonClick();
    } else if (verb == u"found"_s) {
        form->AddNode(Node(rest.section(u' ', 0, 0)), rest.section(u' ', 1), imgFound, false);
    }
}

void TestSearch::ticking()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, expected);
    Show();
    for (const QString& action : actions)
        Run(action);
    QHash<QString, QChar> wanted;
    for (const QString& part : expected.split(u';'))
        wanted.insert(part.section(u'=', 0, 0), part.section(u'=', 1).at(0));
    for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it) {
        if (!BoxOf(*it))
            continue;
        // Goes through every box in the tree, not only those the row names; a caption without an
        // entry has to be in the "*" state.
        const QChar state = wanted.value((*it)->text(0), wanted.value(u"*"_s));
        QVERIFY2(StateChar(*it) == state, qPrintable((*it)->text(0) + u" is "_s + StateChar(*it)));
    }
}

// Space on the current node is a click on its box; the box's state is the node's check state,
// which is what a screen reader reads and toggles.
void TestSearch::keyboardAndScreenReaders()
{
    Show();
    QTreeWidgetItem* server = Node(u"smb://ATTIC"_s);
    form->TreeView1->setCurrentItem(server);
    QTest::keyClick(form->TreeView1, Qt::Key_Space);
    QCOMPARE(StateChar(server), u'x');
    QCOMPARE(server->checkState(0), Qt::Checked);
    // The tick on the server goes up as well as down: ATTIC is full but ZED is clear, so HOME is
    // partial, and the description says in words what a sighted user sees in the box.
    QCOMPARE(Node(u"HOME"_s)->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(Node(u"HOME"_s)->data(0, Qt::AccessibleDescriptionRole).toString(),
             u"Partly ticked"_s);
    QTest::keyClick(form->TreeView1, Qt::Key_Down);
    QCOMPARE(form->TreeView1->currentItem(), Node(u"smb://ATTIC/music"_s));
    // A toggle from outside, as an accessibility client makes it.
    Node(u"smb://ZED"_s)->setCheckState(0, Qt::Checked);
    // Setting the check state on the item itself, without BoxClick, has to spread in the same way:
    // down to ZED's share, and up to HOME, which is full now because ATTIC was ticked before.
    QCOMPARE(StateChar(Node(u"smb://ZED/myseti"_s)), u'x');
    QCOMPARE(StateChar(Node(u"HOME"_s)), u'x');
    QVERIFY(!(Node(u"Local Computer"_s)->flags() & Qt::ItemIsUserCheckable));
    // The screen reader's own action on a node ticks and clears it as a click does.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form->TreeView1);
    // Searches the accessible children by name and uses the action an assistive program would use.
    // A node that is not found is passed over silently, so it is the state checks after each call
    // that prove the toggle happened.
    const auto toggle = [&](const QString& caption) {
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* node = tree->child(i);
            if (node && node->text(QAccessible::Name) == caption) {
                QVERIFY(node->state().checkable);
                node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            }
        }
    };
    QTreeWidgetItem* photos = Node(u"smb://ATTIC/photos"_s);
    toggle(u"smb://ATTIC/photos"_s);
    // photos was ticked along with its server by the Space key above, so the first toggle clears
    // it and the second ticks it again.
    QCOMPARE(StateChar(photos), u'-');
    toggle(u"smb://ATTIC/photos"_s);
    QCOMPARE(StateChar(photos), u'x');
    QCOMPARE(photos->checkState(0), Qt::Checked);
}

// The box as painted on the screen: a white box, a tick on white, a tick on silver; a click on
// it goes to the click routine.
void TestSearch::boxPixels()
{
    form->resize(392, 600);
    Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTreeWidgetItem* attic = Node(u"smb://ATTIC"_s);
    QTreeWidgetItem* music = Node(u"smb://ATTIC/music"_s);
    QTreeWidgetItem* photos = Node(u"smb://ATTIC/photos"_s);
    // One click yields all three pictures at once: music is ticked, its server ATTIC is partial,
    // and photos is still clear.
    form->BoxClick(music);
    // Coordinates count from the top left corner of the node's box. The viewport is grabbed afresh
    // at every call, so each check sees the current painting.
    const auto pixel = [&](QTreeWidgetItem* node, int x, int y) {
        const QRect box = form->TreeView1->BoxRect(node);
        return form->TreeView1->viewport()->grab().toImage().pixelColor(box.left() + x,
                                                                        box.top() + y);
    };
    const QColor white = form->TreeView1->palette().color(QPalette::Base);
    // The point (4, 4) lies on the box's ground and (8, 7) on the stroke of the tick: the second
    // is white in the clear box and black in the ticked one. (2, 2) and (13, 13) test the dark and
    // the grey edge.
    QCOMPARE(pixel(photos, 4, 4), white);
    QCOMPARE(pixel(photos, 8, 7), white);
    QCOMPARE(pixel(photos, 2, 2), QColor(Qt::black));
    QCOMPARE(pixel(photos, 13, 13), QColor(128, 128, 128));
    QCOMPARE(pixel(music, 4, 4), white);
    QCOMPARE(pixel(music, 8, 7), QColor(Qt::black));
    QCOMPARE(pixel(attic, 4, 4), QColor(192, 192, 192));
    QCOMPARE(pixel(attic, 8, 7), QColor(Qt::black));

    const QRect box = form->TreeView1->BoxRect(photos);
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(StateChar(photos), u'x');
    // A click on the caption selects the node and leaves its box alone.
    const QRect caption = form->TreeView1->visualItemRect(photos);
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      QPoint(caption.right() - 5, caption.center().y()));
    QCOMPARE(StateChar(photos), u'x');
}

void TestSearch::options()
{
    optionsDlg->ThreadTrackBar->setValue(6);
    // The count is brought into the range 1 to 16 on loading: 0 becomes 1, 40 becomes 16, and 9
    // stays. The pair with 9 has to be last, because the checks below rely on 9 being the stored
    // value.
    for (const auto& [stored, shown] : {std::pair{0, 1}, std::pair{40, 16}, std::pair{9, 9}}) {
        SettingsStore::SaveSearchOptions(stored, u"user_info.sah"_s, false);
        optionsDlg->LoadSearchOptions();
        QCOMPARE(optionsDlg->ThreadTrackBar->value(), shown);
    }
    // Cancel puts back what the dialog opened with: the next search looks for the same file.
    exec = [&](QDialog*) {
        optionsDlg->SearchFileEdit->setText(u"state.sah"_s);
        optionsDlg->QOFCheckBox->setChecked(true);
        optionsDlg->ThreadTrackBar->setValue(2);
        return int(QDialog::Rejected);
    };
    // The dialog's fields have been changed to state.sah, ticked and 2 by the time Cancel is
    // returned; the form has to undo all three.
    form->OptionButtonClick();
    QCOMPARE(optionsDlg->SearchFileName(), u"user_info.sah"_s);
    QVERIFY(!optionsDlg->QOFCheckBox->isChecked());
    QCOMPARE(optionsDlg->ThreadTrackBar->value(), 9);
    QCOMPARE(*SettingsStore::LoadSearchOptions().SearchFileName, u"user_info.sah"_s);
    // OK without "Save options on exit" writes nothing; the next load puts the stored back.
    exec = [&](QDialog*) {
        optionsDlg->ThreadTrackBar->setValue(3);
        return int(QDialog::Accepted);
    };
    form->OptionButtonClick();
    QCOMPARE(optionsDlg->ThreadTrackBar->value(), 3);
    // The dialog keeps the 3 for this session while the store still holds 9, which is why loading
    // again brings back the 9.
    QCOMPARE(*SettingsStore::LoadSearchOptions().ThreadCount, 9);
    optionsDlg->LoadSearchOptions();
    QCOMPARE(optionsDlg->ThreadTrackBar->value(), 9);
    QCOMPARE(optionsDlg->SearchFileName(), u"user_info.sah"_s);
    // With it, OK stores at once.
    saveTicked = true;
    // exec is still the lambda that sets 3 and accepts, so the only difference from the last time
    // is the ticked option.
    form->OptionButtonClick();
    QCOMPARE(*SettingsStore::LoadSearchOptions().ThreadCount, 3);
}

void TestSearch::serversNamedByHand()
{
    Show();
    QTRY_COMPARE(messages.size(), 1); // OFFICE's browse master is down
    // The slash makes this a path and not a server name: the call returns false and adds one
    // message to the one already counted.
    QVERIFY(!form->AddNamedServer(u"nas/share"_s));
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages.last().contains(u"is not a server name"_s));
    shares->listings[u"smb://10.0.0.7"_s] = Entries(NetworkEntryKind::DiskShare, {u"seti"_s});
    saveTicked = true;
    QVERIFY(form->AddNamedServer(u"10.0.0.7"_s));
    QTRY_VERIFY(Node(u"smb://10.0.0.7/seti"_s));
    QCOMPARE(PictureOf(Node(u"smb://10.0.0.7"_s)), int(imgComputer));
    // A new server goes to the end of the stored list, and its port is left off when none was
    // given.
    QCOMPARE(SettingsStore::LoadSearchServers(), (QStringList{u"nas:4445"_s, u"10.0.0.7"_s}));
    form->RemoveNamedServer(Node(u"smb://nas:4445"_s));
    QVERIFY(!Node(u"smb://nas:4445/data"_s));
    QCOMPARE(SettingsStore::LoadSearchServers(), QStringList{u"10.0.0.7"_s});
    // Without "Save options on exit" the list changes for this showing only.
    saveTicked = false;
    // Nothing is scripted for this server. It is accepted all the same, since the return value
    // speaks of the name and not of an answer from the network.
    QVERIFY(form->AddNamedServer(u"files.example.org"_s));
    QCOMPARE(SettingsStore::LoadSearchServers(), QStringList{u"10.0.0.7"_s});
}

void TestSearch::debugLogListsBoxedNodes()
{
    // The old line has to be gone afterwards: if the form did not clear the log before writing,
    // the count below would be 17.
    QStringList log{u"old line"_s};
    form->Services.DebugClear = [&] { log.clear(); };
    form->Services.DebugLine = [&](const QString& line) { log << line; };
    Show();
    QCOMPARE(log.size(), 16); // every node but the root
    QVERIFY(log[0].startsWith(u"1 : Network Neighborhood p: "_s));
    // After " p: " comes the address of the parent node in capital hexadecimal digits. The first
    // boxed node is a child of the root, so the root's address is expected there.
    const QString parent = log[0].section(u" p: "_s, 1).section(u' ', 0, 0);
    QCOMPARE(parent,
             QString::number(reinterpret_cast<quintptr>(Node(u"Local Computer"_s)), 16).toUpper());
    QVERIFY(log[0].contains(u" cbox: "_s) && log[0].contains(u" cboxp: "_s));
    QVERIFY(log.last().startsWith(u"16 : /home/ p: "_s));
}

// A batch lands among siblings already there as one at a time would: letters before case, and
// equal captions in the order they came.
void TestSearch::manyChildrenInsertedInSortedPlace()
{
    QTreeWidgetItem parent;
    const auto add = [&](const QStringList& captions) {
        QList<QTreeWidgetItem*> children;
        for (const QString& caption : captions)
            children << new QTreeWidgetItem(QStringList{caption});
        // Marks m in the first batch and z in the second, so that the two equal captions "m" can
        // be told apart in the result.
        children.first()->setData(0, Qt::UserRole, 1); // the first of any equal ones
        ShareTreeView::InsertSorted(&parent, children);
    };
    add({u"m"_s, u"B"_s, u"x"_s});
    // Given unsorted, and with a second m. M goes before the marked m although it came later,
    // because case decides between equal letters; the new m is equal in full and so goes behind
    // the one already there.
    add({u"z"_s, u"b"_s, u"a"_s, u"M"_s, u"m"_s, u"c"_s});
    QStringList order;
    for (int i = 0; i < parent.childCount(); ++i)
        order << parent.child(i)->text(0) +
                     (parent.child(i)->data(0, Qt::UserRole).toInt() ? u"1"_s : u""_s);
    QCOMPARE(order, (QStringList{u"a"_s, u"B"_s, u"b"_s, u"c"_s, u"M"_s, u"m1"_s, u"m"_s, u"x"_s,
                                 u"z1"_s}));
}

namespace {
// Gives the address as a number in host byte order, the form in which ScanPlan takes a computer's
// own address.
quint32 Address(const char* text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}
} // namespace

// The addresses a scan of this computer's networks would probe (the scan itself runs only in a
// namespace of the test's own: see tst_scan).
using NetworkList = QList<QPair<QString, int>>;

void TestSearch::scanPlan_data()
{
    QTest::addColumn<NetworkList>("networks");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("ends"); // first and last address probed
    QTest::addColumn<bool>("wide");
    using N = NetworkList;
    // Of 256 addresses the network's own, the broadcast address and this computer's are not
    // probed, which leaves 253. In the /30 the same rule leaves one of four.
    QTest::newRow("a /24") << N{{u"192.0.2.7"_s, 24}} << QStringList{u"192.0.2.0/24"_s} << 253
                           << QStringList{u"192.0.2.1"_s, u"192.0.2.254"_s} << false;
    QTest::newRow("a /30") << N{{u"198.51.100.5"_s, 30}} << QStringList{u"198.51.100.4/30"_s} << 1
                           << QStringList{u"198.51.100.6"_s, u"198.51.100.6"_s} << false;
    // A link of two addresses has neither a network nor a broadcast address, so only this
    // computer's own is taken off and the other end is probed. A /32 has nobody else in it.
    QTest::newRow("a /31 link") << N{{u"198.51.100.8"_s, 31}} << QStringList{u"198.51.100.8/31"_s}
                                << 1 << QStringList{u"198.51.100.9"_s, u"198.51.100.9"_s} << false;
    QTest::newRow("a /32") << N{{u"203.0.113.9"_s, 32}} << QStringList{u"203.0.113.9/32"_s} << 0
                           << QStringList() << false;
    QTest::newRow("a /22 asks") << N{{u"192.0.2.7"_s, 22}} << QStringList{u"192.0.0.0/22"_s} << 1021
                                << QStringList{u"192.0.0.1"_s, u"192.0.3.254"_s} << true;
    // A network this large is cut down to the /16 around the computer's own address, which gives
    // 65536 less three. The name shown is that of the part scanned, not of the whole /8.
    QTest::newRow("a /8 is cut") << N{{u"10.20.30.40"_s, 8}} << QStringList{u"10.20.0.0/16"_s}
                                 << 65533 << QStringList{u"10.20.0.1"_s, u"10.20.255.254"_s}
                                 << true;
    // The network is named and probed once, and both of this computer's addresses are left out:
    // 254 less two are 252. Loopback adds nothing.
    QTest::newRow("two addresses, one network")
        << N{{u"192.0.2.7"_s, 24}, {u"192.0.2.8"_s, 24}, {u"127.0.0.1"_s, 8}}
        << QStringList{u"192.0.2.0/24"_s} << 252 << QStringList{u"192.0.2.1"_s, u"192.0.2.254"_s}
        << false;
}

void TestSearch::scanPlan()
{
    // QFETCH is a macro, and the comma inside the pair's template arguments would split its
    // argument list; hence the alias NetworkList.
    QFETCH(NetworkList, networks);
    std::vector<ScanPlan::LocalNetwork> given;
    for (const auto& [address, prefix] : networks)
        given.push_back({Address(address.toLatin1().constData()), prefix});
    const ScanPlan::Plan plan = ScanPlan::Of(given);
    QTEST(plan.networks, "named");
    QTEST(int(plan.addresses.size()), "count");
    QStringList ends;
    if (!plan.addresses.empty())
        ends << ScanPlan::AddressText(plan.addresses.front())
             << ScanPlan::AddressText(plan.addresses.back());
    QTEST(ends, "ends");
    // The column "wide" stands for either flag, a network that is large or one that has been cut.
    QTEST(plan.wide || plan.cut, "wide");
    for (const ScanPlan::LocalNetwork& own : given)
        QVERIFY(std::find(plan.addresses.begin(), plan.addresses.end(), own.address) ==
                plan.addresses.end());
}

// Declined, a scan of a network wider than a /24 sends nothing; with no network at all the
// user is told so.
void TestSearch::scanOfAWideNetworkAsksFirst()
{
    QStringList questions;
    form->Services.Confirm = [&](QWidget*, const QString& question) {
        questions << question;
        return false;
    };
    form->Services.LocalNetworks = [] {
        return std::vector<ScanPlan::LocalNetwork>{{Address("10.20.30.40"), 20}};
    };
    Show();
    form->ScanLocalNetwork();
    QCOMPARE(questions, QStringList{u"Scanning 10.20.16.0/20 probes 4093 addresses. Scan them?"_s});
    QVERIFY(!form->Scanning());
    // After a No there is not even an empty branch for BOINC clients in the tree.
    QVERIFY(!form->BoincBranch());
    form->Services.LocalNetworks = [] { return std::vector<ScanPlan::LocalNetwork>(); };
    form->ScanLocalNetwork();
    QVERIFY(!form->Scanning());
    QCOMPARE(form->NetworkStatus->text(), u"This computer has no network of its own to scan."_s);
    // With nothing to scan there is nothing to confirm, so the count of questions stays at one.
    QCOMPARE(questions.size(), 1);
}

// "Log In…" is at hand for the keyboard and screen readers wherever a login can be asked for:
// a share or a server of the network, a BOINC computer; not a local drive.
void TestSearch::loginButtonFollowsTheCurrentNode()
{
    Show();
    QVERIFY(!form->LoginButton->isEnabled());
    // The tree of init has no BOINC computer; this call brings both the computer and the branch
    // "BOINC clients" above it, which the table below also tests.
    form->AddBoincComputer(u"cruncher"_s, u"boinc://cruncher:31416/"_s);
    const std::pair<QString, bool> nodes[] = {
        {u"smb://ATTIC/music"_s, true}, {u"/data/"_s, false},
        {u"smb://ZED"_s, true},         {u"HOME"_s, false},
        {u"cruncher"_s, true},          {u"BOINC clients"_s, false}};
    for (const auto& [caption, enabled] : nodes) {
        form->TreeView1->setCurrentItem(Node(caption));
        QVERIFY2(form->LoginButton->isEnabled() == enabled, qPrintable(caption));
    }
}

// A server removed (or found to be a BOINC client's port) while its shares are being listed: the
// listing's late answer touches nothing.
void TestSearch::serverRemovedWhileItsListingRuns()
{
    Show();
    // Waited for before going on, so that the count of one at the end proves that the removed
    // server caused no message of its own.
    QTRY_COMPARE(messages.size(), 1); // OFFICE's browse master is down
    shares->listings[u"smb://10.0.0.7"_s] = Entries(NetworkEntryKind::DiskShare, {u"seti"_s});
    shares->Hold(u"smb://10.0.0.7"_s);
    QVERIFY(form->AddNamedServer(u"10.0.0.7"_s));
    // Both conditions matter: the node has to be there to be removed, and its listing has to be
    // still running for a late answer to exist at all.
    QTRY_VERIFY(Node(u"smb://10.0.0.7"_s) && form->NetworkListing());
    form->RemoveNamedServer(Node(u"smb://10.0.0.7"_s));
    QVERIFY(!Node(u"smb://10.0.0.7"_s));
    shares->Release();
    QTRY_VERIFY(!form->NetworkListing());
    QTest::qWait(50);
    QVERIFY(!Node(u"smb://10.0.0.7/seti"_s));
    QCOMPARE(messages.size(), 1);
}

namespace {
// Reads the kernel's own count from /proc, so threads started by libraries are counted too. Gives
// -1 when the file cannot be opened or has no such line.
int ThreadsOfThisProcess()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}
} // namespace

// Thousands of servers named by hand are probed for BOINC by one prober, a bounded number at a
// time: no thread, and no descriptor, per server.
void TestSearch::manyNamedServersAreProbedByOneBoundedProber()
{
    QStringList named;
    for (int i = 0; i < 2000; ++i)
        named << u"10.1.%1.%2"_s.arg(i / 250).arg(i % 250 + 1);
    SettingsStore::SaveSearchServers(named);
    // The counters are atomic and the set has a mutex because the probe is called from a thread
    // other than the test's.
    std::atomic<int> probed{0};
    std::atomic<int> atOnce{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    QSet<std::thread::id> threads;
    form->Services.ProbeBoinc = [&](const QString& host, quint16) {
        const int now = ++atOnce;
        most = std::max(most.load(), now);
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // Makes each probe last long enough for others to overlap with it, if there were others;
        // without it, a high count in atOnce could be missed.
        QThread::usleep(200);
        --atOnce;
        ++probed;
        return host == u"10.1.3.7"_s ? BoincProbe::Answer::Boinc : BoincProbe::Answer::Nothing;
    };
    const int before = ThreadsOfThisProcess();
    int peak = before;
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // QTRY evaluates this expression again at each poll, so the number of threads is
            // sampled all the while the probing goes on and not only at its end.
            peak = std::max(peak, ThreadsOfThisProcess());
            return probed.load() == 2001; // and this computer's own
        }(),
        30000);
    QCOMPARE(most.load(), 1);
    QCOMPARE(threads.size(), 1);
    // Bounded: the listing's few walkers and the one prober, never one per server.
    QVERIFY2(peak - before < 20, qPrintable(u"%1 threads, %2 before"_s.arg(peak).arg(before)));
    // Of 2001 probes one was answered by a BOINC client, so the branch has exactly one child.
    QTRY_VERIFY(form->BoincBranch() && form->BoincBranch()->childCount() == 1);
    QCOMPARE(form->BoincBranch()->child(0)->text(0), u"10.1.3.7"_s);
    shares->Release();
}

// Servers are listed side by side: one that never answers leaves the next one's shares to come
// at once.
void TestSearch::aSilentServerHoldsUpOnlyItself()
{
    shares->Hold(u"smb://ZED"_s); // HOME lists it before ATTIC, and it is silent
    form->show();
    // Show() would wait here for the held server, so the form is shown directly and the test waits
    // only for the share of the other one.
    QTRY_VERIFY(Node(u"smb://ATTIC/music"_s));
    QVERIFY(Node(u"smb://ZED"_s) && !Node(u"smb://ZED/myseti"_s));
    QVERIFY(form->NetworkListing());
    shares->Release();
    // Once released, ZED's own shares still arrive in the same showing: it was late, not given up.
    QTRY_VERIFY(!form->NetworkListing());
    QVERIFY(Node(u"smb://ZED/myseti"_s));
}

// The form needs a widget application, which QTEST_MAIN creates when the program is built with Qt
// Widgets. The moc output is included below because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
