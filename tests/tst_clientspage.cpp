// The SETI Clients page and the client commands, driven through the real widgets.
#include "AppWindows.h"
#include "ClientIconDelegate.h"
#include "ClientTableModel.h"
#include "MainFormFixture.h"
#include "TClientsPage.h"
#include "TOKRightDlg.h"
#include "TOptionsPage.h"
#include "TaskStateFile.h"
#include "TaskStateText.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Each test drives a real TMainForm. init() makes a fresh fixture and form, the test puts client
// folders on disk, and the answers a user would give are planted in the fixture: chosenFile for
// the file dialog, typedLocation for a typed location, execDialog for the edit dialog. Messages
// collect in fx->messages, compared as a whole list so that an extra one fails too. Files are read
// in the background, so figures are awaited with the QTRY_ macros, while changes to the table
// itself are compared at once.
class TestClientsPage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these two around each test function, and around each data row of a data-driven
    // one, so no row sees the clients another row added.
    void init();
    void cleanup();

    void modelFollowsTheTable();
    void addClientThroughTheDialogPath();
    void addRefusals_data();
    void addRefusals();
    void typedLocations_data();
    void typedLocations();
    void doubleClickOnBlankRowAddsAClient();
    void editOnAnEmptyListSaysSo();
    void editChangesEachPartIndependently();
    void editRefusals_data();
    void editRefusals();
    void taskSlotIsPickedAndTyped();
    void readOfTheFormerDirectoryIsDropped();
    void deleteMovesRowsUpAndCounts();
    void cellTexts();
    void headingFollowsTimeBasis();
    void stalledClientBlinksRed();
    void lastColumnTakesTheRest();
    void recoveredClientTurnsGreenOnScreen();
    void figuresAreNeverCut();
    void hungLocationCheckKeepsTheWindowAlive();
    void highlightedRowIsTheCommandsRow();
    void oneStoredClientIsHighlightedAtStart();

private:
    QString AddClient(const QString& dirName, double cpu, double prog);
    QModelIndex CellIndex(int tableRow, int column) const;
    // The name in the row the grid highlights, after checking that it is the table's current
    // row and the only selected one.
    QString Highlighted() const;
    void ClickRow(int tableRow);
    // The name the edit dialog opens with.
    QString EditedName();
    // Counts the green and red pixels of a client's icon cell as they are on screen.
    std::pair<int, int> IconColoursOnScreen(int tableRow);

    // Declared before the form because members are destroyed in reverse order: the form has to go
    // while the fixture that made it still exists.
    std::unique_ptr<MainFormFixture> fx;
    std::unique_ptr<TMainForm> form;
};

void TestClientsPage::init()
{
    fx = std::make_unique<MainFormFixture>();
    form = fx->MakeForm();
    // The form is the dialog's parent and deletes it, so the global pointer is valid only as long
    // as this form.
    OKRightDlg = new TOKRightDlg(form.get());
    form->SaveCheckBox->setChecked(false);
    form->resize(540, 320);
    form->show();
    form->PageControl1->setCurrentIndex(0);
    // Mouse clicks, cell rectangles and screen grabs need a window that is laid out and on screen.
    // If the wait fails here, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestClientsPage::cleanup()
{
    // Deleting the form also deletes its child dialog, so the global pointer is cleared next
    // rather than left dangling until the following init().
    form.reset();
    OKRightDlg = nullptr;
    fx.reset();
}

// Adds a client the way a user does, by the browse button with the file dialog's answer already
// planted. The directory returned ends in '/', which is why a file name can be appended directly.
// dirName names only the folder: the client itself gets a default name, "Client 1" first and
// "Client 1 1" next.
QString TestClientsPage::AddClient(const QString& dirName, double cpu, double prog)
{
    const QString dir = fx->MakeClient(dirName, cpu, prog);
    fx->chosenFile = dir + u"state.sah"_s;
    form->TabSetiClients->ClientBrowseButton->click();
    return dir;
}

QModelIndex TestClientsPage::CellIndex(int tableRow, int column) const
{
    // Table rows count the header as row 0 and model rows do not, so table row 1 is model row 0.
    return form->TabSetiClients->Model->IndexOfTableRow(tableRow, column);
}

void TestClientsPage::modelFollowsTheTable()
{
    ClientTable table;
    ClientTableModel model(table);
    // The tester listens to the model's signals and checks its consistency on each insertion,
    // removal and change. In QtTest mode a violation fails this test, so the table calls below are
    // checked beyond the explicit comparisons.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 1); // the blank row
    table.AddClientRow(u"A"_s, u"/a/"_s);
    table.AddClientRow(u"B"_s, u"/b/"_s);
    QCOMPARE(model.rowCount(), 3);
    // Model row 1 is table row 2, the second client.
    QCOMPARE(model.index(1, 1).data().toString(), u"B"_s);
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), u"Location"_s);
    table.SetCurrentRow(1);
    table.ClientDelButtonClick();
    QCOMPARE(model.index(0, 1).data().toString(), u"B"_s);
    // Cells are addressed column first, then row. Row 0 is the header, so this write has to come
    // out through headerData() and not through a model index.
    table.SetCell(3, 0, u"~Hrs"_s);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), u"~Hrs"_s);
}

void TestClientsPage::addClientThroughTheDialogPath()
{
    const QString dir = AddClient(u"one"_s, 3600, 0.25);
    QCOMPARE(form->Clients.ClientCount(), 1);
    QCOMPARE(form->Clients.Cell(1, 1), u"Client 1"_s);
    QCOMPARE(form->Clients.Cell(5, 1), dir);
    QCOMPARE(form->StatusPanel0->text(), u"Clients: 1"_s);
    QCOMPARE(form->StatusPanel2->text(), u"Samples: 2"_s); // sampled at once
    QTRY_COMPARE(form->Clients.Cell(2, 1), u"25%"_s);      // and shown after the sampler ends
    QVERIFY(fx->messages.isEmpty());
    // This client has no name of its own either, and "Client 1" is taken, so a number is appended
    // to it.
    AddClient(u"two"_s, 3600, 0.5);
    QCOMPARE(form->Clients.Cell(1, 2), u"Client 1 1"_s);
    // Index row 1 is table row 2: the client just added has become the current one.
    QCOMPARE(form->TabSetiClients->ClientStringGrid->currentIndex().row(), 1);
}

void TestClientsPage::addRefusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("listed directory")
        << u"listed/state.sah"_s << u"Seti client already listed - not added."_s;
    // The file does not exist, yet the answer is the one for a listed directory: the duplicate
    // check comes before the look at the file.
    QTest::newRow("missing file in listed directory")
        << u"listed/nothing.sah"_s << u"Seti client already listed - not added."_s;
    QTest::newRow("missing file") << u"fresh/nothing.sah"_s << u"No SETI found here ?"_s;
    // An empty file stands for a cancelled dialog, an empty message for none expected.
    QTest::newRow("cancelled") << QString() << QString();
}

void TestClientsPage::addRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    AddClient(u"listed"_s, 1, 0.1);
    fx->MakeClient(u"fresh"_s, 1, 0.1);
    const QString samples = form->StatusPanel2->text();
    // An empty choice has to stay empty. With the folder put before it, the cancelled dialog would
    // become a choice of the clients' folder.
    fx->chosenFile = file.isEmpty() ? QString() : fx->clients.path() + u'/' + file;
    form->TabSetiClients->ClientBrowseButton->click();
    QCOMPARE(fx->messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form->Clients.ClientCount(), 1);
    QCOMPARE(form->StatusPanel2->text(), samples); // no sample taken on a refusal
}

// A location typed into "Add Client": a client's folder or one of its files is added; anything
// else is refused with why, and nothing is added or sampled.
void TestClientsPage::typedLocations_data()
{
    QTest::addColumn<QString>("typed"); // "@" is the clients' folder
    // An empty message marks a location that is to be accepted; typedLocations() derives the
    // expected client count from it, 2 or 1.
    QTest::addColumn<QString>("message");
    QTest::newRow("a client's folder") << u"@/fresh"_s << QString();
    // Both the quotes and the file name have to be dropped, as the location expected in the table
    // is the bare folder with its final '/'.
    QTest::newRow("one of its files, quoted") << u"\"@/fresh/state.sah\""_s << QString();
    QTest::newRow("no client there")
        << u"@/empty"_s << u"No client in @/empty/: it holds no user_info.sah."_s;
    QTest::newRow("no such folder") << u"@/gone"_s << u"There is no folder @/gone/."_s;
    QTest::newRow("a BOINC data folder")
        << u"@/boinc-data"_s
        << u"@/boinc-data/ is a BOINC client's data folder: add its computer instead, as "
           u"localhost or localhost:PORT."_s;
    QTest::newRow("listed already")
        << u"@/listed/"_s << u"Seti client already listed - not added."_s;
    QTest::newRow("no computer answers")
        << u"boinc://cruncher:4000/"_s << u"Nothing answers at boinc://cruncher:4000/."_s;
}

void TestClientsPage::typedLocations()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    AddClient(u"listed"_s, 1, 0.1);
    fx->MakeClient(u"fresh"_s, 1, 0.1);
    const QString root = fx->clients.path();
    // This folder exists without a client in it, while "gone" is never made, so the two refusals
    // can be told apart.
    QDir().mkpath(root + u"/empty"_s);
    QDir().mkpath(root + u"/boinc-data"_s);
    // The file is left empty: its presence is enough for the folder to be refused as BOINC data.
    QFile state(root + u"/boinc-data/client_state.xml"_s);
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.close();
    // Qt Test builds the data rows before init() runs, when there is no fixture and no folder to
    // name yet. So "@" stands in for the path there and is replaced here, and in the expected
    // message below.
    fx->typedLocation = QString(typed).replace(u'@', root);
    form->TabSetiClients->ClientBrowseButton->click();
    QCOMPARE(fx->messages,
             message.isEmpty() ? QStringList() : QStringList{QString(message).replace(u'@', root)});
    QCOMPARE(form->Clients.ClientCount(), message.isEmpty() ? 2 : 1);
    // "listed" holds row 1, so the accepted client is in row 2.
    if (message.isEmpty())
        QCOMPARE(form->Clients.Cell(ClientTable::LocationColumn, 2), root + u"/fresh/"_s);
}

void TestClientsPage::editOnAnEmptyListSaysSo()
{
    form->ClientEditButtonClick();
    QCOMPARE(fx->messages, QStringList{u"There is no client to edit: add one with Add Client."_s});
    QCOMPARE(form->Clients.ClientCount(), 0);
}

void TestClientsPage::doubleClickOnBlankRowAddsAClient()
{
    // The choice is planted before the clicks because the double-click opens the file dialog's
    // path at once.
    fx->chosenFile = fx->MakeClient(u"dbl"_s, 1, 0.1) + u"state.sah"_s;
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    const QRect cell = grid->visualRect(CellIndex(1, 1)); // no clients: the blank row is row 1
    // A user's double-click starts with a single click, so both are sent, to the viewport, whose
    // coordinates visualRect() uses. The count of 1 afterwards also shows that the pair does not
    // add the client twice.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(form->Clients.ClientCount(), 1);
}

// Name, location and colour of one edit are judged separately: the first round has its name
// refused while the other two are taken. The second round cancels a rename and the third accepts
// the same one, so only the dialog's result makes the difference.
void TestClientsPage::editChangesEachPartIndependently()
{
    AddClient(u"first"_s, 1, 0.1);
    AddClient(u"second"_s, 1, 0.1);
    // On disk but not in the table, so it is free to become row 2's new location.
    const QString moved = fx->MakeClient(u"moved"_s, 1, 0.1);
    form->Clients.SetCurrentRow(2);
    QString shownName;
    // This runs in place of the dialog's own loop, after the edit command has filled the fields
    // and before it reads them back. What it returns is taken as the dialog's result.
    fx->execDialog = [&](QDialog*) {
        shownName = OKRightDlg->NameEdit->text();
        OKRightDlg->NameEdit->setText(u"client 1"_s); // taken by row 1
        OKRightDlg->PathEdit->setText(moved);
        OKRightDlg->GraphColor = 0x0000FF;
        return int(QDialog::Accepted);
    };
    form->TabSetiClients->ClientEditButton->click();
    QCOMPARE(shownName, u"Client 1 1"_s);
    // "client 1" clashes with "Client 1" because names are compared without regard to case.
    QCOMPARE(fx->messages, QStringList{u"Name already used - not changed."_s});
    QCOMPARE(form->Clients.Cell(1, 2), u"Client 1 1"_s);
    QCOMPARE(form->Clients.Cell(5, 2), moved);
    QCOMPARE(form->Clients.Sample(2)->GraphColor, 0x0000FF);

    fx->execDialog = [&](QDialog*) {
        OKRightDlg->NameEdit->setText(u"Renamed"_s);
        return int(QDialog::Rejected);
    };
    form->TabSetiClients->ClientEditButton->click();
    QCOMPARE(form->Clients.Cell(1, 2), u"Client 1 1"_s); // cancelled: nothing changes

    fx->execDialog = [&](QDialog*) {
        OKRightDlg->NameEdit->setText(u"Renamed"_s);
        return int(QDialog::Accepted);
    };
    form->TabSetiClients->ClientEditButton->click();
    QCOMPARE(form->Clients.Cell(1, 2), u"Renamed"_s);
}

void TestClientsPage::editRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path"); // relative to the clients folder; "=" keeps it
    QTest::addColumn<QString>("message");
    // The blank row's name is empty and counts as used, so a client cannot be left without a name.
    QTest::newRow("empty name") << QString() << u"="_s << u"Name already used - not changed."_s;
    // The lookup does not leave out the row being edited, so a change of case alone meets the
    // client's own name.
    QTest::newRow("own name in capitals")
        << u"CLIENT 1"_s << u"="_s << u"Name already used - not changed."_s;
    // The header row's text "Name" is among the used names, again in any letter case.
    QTest::newRow("header name") << u"name"_s << u"="_s << u"Name already used - not changed."_s;
    // Without the final '/' the text does not stand for the folder "other". Hence the answer is
    // that no client is there, and not that the client is already used, as in the row below that
    // has the slash.
    QTest::newRow("no final slash")
        << u"="_s << u"other"_s << u"No Seti clients there - not changed."_s;
    QTest::newRow("no client there")
        << u"="_s << u"empty/"_s << u"No Seti clients there - not changed."_s;
    QTest::newRow("other client's directory")
        << u"="_s << u"other/"_s << u"Client already used - not changed."_s;
    // Typed as is ("!"), while the working folder holds a client by that relative name.
    QTest::newRow("relative location")
        << u"="_s << u"!third/"_s << u"No Seti clients there - not changed."_s;
}

void TestClientsPage::editRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, message);
    // "own" is row 1, the one edited; "other" is row 2 and supplies the location that is already
    // taken.
    const QString own = AddClient(u"own"_s, 1, 0.1);
    AddClient(u"other"_s, 1, 0.1);
    QDir().mkpath(fx->clients.path() + u"/empty"_s);
    // Never added to the table. Were the relative "third/" resolved against the working folder, it
    // would be accepted, so the refusal shows that it is not.
    fx->MakeClient(u"third"_s, 1, 0.1);
    form->Clients.SetCurrentRow(1);
    fx->execDialog = [&](QDialog*) {
        // "=" leaves the field as the edit command filled it. An unchanged name or location brings
        // no message, so the one message expected comes from the other field.
        if (name != u"="_s)
            OKRightDlg->NameEdit->setText(name);
        if (path.startsWith(u'!'))
            OKRightDlg->PathEdit->setText(path.mid(1));
        else if (path != u"="_s)
            OKRightDlg->PathEdit->setText(fx->clients.path() + u'/' + path);
        return int(QDialog::Accepted);
    };
    // The working folder belongs to the whole process. It is put back before the first comparison,
    // because a failing QCOMPARE returns at once and would leave it changed for later tests.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(fx->clients.path());
    form->ClientEditButtonClick();
    QDir::setCurrent(previous);
    QCOMPARE(fx->messages, QStringList{message});
    QCOMPARE(form->Clients.Cell(1, 1), u"Client 1"_s);
    QCOMPARE(form->Clients.Cell(5, 1), own);
}

// A read of the directory a client had before its edit, ending after the edit, never gives the
// client that directory's figures.
void TestClientsPage::readOfTheFormerDirectoryIsDropped()
{
    const QString before = AddClient(u"before"_s, 1, 0.1);
    const QString after = fx->MakeClient(u"after"_s, 2, 0.2);
    // The read started by adding the client has to end first, so that the one caught below is the
    // refresh's.
    QTRY_COMPARE(form->SamplerCount, 0);
    fx->BlockReads(true);
    form->RefreshButton->click();
    // Waits until a read is really held. It was started for the old directory, and the edit that
    // follows overtakes it.
    QTRY_VERIFY(fx->BlockedReads() > 0);
    fx->execDialog = [&](QDialog*) {
        OKRightDlg->PathEdit->setText(after);
        return int(QDialog::Accepted);
    };
    form->ClientEditButtonClick();
    QCOMPARE(form->Clients.Cell(5, 1), after);
    // Written while the read is still held, so the late read would find 0.7, a figure that appears
    // nowhere else in this test.
    MainFormFixture::WriteState(before, 7, 0.7);
    fx->BlockReads(false);
    QTRY_COMPARE(form->SamplerCount, 0);
    // Only the absence of 0.7 is checked here: the new directory's 0.2 is certain only after the
    // next refresh.
    QVERIFY(form->Clients.Sample(1)->Progress != 0.7);
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    QCOMPARE(form->Clients.Sample(1)->Progress, 0.2);
}

// A BOINC task slot holds no user_info.sah; its running task's file makes it a client, picked
// in the file dialog or typed in the edit dialog, which then samples like any other.
void TestClientsPage::taskSlotIsPickedAndTyped()
{
    AddClient(u"own"_s, 1, 0.1);
    // As under load: the read queued when the client was added still waits for a thread.
    form->Clients.Sample(1)->LastSamplerReading = std::make_shared<std::atomic<double>>(0.0);
    const QString slot = fx->clients.path() + u"/slots/0/"_s;
    QDir().mkpath(slot);
    QFile task(slot + QString::fromLatin1(TaskStateFileName));
    QVERIFY(task.open(QIODevice::WriteOnly));
    task.write(TaskStateText(4301.51288, 0.386102));
    // Closed before the edit, so the whole text is on disk when a read opens the file.
    task.close();
    form->Clients.SetCurrentRow(1);
    fx->execDialog = [&](QDialog*) {
        OKRightDlg->PathEdit->setText(slot);
        return int(QDialog::Accepted);
    };
    form->ClientEditButtonClick();
    QCOMPARE(fx->messages, QStringList());
    QCOMPARE(form->Clients.Cell(5, 1), slot);
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    // 0.386102 is 38.6 percent, and the part after the point is dropped: rounding would give 39%.
    QTRY_COMPARE(form->Clients.Cell(2, 1), u"38%"_s);
    // 4301 seconds are 1 hour, 11 minutes and 41 seconds. The seconds are dropped, not rounded up
    // to 1:12.
    QCOMPARE(form->Clients.Cell(3, 1), u"1:11"_s);

    const QString second = fx->clients.path() + u"/slots/1/"_s;
    QDir().mkpath(second);
    QVERIFY(QFile::copy(task.fileName(), second + QString::fromLatin1(TaskStateFileName)));
    // Here the file dialog returns the task's own file where other tests pick state.sah. Its
    // folder has to become the client's location all the same.
    fx->chosenFile = second + QString::fromLatin1(TaskStateFileName);
    form->TabSetiClients->ClientBrowseButton->click();
    QCOMPARE(form->Clients.ClientCount(), 2);
    QCOMPARE(form->Clients.Cell(5, 2), second);
    QTRY_COMPARE(form->SamplerCount, 0);
    QTRY_COMPARE(form->Clients.Cell(2, 2), u"38%"_s);
}

void TestClientsPage::deleteMovesRowsUpAndCounts()
{
    AddClient(u"a"_s, 1, 0.1);
    AddClient(u"b"_s, 1, 0.1);
    AddClient(u"c"_s, 1, 0.1);
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    // Moving the grid's current index also moves the table's current row, which is the row the
    // delete command takes.
    grid->setCurrentIndex(CellIndex(2, 1));
    form->TabSetiClients->ClientDelButton->click();
    QCOMPARE(form->StatusPanel0->text(), u"Clients: 2"_s);
    // The names were "Client 1", "Client 1 1" and "Client 1 2". The third client moves up with its
    // name and is not numbered anew.
    QCOMPARE(form->Clients.Cell(1, 2), u"Client 1 2"_s);
    // Two clients and the blank row; the header is no model row.
    QCOMPARE(grid->model()->rowCount(), 3);
    grid->setCurrentIndex(CellIndex(3, 1)); // the blank row: nothing to delete
    form->TabSetiClients->ClientDelButton->click();
    QCOMPARE(form->Clients.ClientCount(), 2);
}

void TestClientsPage::cellTexts()
{
    // Progress of 0.999 has to read 99%, as 100% would claim a finished unit. 7200 seconds are
    // shown as 2:00.
    AddClient(u"almost"_s, 7200, 0.999);
    // With no CPU time and no progress both figures read N/A, not 0% and 0:00.
    AddClient(u"unsampled"_s, 0, 0);
    QTRY_COMPARE(form->SamplerCount, 0);
    QTRY_COMPARE(form->Clients.Cell(2, 1), u"99%"_s);
    QCOMPARE(form->Clients.Cell(3, 1), u"2:00"_s);
    QCOMPARE(form->Clients.Cell(4, 1), u"0"_s);
    QCOMPARE(form->Clients.Cell(2, 2), u"N/A"_s);
    QCOMPARE(form->Clients.Cell(3, 2), u"N/A"_s);
    // A failed sample keeps the last progress but has no hours.
    QFile::remove(form->Clients.Cell(5, 1) + u"state.sah"_s);
    form->RefreshButton->click();
    // The hours are awaited because they change, from 2:00 to N/A. The progress reads 99% before
    // and after, so comparing it proves something only once the failed read has arrived.
    QTRY_COMPARE(form->Clients.Cell(3, 1), u"N/A"_s);
    QCOMPARE(form->Clients.Cell(2, 1), u"99%"_s);
}

void TestClientsPage::headingFollowsTimeBasis()
{
    QAbstractItemModel* model = form->TabSetiClients->ClientStringGrid->model();
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), u"Hours"_s);
    // Each click switches the basis to the other one, so the second click below has to bring the
    // first heading back.
    form->RealButton->click();
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), u"~Hrs"_s);
    // The button's text may hold '&' as its shortcut mark, which is no part of the words compared.
    QCOMPARE(form->RealButton->text().remove(u'&'), u"Real Time"_s);
    form->RealButton->click();
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), u"Hours"_s);
}

void TestClientsPage::stalledClientBlinksRed()
{
    AddClient(u"steady"_s, 3600, 0.5);
    // 2 is the state a good read ends in; a failed one gives 0, as
    // recoveredClientTurnsGreenOnScreen() shows.
    QTRY_COMPARE(int(form->Clients.Sample(1)->SampleState), 2);
    ClientIconDelegate* icons = form->TabSetiClients->IconDelegate;
    QCOMPARE(icons->ImageIndex(1), 1);
    QCOMPARE(CellIndex(1, 0).data(Qt::AccessibleTextRole).toString(), u"Working"_s);
    QCOMPARE(icons->ImageIndex(0), 0); // header row
    QCOMPARE(icons->ImageIndex(2), 0); // blank row
    // Only the fixture's clock moves, by 301 seconds, so the test does not wait five minutes.
    fx->AdvanceSeconds(5 * 60 + 1);    // past the stall time, figures still read well
    QList<int> seen;
    for (int tick = 0; tick < 5; ++tick) {
        // The tick is set by hand. No events are processed in this loop, so the form's timers
        // cannot change it between two readings.
        form->TickCount = tick;
        seen << icons->ImageIndex(1);
    }
    // The image changes every second tick: none at 0 and 1, the red one at 2 and 3, none again at
    // 4.
    QCOMPARE(seen, (QList<int>{0, 0, 2, 2, 0}));
    // Screen readers hear the meaning, not the blinking.
    const QModelIndex icon = CellIndex(1, 0);
    QCOMPARE(icon.data(Qt::AccessibleTextRole).toString(), u"Needs attention"_s);
}

void TestClientsPage::lastColumnTakesTheRest()
{
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    // A width set from outside upsets the sum of the columns, which the call below has to put
    // right through the last one.
    grid->setColumnWidth(2, 80);
    form->TabSetiClientsEnter();
    // The widths are added up after the call, so the check holds whatever it did to columns 0 to
    // 4. The viewport's width is the measure because it leaves out the grid's frame and scroll
    // bar.
    int used = 0;
    for (int column = 0; column < 5; ++column)
        used += grid->columnWidth(column);
    QCOMPARE(grid->columnWidth(5), grid->viewport()->width() - used);
}

QString TestClientsPage::Highlighted() const
{
    const QTableView* grid = form->TabSetiClients->ClientStringGrid;
    const int row = form->Clients.CurrentRow();
    // selectedRows() lists only rows selected across all their columns, so one entry means one
    // whole highlighted row.
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    // Index rows do not count the header, hence the + 1. A failing QCOMPARE returns without a
    // value, which does not suit a function that returns a name. A text that no test expects is
    // returned instead, and makes the caller's comparison fail.
    if (grid->currentIndex().row() + 1 != row || selected.size() != 1 ||
        selected.first().row() + 1 != row)
        return u"(grid and table disagree)"_s;
    return form->Clients.Cell(ClientTable::NameColumn, row);
}

// A real click goes through the grid's own mouse handling and selection, which setCurrentIndex()
// would leave untested.
void TestClientsPage::ClickRow(int tableRow)
{
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(CellIndex(tableRow, 1)).center());
}

// Rejecting the dialog leaves the client unchanged, so this can be called between other steps. It
// replaces the handler in fx->execDialog.
QString TestClientsPage::EditedName()
{
    QString opened;
    fx->execDialog = [&opened](QDialog*) {
        opened = OKRightDlg->NameEdit->text();
        return int(QDialog::Rejected);
    };
    form->TabSetiClients->ClientEditButton->click();
    return opened;
}

void TestClientsPage::highlightedRowIsTheCommandsRow()
{
    fx->chosenFile.clear();
    QCOMPARE(Highlighted(), QString()); // the blank row of an empty list
    for (const QString& name : {u"Alpha"_s, u"Bravo"_s, u"Charlie"_s}) {
        const QString dir = fx->MakeClient(name, 3600, 0.5);
        fx->chosenFile = dir + u"state.sah"_s;
        form->TabSetiClients->ClientBrowseButton->click();
        // The client was just added as the last row under the name "Client 1". Renaming it frees
        // that name, so each turn of the loop, and later "Delta", gets it again.
        form->Clients.SetCell(ClientTable::NameColumn, form->Clients.ClientCount(), name);
        QCOMPARE(Highlighted(), name);
    }
    ClickRow(1);
    QCOMPARE(Highlighted(), u"Alpha"_s);
    form->TabSetiClients->ClientDelButton->click();
    // Row 1 stays current while the rows move up, so "Bravo" is now under the highlight.
    QCOMPARE(Highlighted(), u"Bravo"_s);
    QCOMPARE(EditedName(), u"Bravo"_s);
    // A click on the row that is already current changes no index, yet the command still has to
    // take this row.
    ClickRow(1);
    QCOMPARE(EditedName(), u"Bravo"_s);
    // The rows are now "Bravo" and "Charlie". Deleting row 2 leaves the blank row in its place,
    // and its empty name is what Highlighted() returns.
    ClickRow(2);
    form->TabSetiClients->ClientDelButton->click(); // the last client: the blank row follows
    QCOMPARE(form->Clients.Cell(1, 1), u"Bravo"_s);
    QCOMPARE(Highlighted(), QString());
    ClickRow(1);
    // A refresh updates the cells and must not move the highlight.
    form->RefreshButton->click();
    QCOMPARE(Highlighted(), u"Bravo"_s);
    // A double-click on a Total Work panel makes its client current, here and in the grid.
    const QString dir = fx->MakeClient(u"Delta"_s, 3600, 0.5);
    fx->chosenFile = dir + u"state.sah"_s;
    form->TabSetiClients->ClientBrowseButton->click();
    QCOMPARE(Highlighted(), u"Client 1"_s);
    // Here the change starts in the table and the grid has to follow, the reverse of a click.
    form->Clients.SetCurrentRow(1);
    QCOMPARE(Highlighted(), u"Bravo"_s);
    // With "Bravo" gone the client from folder "Delta" moves up to row 1, still named "Client 1".
    // Deleting it as well leaves only the blank row.
    form->TabSetiClients->ClientDelButton->click();
    QCOMPARE(Highlighted(), u"Client 1"_s);
    form->TabSetiClients->ClientDelButton->click();
    QCOMPARE(form->Clients.ClientCount(), 0);
    QCOMPARE(Highlighted(), QString());
}

void TestClientsPage::oneStoredClientIsHighlightedAtStart()
{
    form.reset(); // takes the edit dialog with it
    OKRightDlg = nullptr;
    const QString dir = fx->MakeClient(u"Stored"_s, 3600, 0.5);
    // Written while no form exists, so the form made next finds the client in its settings at the
    // start.
    QVERIFY(fx->settings->Write("[Clients]\nStored\\Path=" + dir.toUtf8() + "\n"));
    form = fx->MakeForm();
    // The earlier dialog was deleted with its form, and EditedName() needs one that belongs to the
    // new form.
    OKRightDlg = new TOKRightDlg(form.get());
    form->SaveCheckBox->setChecked(false);
    form->show();
    form->PageControl1->setCurrentIndex(0);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // No click and no added client comes before this: the start alone has to set the current row
    // and the selection.
    QCOMPARE(Highlighted(), u"Stored"_s);
    QCOMPARE(EditedName(), u"Stored"_s);
}

std::pair<int, int> TestClientsPage::IconColoursOnScreen(int tableRow)
{
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    const QRect cell = grid->visualRect(CellIndex(tableRow, 0));
    // The cell's rectangle is in viewport coordinates, while grabWindow() counts from the window's
    // corner.
    const QPoint topLeft = grid->viewport()->mapTo(form.get(), cell.topLeft());
    // What the window's backing store holds, not a fresh rendering of the widget.
    const QImage shown =
        form->screen()
            ->grabWindow(form->winId(), topLeft.x(), topLeft.y(), cell.width(), cell.height())
            .toImage();
    int green = 0;
    int red = 0;
    // The loops run over the image's own size, which on a scaled screen can be larger than the
    // cell's.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Each comparison adds 0 or 1. A channel has to lead both others by more than 60: (40,
            // 180, 60) counts as green, while white, grey and pale edges count as neither.
            green += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
            red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    }
    return {green, red};
}

void TestClientsPage::recoveredClientTurnsGreenOnScreen()
{
    // With both timers stopped, reads and blink ticks happen only where the test asks for them.
    form->Timer1->stop();
    form->Timer2->stop();
    const QString dir = AddClient(u"flaky"_s, 3600, 0.5);
    QTRY_COMPARE(int(form->Clients.Sample(1)->SampleState), 2);
    ClientIconDelegate* icons = form->TabSetiClients->IconDelegate;
    // PaintedImage() counts rows as the model does, so 0 is the first client, while ImageIndex()
    // takes table rows and would need 1.
    QTRY_COMPARE(icons->PaintedImage(0), 1);
    QVERIFY(QFile::remove(dir + u"state.sah"_s));
    form->RefreshButton->click();
    QTRY_COMPARE(int(form->Clients.Sample(1)->SampleState), 0);
    for (int tick = 0; tick < 3; ++tick) // the red phase of the blink
        form->Timer2Timer();
    // Waiting for the painted image lets the queued repaint run, so the grab below sees the red
    // icon.
    QTRY_COMPARE(icons->PaintedImage(0), 2);
    QVERIFY(IconColoursOnScreen(1).second > 0);

    MainFormFixture::WriteState(dir, 3700, 0.6);
    form->RefreshButton->click();
    // Past the pass's own redraw of the grid, which may come a turn after the figures.
    QTRY_COMPARE(form->Clients.Cell(2, 1), u"60%"_s);
    QCOMPARE(int(form->Clients.Sample(1)->SampleState), 2);
    // The figures are good again, but the red icon is still on screen until a tick has it redrawn.
    form->Timer2Timer();
    QTRY_COMPARE(icons->PaintedImage(0), 1);
    const auto [green, red] = IconColoursOnScreen(1);
    QVERIFY(green > 10);
    // Not one red pixel may remain, which a repaint of only part of the icon would leave behind.
    QCOMPARE(red, 0);
    // Steadily green: the next ticks draw nothing.
    int painted = 0;
    struct PaintCounter : QObject
    {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        // The filter only counts: returning false lets each event go on to the viewport, where an
        // item view does its painting.
        bool eventFilter(QObject*, QEvent* event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } filter(&painted);
    form->TabSetiClients->ClientStringGrid->viewport()->installEventFilter(&filter);
    // Four ticks cover a full turn of the blink, two without the image and two with it.
    for (int tick = 0; tick < 4; ++tick) {
        form->Timer2Timer();
        // A repaint asked for by update() is only queued. Without this call it would not run
        // inside the loop, and the count would stay 0 for the wrong reason.
        QCoreApplication::processEvents();
    }
    QCOMPARE(painted, 0);
}

void TestClientsPage::figuresAreNeverCut()
{
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    AddClient(u"long"_s, 14 * 3600 + 47 * 60, 0.995); // "99%", "14:47"
    // Set directly, as a five-digit count is wider than anything the test's files would give.
    form->Clients.Sample(1)->WorkUnitsSeen = 12345;
    QTRY_COMPARE(form->Clients.Cell(3, 1), u"14:47"_s);
    form->TabSetiClientsEnter();
    for (int column = 2; column <= 4; ++column) {
        // sizeHintForColumn() is public in QAbstractItemView but protected in QTableView. The cast
        // gives access, and the virtual call still reaches the table view's own version.
        QVERIFY2(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column) <=
                     grid->columnWidth(column),
                 qPrintable(form->Clients.Cell(column, 1)));
        // The heading has to fit as well, as it can be wider than the figures below it.
        QVERIFY2(grid->horizontalHeader()->sectionSizeHint(column) <= grid->columnWidth(column),
                 qPrintable(form->Clients.Cell(column, 0)));
    }
    QCOMPARE(grid->columnWidth(1), 70); // the name keeps its designed width

    // 20,000 clients: the count panel shows its number whole.
    for (int n = 0; n < 20000 - 1; ++n)
        form->Clients.AddClientRow(u"c"_s + QString::number(n),
                                   u"/nowhere/"_s + QString::number(n) + u'/');
    QCoreApplication::processEvents(); // as the event loop would between two adds
    QLabel* panel = form->StatusPanel0;
    QCOMPARE(panel->text(), u"Clients: 20000"_s);
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width());
}

void TestClientsPage::hungLocationCheckKeepsTheWindowAlive()
{
    const QString own = AddClient(u"own"_s, 1, 0.1);
    const QString moved = fx->MakeClient(u"moved"_s, 1, 0.1);
    fx->BlockChecks(true);
    bool stillServing = false;
    fx->execDialog = [&](QDialog* dialog) {
        OKRightDlg->PathEdit->setText(moved);
        // execDialog replaces the dialog's own loop, so the dialog has to be shown and its OK
        // button clicked here for the check to start.
        dialog->show();
        OKRightDlg->OKBtn->click();
        // The check hangs: the dialog waits, busy, and the event loop goes on.
        [&] { QTRY_COMPARE(fx->BlockedChecks(), 1); }();
        // A zero timer fires only from a running event loop, so it proves that the hanging check
        // does not hold up the window's thread.
        QTimer::singleShot(0, [&] { stillServing = true; });
        // The QTRY_ macros return without a value when they fail, so inside this function
        // returning int each one gets a void lambda of its own.
        [&] { QTRY_VERIFY(stillServing); }();
        if (!OKRightDlg->isVisible() || !OKRightDlg->Checking() ||
            OKRightDlg->cursor().shape() != Qt::BusyCursor)
            return int(QDialog::Accepted); // fails the comparisons below
        OKRightDlg->CancelBtn->click();    // stop waiting
        return OKRightDlg->result();
    };
    form->ClientEditButtonClick();
    QVERIFY(stillServing);
    QVERIFY(!OKRightDlg->isVisible());
    QCOMPARE(form->Clients.Cell(5, 1), own); // unchanged, nothing shown
    QVERIFY(fx->messages.isEmpty());
    // The held check ends only now, after the dialog was cancelled. Its answer must neither reopen
    // the dialog nor change the client.
    fx->BlockChecks(false);
    QTRY_COMPARE(fx->BlockedChecks(), 0);
    QCoreApplication::processEvents(); // the late answer arrives and is dropped
    QVERIFY(!OKRightDlg->isVisible());

    // Answered: the new location is taken.
    fx->execDialog = [&](QDialog*) {
        OKRightDlg->PathEdit->setText(moved);
        return int(QDialog::Accepted);
    };
    form->ClientEditButtonClick();
    QCOMPARE(form->Clients.Cell(5, 1), moved);
}

// QTEST_MAIN creates the QApplication that the widgets need. The .moc file included after it holds
// the meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestClientsPage)
#include "tst_clientspage.moc"
