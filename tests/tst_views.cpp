// By Time, Total Work and Graph pages: the layout arithmetic with exact numbers.
#include "AppWindows.h"
#include "ClientDisplays.h"
#include "ClientTableModel.h"
#include "MainFormFixture.h"
#include "PageFigures.h"
#include "Statistics.h"
#include "TByTimePage.h"
#include "TClientsPage.h"
#include "TGraphPage.h"
#include "TOKRightDlg.h"
#include "TOptionsPage.h"
#include "TPerformanceGraph.h"
#include "TRulerBar.h"
#include "TSetiPanel.h"
#include "TTotalsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

// Drives a real main window through its client grid, By Time, Total Work and Graph pages and
// compares positions, texts and colours with exact numbers. Before each test init builds a fixture
// and a form of known size, and cleanup takes them down again. A test adds rows with Client,
// selects a page by its tab index (1 By Time, 2 Total Work, 3 Graph) so that it is laid out, and
// then reads the widgets reached through each row's ClientDisplays. When figures or the sort order
// change while a page is showing, the tests call its Enter method to lay it out again.
class TestViews : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void byTimeNoClients();
    void byTimeOneClientSpansThePanel();
    void byTimeBarsInProportion();
    void byTimeRulerScale_data();
    void byTimeRulerScale();
    void byTimeTexts();
    void byTimeFollowsTimeBasisAndResize();
    void byTimeScrollsToEveryClient();
    void totalsSharesAndHints();
    void totalsCaptionAndColours();
    void totalsNoFiguresAndDoubleClick();
    void graphBoxesAndPoints();
    void graphElevenClients();
    void chartHistoryIsBounded();
    void sortOrders();
    void clientsGroupedByComputer();
    void extremeFiguresOnEveryPage_data();
    void extremeFiguresOnEveryPage();

private:
    // A client with figures set directly: seconds per work unit = cpu / prog.
    int Client(const QString& name, double cpu, double prog, int state = 2);
    // Rows count from 1. The pointer is dereferenced unchecked, so the row must already be in the
    // table.
    ClientSample& Sample(int row) { return *form->Clients.Sample(row); }
    ClientDisplays& Displays(int row) { return *ClientDisplays::Of(Sample(row)); }
    QLabel* StatusOf(int row) { return StatusLabelObject::Of(form->Clients.StatusLabel(row)); }

    // Declared before the form so that, even without cleanup, members destroyed in reverse order
    // would end the form first.
    std::unique_ptr<MainFormFixture> fx;
    std::unique_ptr<TMainForm> form;
};

void TestViews::init()
{
    fx = std::make_unique<MainFormFixture>();
    form = fx->MakeForm();
    // A global that cleanup sets back to null without deleting; it must not be used once the form
    // has gone.
    OKRightDlg = new TOKRightDlg(form.get());
    form->SaveCheckBox->setChecked(false);
    // With both timers stopped no timed pass can slip in between two steps, which the exact point
    // counts and positions depend on.
    form->Timer1->stop();
    form->Timer2->stop();
    // Several expectations rest on this size, such as three chart columns side by side and a share
    // too narrow for its caption.
    form->resize(540, 320);
    form->show();
    // Widgets report isVisible only once their window is shown, so the tests must not start before
    // this.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestViews::cleanup()
{
    // The form was made by the fixture, so it goes first and the fixture last.
    form.reset();
    OKRightDlg = nullptr;
    fx.reset();
}

int TestViews::Client(const QString& name, double cpu, double prog, int state)
{
    form->Clients.AddClientRow(name, u"/nowhere/"_s + name + u'/');
    // The new client is the last row, and with rows counted from 1 its number equals the count.
    const int row = form->Clients.ClientCount();
    ClientSample& s = Sample(row);
    s.CpuSeconds = cpu;
    s.Progress = prog;
    s.SampleState = static_cast<std::uint8_t>(state);
    // A change at the fixture's present time keeps the client from counting as stalled until a
    // test moves it back.
    s.LastChangeTime = fx->shared->now;
    return row;
}

void TestViews::byTimeNoClients()
{
    form->PageControl1->setCurrentIndex(1);
    TByTimePage* page = form->TabPageOne;
    QCOMPARE(page->byHourPanel->text(), u"No SETI Clients ..."_s);
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also be false
    // because of a hidden parent.
    QVERIFY(page->TimeLabel->isHidden() && page->StartLabel->isHidden());
    QVERIFY(page->ScaleTrackBar->isHidden());
}

void TestViews::byTimeOneClientSpansThePanel()
{
    // 11490 s at half done makes 22980 s a unit, which is 6.38 hours or 6:23. The time so far is
    // 3:11, the half minute being dropped.
    Client(u"Solo"_s, 3 * 3600 + 11.5 * 60, 0.5);
    form->PageControl1->setCurrentIndex(1);
    TByTimePage* page = form->TabPageOne;
    const int PW = page->byHourPanel->width();
    QProgressBar* bar = Displays(1).ProgressBar;
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->geometry().left(), 120);
    // The slowest client's bar leaves 120 pixels for the name and 20 at the right edge. The sum is
    // used because QRect::right() is one less than left plus width.
    QCOMPARE(bar->geometry().left() + bar->width(), PW - 20);
    // Lines are 24 pixels apart: row 1 lies at 24 * 1 + 20 = 44.
    QCOMPARE(bar->y(), 44);
    QCOMPARE(bar->value(), 50);
    QCOMPARE(page->TimeLabel->text(), u"  6.38 hours |"_s);
    QCOMPARE(page->TimeLabel->x(), PW - 84);
    QCOMPARE(bar->toolTip(), u"Client: Solo completed 3:11 of 6:23 total hours"_s);
    QCOMPARE(Displays(1).NameLabel->text(), u"Solo"_s);
    QCOMPARE(page->byHourPanel->text(), QString());
}

void TestViews::byTimeBarsInProportion()
{
    Client(u"Fast"_s, 1800, 0.5); // 3600 s a unit
    Client(u"Slow"_s, 3600, 0.5); // 7200 s a unit
    form->PageControl1->setCurrentIndex(1);
    const int PW = form->TabPageOne->byHourPanel->width();
    // Bars are scaled to the slowest client: 3600 of 7200 s is half the full length.
    QCOMPARE(Displays(1).ProgressBar->width(), (PW - 140) / 2);
    QCOMPARE(Displays(2).ProgressBar->width(), PW - 140);
    QCOMPARE(Displays(2).ProgressBar->y(), 68);
}

void TestViews::byTimeRulerScale_data()
{
    QTest::addColumn<double>("secondsPerUnit");
    QTest::addColumn<int>("maximum");
    // Up to and including two hours the ruler counts in seconds.
    QTest::newRow("exactly two hours") << 7200.0 << 7200;
    // Above two hours it counts in minutes: 7260 / 60 = 121.
    QTest::newRow("a minute more") << 7260.0 << 121;
}

void TestViews::byTimeRulerScale()
{
    QFETCH(double, secondsPerUnit);
    QFETCH(int, maximum);
    // Half the time at half progress gives back the wanted seconds per unit.
    Client(u"C"_s, secondsPerUnit / 2, 0.5);
    form->PageControl1->setCurrentIndex(1);
    QCOMPARE(form->TabPageOne->ScaleTrackBar->maximum(), maximum);
    // The same interval serves both scales: 60 marks a minute when counting seconds and an hour
    // when counting minutes.
    QCOMPARE(form->TabPageOne->ScaleTrackBar->tickInterval(), 60);
    QCOMPARE(form->TabPageOne->ScaleTrackBar->width(),
             form->TabPageOne->byHourPanel->width() - 135);
}

void TestViews::byTimeTexts()
{
    // A stall limit of 30 minutes, which the second client's 90 minutes exceed while the others,
    // changed just now, stay within it.
    form->StallTrackBar->setValue(30);
    Client(u"Waiting"_s, 0, 0, 0);
    Client(u"Stuck"_s, 0, 0, 0);
    Client(u"Zero"_s, 100, 0); // read well, but no progress: no bar, no division
    // Times are in days, and a day has 1440 minutes.
    Sample(2).LastChangeTime = fx->shared->now - 90.0 / 1440;
    form->PageControl1->setCurrentIndex(1);
    QCOMPARE(StatusOf(1)->text(), u"Data not available yet."_s);
    QCOMPARE(StatusOf(2)->text(), u"Stalled for last: 1:30 hours"_s);
    QCOMPARE(StatusOf(3)->text(), u"Data not available yet."_s);
    QVERIFY(StatusOf(2)->isVisible());
    // The status text takes the place of the bar: same left edge, line and full width. Its height
    // is its own, as that depends on the font.
    QCOMPARE(StatusOf(2)->geometry(),
             QRect(120, 68, form->TabPageOne->byHourPanel->width() - 140, StatusOf(2)->height()));
    QVERIFY(Displays(3).ProgressBar->isHidden());
    // With no usable client the largest time per unit is 0, and the label shows that.
    QCOMPARE(form->TabPageOne->TimeLabel->text(), u"  0.00 hours |"_s);
}

void TestViews::byTimeFollowsTimeBasisAndResize()
{
    const int row = Client(u"C"_s, 3600, 0.5);
    Sample(row).RealSeconds = 0; // nothing seen in real time yet
    form->PageControl1->setCurrentIndex(1);
    QVERIFY(Displays(1).ProgressBar->isVisible());
    // The button switches the time basis. On real time this client has no figure, so its bar must
    // go, and the second click must bring it back.
    form->RealButton->click();
    QVERIFY(Displays(1).ProgressBar->isHidden());
    // The ampersand marks the keyboard shortcut and may be present in the text, so it is taken out
    // before comparing.
    QCOMPARE(form->RealButton->text().remove(u'&'), u"Real Time"_s);
    form->RealButton->click();
    QVERIFY(Displays(1).ProgressBar->isVisible());
    form->resize(700, 400);
    // The new layout may need turns of the event loop after the resize, so this waits for it.
    QTRY_COMPARE(Displays(1).ProgressBar->width(), form->TabPageOne->byHourPanel->width() - 140);
}

void TestViews::totalsSharesAndHints()
{
    Client(u"One"_s, 1800, 0.5);  // 1 WU/hour
    Client(u"Three"_s, 600, 0.5); // 3 WU/hour
    form->PageControl1->setCurrentIndex(2);
    const int W = form->TabTotals->TabTotalWindow->width();
    const int H = form->TabTotals->TabTotalWindow->height();
    TSetiPanel* one = Displays(1).TotalPanel;
    TSetiPanel* three = Displays(2).TotalPanel;
    // One does 1 of 4 units an hour, so it gets a quarter of the width left between two margins of
    // 10 pixels.
    QCOMPARE(one->geometry(), QRect(10, 40, (W - 20) / 4, H - 80));
    QCOMPARE(three->x(), 10 + one->width());
    // 0.75 is exact in binary, so the cast cuts off just the fraction of a pixel.
    QCOMPARE(three->width(), int((W - 20) * 0.75));
    QCOMPARE(one->toolTip(), u"Client: One  25% =  1.00 WU/hour"_s);
    QCOMPARE(three->toolTip(), u"Client: Three  75% =  3.00 WU/hour"_s);
    QCOMPARE(form->StatusPanel3->text(), u"Total WU/hour: 4.00"_s);
    QCOMPARE(form->TabTotals->TotalWorkLabel->y(), H - 25);
}

// More clients than the page has room for keep their lines' height; the panel scrolls to each.
void TestViews::byTimeScrollsToEveryClient()
{
    // Each client is slightly slower than the one before, so row 30, at 1830 / 0.5 = 3660 s a
    // unit, sets the scale.
    for (int i = 1; i <= 30; ++i)
        Client(u"C"_s + QString::number(i), 1800 + i, 0.5);
    form->PageControl1->setCurrentIndex(1);
    TByTimePage* page = form->TabPageOne;
    QVERIFY(page->byHourPanel->height() > page->byHourScroll->height());
    for (int row = 1; row <= 30; ++row) {
        QCOMPARE(Displays(row).NameLabel->y(), 24 * row + 20);
        QVERIFY(Displays(row).ProgressBar->isVisible());
        // The panel must have grown to hold the lines: row 30 lies at 24 * 30 + 20 = 740, far
        // below the window's 320 pixels.
        QVERIFY(page->byHourPanel->rect().contains(Displays(row).ProgressBar->geometry()));
    }
    // The slowest spans the panel, less the scroll bar's room.
    QCOMPARE(Displays(30).ProgressBar->width(), page->byHourPanel->width() - 140);
    // The scroll bar takes room from the viewport, and the panel must settle at the width that is
    // left or its right edge would be cut off.
    QTRY_COMPARE(page->byHourScroll->viewport()->width(), page->byHourPanel->width());
    page->byHourScroll->ensureWidgetVisible(Displays(30).ProgressBar);
    QVERIFY(page->byHourScroll->verticalScrollBar()->value() > 0);
}

void TestViews::totalsCaptionAndColours()
{
    Client(u"Twelve chars"_s, 1800, 0.5);
    // 120 s a unit is 30 units an hour against 1 for the first client, whose share is then 1/31,
    // shown as 3%.
    Client(u"Wide"_s, 60, 0.5);
    // The lowest byte is red in this colour format, the reverse of the usual RGB order.
    Sample(2).GraphColor = 0x0000FF; // red
    form->PageControl1->setCurrentIndex(2);
    TSetiPanel* narrow = Displays(1).TotalPanel;
    TSetiPanel* wide = Displays(2).TotalPanel;
    QCOMPARE(wide->Color(), QColor(255, 0, 0));
    QVERIFY(narrow->width() < 96); // 12 characters x 8 do not fit
    QCOMPARE(narrow->text(), QString());
    QCOMPARE(wide->text(), u"Wide"_s);
    // A client without a colour of its own keeps the one its panel first got, pass after pass.
    const QColor first = narrow->Color();
    // The passes come from the page once and from the timer twice. The casts give the list one
    // element type, which its braces need.
    for (QObject* sender :
         {static_cast<QObject*>(form->TabTotals), static_cast<QObject*>(form->Timer1),
          static_cast<QObject*>(form->Timer1)}) {
        form->TabTotalsEnter(sender);
        QCOMPARE(narrow->Color(), first);
    }
    // Every panel, named or not, has its client's name and share in its hint.
    QVERIFY(narrow->toolTip().startsWith(u"Client: Twelve chars  3% = "_s));
    QCOMPARE(wide->Color(), QColor(255, 0, 0));
}

void TestViews::totalsNoFiguresAndDoubleClick()
{
    form->PageControl1->setCurrentIndex(2);
    QCOMPARE(form->TabTotals->TabTotalWindow->text(), u"No SETI Clients ..."_s);
    QVERIFY(form->TabTotals->TotalWorkLabel->isHidden());
    // One client without a good reading and one without progress: rows exist but neither has a
    // share, so the text differs from that of an empty table.
    Client(u"A"_s, 0, 0.5, 0);
    Client(u"B"_s, 100, 0); // progress 0: no share
    form->TabTotalsEnter(form->TabTotals);
    QCOMPARE(form->TabTotals->TotalWorkLabel->text(), u"Data not available yet."_s);
    // A panel may not exist until its client has a share, so null is as good as hidden.
    QVERIFY(!Displays(2).TotalPanel || Displays(2).TotalPanel->isHidden());

    Sample(1).CpuSeconds = 3600;
    Sample(1).SampleState = 2;
    // New figures in a sample reach the page when it is laid out again.
    form->TabTotalsEnter(form->TabTotals);
    int edited = 0;
    // The hook stands in for the modal dialog, which would otherwise wait for a user; it counts
    // the calls and answers as if cancelled.
    fx->execDialog = [&](QDialog*) {
        ++edited;
        return int(QDialog::Rejected);
    };
    // Selecting the other row first proves that the double click moves the selection to the
    // clicked panel's client.
    form->Clients.SetCurrentRow(2);
    QTest::mouseDClick(Displays(1).TotalPanel, Qt::LeftButton);
    QCOMPARE(edited, 1);
    QCOMPARE(form->Clients.CurrentRow(), 1);
}

void TestViews::graphBoxesAndPoints()
{
    form->PageControl1->setCurrentIndex(3);
    QCOMPARE(form->TabGraph->NoGraphLabel->text(), u"No SETI Clients ..."_s);
    QVERIFY(form->TabGraph->NoGraphLabel->isVisible());
    Client(u"Solo"_s, 1800, 0.5);
    // No colour is chosen, so the chart falls back on its own: black for the first point, yellow
    // for the next.
    Sample(1).GraphColor = clNone;
    // The Graph page is already showing, so the test leaves it and comes back to cause a page
    // change.
    form->PageControl1->setCurrentIndex(4);
    form->PageControl1->setCurrentIndex(3); // a change to the page adds a point
    TPerformanceGraph* graph = Displays(1).Graph;
    QVERIFY(form->TabGraph->NoGraphLabel->isHidden());
    // A reference, not a copy, so the counts below see points added later.
    const ChartHistory& columns = graph->History();
    QCOMPARE(columns.Count(), 1);
    QCOMPARE(QColor(columns.At(0).color), QColor(Qt::black)); // the first is black
    const int value = columns.At(0).value;
    QVERIFY(value == 998 || value == 999); // one client: its share is the whole
    form->RefreshButton->click();          // a pass adds a point whatever page shows
    QCOMPARE(columns.Count(), 2);
    QCOMPARE(QColor(columns.At(1).color), QColor(Qt::yellow));
    form->resize(600, 350);
    // Called directly with the page as sender, this must lay out the new size without adding a
    // point.
    form->TabGraphEnter(form->TabGraph); // entering: layout only
    QCOMPARE(columns.Count(), 2);
    QCOMPARE(graph->Kind, pgLine);
    QCOMPARE(graph->toolTip(), u"Performance Graph for: Solo"_s);
    QCOMPARE(Displays(1).GraphBox->title(), u"Solo"_s);
    // Turns the event loop until the count is back to zero, so that the form is not taken down
    // before then.
    QTRY_COMPARE(form->SamplerCount, 0);
}

void TestViews::graphElevenClients()
{
    for (int i = 1; i <= 11; ++i)
        Client(u"C"_s + QString::number(i), 1800, 0.5);
    form->PageControl1->setCurrentIndex(3);
    // As many charts as fit at a readable width stand side by side; the others wrap onto
    // further rows of the page, which scrolls.
    QScrollArea* scroll = form->TabGraph->GraphScroll;
    // The vertical scroll bar's width is set aside before the columns are worked out.
    const int W = form->TabGraph->width() - scroll->verticalScrollBar()->sizeHint().width();
    const int columns = (W - 10) / TGraphPage::MinChartStep;
    QCOMPARE(columns, 3);
    const int step = (W - 10) / columns;
    // Only the charts in view are made; scrolling makes the others, in their places, and every
    // chart has taken its points all along.
    for (int row = 1; row <= 11; ++row) {
        // With three columns row 5 lands in the second column of the second line: 4 % 3 = 1 gives
        // x = 10 + step, and 4 / 3 = 1 gives y = MinRowHeight + 5.
        const QRect place(10 + (row - 1) % columns * step,
                          (row - 1) / columns * TGraphPage::MinRowHeight + 5, step - 5,
                          TGraphPage::MinRowHeight - 10);
        QCOMPARE(form->TabGraph->ChartPlace(Sample(row)), place);
        // The history belongs to the client's displays, not to the chart, so it has its point
        // before the chart is first shown.
        QCOMPARE(Displays(row).History.Count(), 1);
        // Centring on the middle with a margin of half the height brings the full height of the
        // box into view.
        scroll->ensureVisible(place.center().x(), place.center().y(), 0, place.height() / 2);
        QGroupBox* box = Displays(row).GraphBox;
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->geometry(), place);
    }
    // Eleven charts in threes fill 3 + 3 + 3 + 2 places, hence four lines.
    QCOMPARE(form->TabGraph->GraphArea->height(), 4 * TGraphPage::MinRowHeight);
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QVERIFY(Displays(1).GraphBox->isHidden()); // out of view again
}

void TestViews::chartHistoryIsBounded()
{
    TPerformanceGraph graph;
    // Runs 500 columns past the limit, so the first 500 must be overwritten.
    for (int i = 0; i < ChartHistory::MaxColumns + 500; ++i) {
        // Values repeat from 0 to 999, so a column's value tells which step wrote it. DataPoint
        // and Update together make one column.
        graph.DataPoint(Qt::yellow, i % 1000);
        graph.Update();
    }
    const ChartHistory& history = graph.History();
    QCOMPARE(history.Count(), ChartHistory::MaxColumns);
    QCOMPARE(history.At(0).value, 500); // the oldest kept, past a full turn of the ring
    // The last step is i = MaxColumns + 499, and its value went through the same remainder.
    QCOMPARE(history.At(history.Count() - 1).value, (ChartHistory::MaxColumns + 499) % 1000);
}

void TestViews::sortOrders()
{
    Client(u"beta"_s, 3600, 0.5);  // 7200 s
    Client(u"Alpha"_s, 900, 0.5);  // 1800 s
    Client(u"gamma"_s, 0, 0, 0);   // no figures
    Client(u"Delta"_s, 7200, 0.5); // 14400 s
    auto tops = [&] {
        QList<int> order; // table rows ordered by the top of their name label
        // The label's top comes first in the pair, so plain sorting orders by position and the row
        // number follows along.
        QList<QPair<int, int>> byTop;
        for (int row = 1; row <= 4; ++row)
            byTop << qMakePair(Displays(row).NameLabel->y(), row);
        std::sort(byTop.begin(), byTop.end());
        for (const auto& entry : byTop)
            order << entry.second;
        return order;
    };
    form->PageControl1->setCurrentIndex(1);
    QCOMPARE(tops(), (QList<int>{1, 2, 3, 4}));
    form->SortRadioGroup->SetItemIndex(1);
    // The order is picked up when the page is laid out, not when the item is set.
    form->TabPageOneEnter();
    QCOMPARE(tops(), (QList<int>{2, 1, 4, 3}));
    form->SortRadioGroup->SetItemIndex(2);
    form->TabPageOneEnter();
    // Slowest first: 14400, 7200, 1800 s, and the client without figures at the end.
    QCOMPARE(tops(), (QList<int>{4, 1, 2, 3}));
    form->PageControl1->setCurrentIndex(2);
    // The Total Work page follows the same order from left to right: Delta, beta, Alpha.
    QVERIFY(Displays(4).TotalPanel->x() < Displays(1).TotalPanel->x());
    QVERIFY(Displays(1).TotalPanel->x() < Displays(2).TotalPanel->x());
    QCOMPARE(form->Clients.Cell(1, 1), u"beta"_s); // the table keeps its order
}

// Clients on several computers: the grid names each one's computer, and grouped by computer the
// By Time and Graph pages draw each computer's clients together, this computer's first.
void TestViews::clientsGroupedByComputer()
{
    Client(u"local"_s, 3600, 0.5);
    QTableView* grid = form->TabSetiClients->ClientStringGrid;
    form->TabSetiClientsEnter();
    QVERIFY(grid->isColumnHidden(ClientTableModel::ComputerColumn)); // one computer: no column
    const auto share = [&](const QString& name, const QString& server) {
        form->Clients.AddClientRow(name, u"smb://"_s + server + u"/seti/"_s + name + u'/');
        // The row just added. All the clients get equal figures, so speed cannot account for the
        // order seen below.
        ClientSample& s = Sample(form->Clients.ClientCount());
        s.CpuSeconds = 3600;
        s.Progress = 0.5;
        s.SampleState = 2;
        s.LastChangeTime = fx->shared->now;
    };
    // The port is not part of the computer's name: the grid shows zeta.
    share(u"z1"_s, u"zeta:4455"_s);
    share(u"a1"_s, u"Alpha"_s);
    Client(u"local2"_s, 3600, 0.5);
    // Differs from the first zeta in case and port, yet must land in the same group.
    share(u"z2"_s, u"ZETA"_s);
    form->TabSetiClientsEnter();
    QVERIFY(!grid->isColumnHidden(ClientTableModel::ComputerColumn));
    const auto computer = [&](int row) {
        // The model counts rows from 0, the table from 1.
        return grid->model()->index(row - 1, ClientTableModel::ComputerColumn).data().toString();
    };
    QCOMPARE(computer(1), u"This computer"_s);
    QCOMPARE(computer(2), u"zeta"_s);
    QCOMPARE(computer(3), u"Alpha"_s);
    QCOMPARE(grid->model()->headerData(ClientTableModel::ComputerColumn, Qt::Horizontal),
             QVariant(u"Computer"_s));

    form->SortRadioGroup->SetItemIndex(SortByComputer);
    form->PageControl1->setCurrentIndex(1);
    form->TabPageOneEnter();
    const QList<int> grouped{1, 4, 3, 2, 5}; // here, Alpha, zeta twice in table order
    // Places, not table rows, set the height: row 4 stands second, at 24 * 2 + 20 = 68.
    for (int place = 0; place < grouped.size(); ++place)
        QCOMPARE(Displays(grouped[place]).NameLabel->y(), 24 * (place + 1) + 20);
    form->PageControl1->setCurrentIndex(3);
    QList<QPair<QPoint, int>> boxes;
    for (int row = 1; row <= 5; ++row)
        boxes << qMakePair(Displays(row).GraphBox->pos(), row);
    // Reading order, line by line and then left to right. QPoint has no less-than of its own, so
    // pairs of y and x are compared.
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.first.y(), a.first.x()) < std::make_pair(b.first.y(), b.first.x());
    });
    QList<int> charted;
    for (const auto& box : boxes)
        charted << box.second;
    QCOMPARE(charted, grouped);
}

void TestViews::extremeFiguresOnEveryPage_data()
{
    QTest::addColumn<double>("cpu");
    QTest::addColumn<double>("real");
    QTest::addColumn<double>("prog");
    // 2e-300 s a unit would be 1.8e303 units an hour without a lower bound on the time.
    QTest::newRow("cpu 1e-300") << 1e-300 << 0.0 << 0.5;
    QTest::newRow("progress 1e-300") << 1.0 << 0.0 << 1e-300;
    // Gives 1e21 s a unit, far more than an integer can hold.
    QTest::newRow("largest cpu, tiny progress") << 1e9 << 1e9 << 1e-12;
    QTest::newRow("real time 1e300") << 3600.0 << 1e300 << 0.5;
    QTest::newRow("negative real time") << 3600.0 << -5.0 << 0.5;
    QTest::newRow("progress 1") << 3600.0 << 3600.0 << 1.0;
    // The smallest positive double: dividing 3600 by it overflows to infinity.
    QTest::newRow("denormal progress") << 3600.0 << 3600.0 << 4.9e-324;
}

// Whatever figures reach a record, every page draws with defined, finite arithmetic (the
// sanitizer build fails on any overflowing cast) and one odd client never swamps the total.
void TestViews::extremeFiguresOnEveryPage()
{
    QFETCH(double, cpu);
    QFETCH(double, real);
    QFETCH(double, prog);
    Client(u"Normal"_s, 5 * 3600, 0.5);
    Sample(1).RealSeconds = 5 * 3600;
    const int odd = Client(u"Odd"_s, cpu, prog);
    Sample(odd).RealSeconds = real;
    for (const bool realTime : {false, true}) {
        form->TimeRadioGroup->SetItemIndex(realTime ? 1 : 0);
        const double total = form->TotalWorkUnitsPerHour();
        QVERIFY(std::isfinite(total));
        // Each client's rate is capped by the shortest time per unit that is accepted, so two
        // clients reach at most twice that cap.
        QVERIFY(total <= 2 * 3600.0 / Statistics::MinSecondsPerWorkUnit);
        QVERIFY(std::isfinite(form->LargestSecondsPerWorkUnit()));
        for (int page = 0; page < 4; ++page) {
            form->PageControl1->setCurrentIndex(page);
            // Called with the timer as sender whichever page is showing, so the chart code also
            // meets the odd figures while out of view.
            form->TabGraphEnter(form->Timer1);
        }
        const int PW = form->TabPageOne->byHourPanel->width();
        for (int row = 1; row <= 2; ++row) {
            QVERIFY(Displays(row).ProgressBar->width() <= PW);
            const TSetiPanel* panel = Displays(row).TotalPanel; // made once it has a share
            QVERIFY(!panel || panel->width() <= form->TabTotals->width());
            // A leading minus here would mean that the negative time had reached the grid.
            QVERIFY(!form->Clients.Cell(3, row).startsWith(u'-'));
        }
    }
}

// These tests show widgets, so they need the full application object.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
