/*
 * Draws each running client's share of the hourly work as a coloured panel, side by side above a
 * percent scale. resizeEvent() lays out the frame and the scale, then emits refreshRequested,
 * because the page keeps no figures and must be given them again to size the panels. Refresh()
 * walks the clients in drawing order and reuses the panel and colour stored with each client's
 * ClientDisplays. Where nothing can be drawn, a message takes the place of the panels or of the
 * line below them.
 */
#include "TTotalsPage.h"

#include "ClientDisplays.h"
#include "ClientOrder.h"
#include "ClientTable.h"
#include "Colors.h"
#include "PageWidgets.h"
#include "Statistics.h"
#include "TSetiPanel.h"

#include "TRulerBar.h"
#include <QGroupBox>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Room a panel keeps on each side of its caption.
constexpr int CaptionMargin = 4;
} // namespace

TTotalsPage::TTotalsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabTotals"_s);
    TotalTimeGroupBox = new QGroupBox(u"Total Work by All Clients"_s, this);
    TotalTimeGroupBox->setObjectName(u"TotalTimeGroupBox"_s);
    TabTotalWindow = PageWidgets::CaptionPanel(
        u"TabTotalWindow"_s, u"Total Work for one Work Unit"_s, QPalette::Base, TotalTimeGroupBox);

    TotalWorkLabel = PageWidgets::SmallLabel(
        u"TotalWorkLabel"_s, u"Percent that each client participates in one work unit"_s,
        TabTotalWindow);
    TotalWorkLabel->setAlignment(Qt::AlignCenter);
    // This width is kept when the text changes later, so a shorter message appears centred in it.
    // The position is provisional; PlaceTotalWorkLabel() sets the real one.
    TotalWorkLabel->setGeometry(128, 152, std::max(248, TotalWorkLabel->width()), 13);
    Label8 = PageWidgets::SmallLabel(u"Label8"_s, u"| 0%"_s, TabTotalWindow);
    Label8->move(10, 6);
    Label9 = PageWidgets::SmallLabel(u"Label9"_s, u"100% |"_s, TabTotalWindow);
    Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TrackBar1 = new TRulerBar(TabTotalWindow);
    TrackBar1->setObjectName(u"TrackBar1"_s);
    TrackBar1->setAccessibleName(u"Percent scale"_s);
    TrackBar1->setRange(0, 100);
    TrackBar1->setTickInterval(5);
}

void TTotalsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    TotalTimeGroupBox->setGeometry(rect());
    TabTotalWindow->setGeometry(4, 24, TotalTimeGroupBox->width() - 8,
                                TotalTimeGroupBox->height() - 28);
    const int W = TabTotalWindow->width();
    Label9->move(W - 10 - Label9->width(), 6);
    TrackBar1->setGeometry(8, 20, W - 16, 13);
    // Comes last, since Refresh() reads the size just given to TabTotalWindow.
    emit refreshRequested();
}

// Depends on the window's present size, so it is called on each refresh: a window 600 wide and a
// label 248 wide give x = 300 - 124 = 176.
void TTotalsPage::PlaceTotalWorkLabel()
{
    TotalWorkLabel->move(TabTotalWindow->width() / 2 - TotalWorkLabel->width() / 2,
                         TabTotalWindow->height() - 25);
}

// total must be above zero whenever a client has valid figures, since each share is divided by it.
void TTotalsPage::Refresh(const PageFigures& figures, double total,
                          const std::function<int()>& random)
{
    const ClientTable& table = *figures.table;
    const int W = TabTotalWindow->width();
    const int H = TabTotalWindow->height();
    PlaceTotalWorkLabel();
    // Done before the return below, so it also runs when no client is left to draw.
    HideRowsNotDrawn(table);
    const std::vector<int> order = ClientDrawOrder(figures);
    if (order.empty()) {
        TabTotalWindow->setText(table.ClientCount() == 0 ? u"No SETI Clients ..."_s
                                                         : u"No task is running ..."_s);
        TotalWorkLabel->hide();
        return;
    }
    TotalWorkLabel->setText(u"Percent that each client participates in one work unit"_s);
    TotalWorkLabel->show();
    TabTotalWindow->setText(QString());
    int x = 10;
    int shown = 0;
    for (const int row : order) {
        const auto& sample = table.Sample(row);
        ClientDisplays* displays = sample ? ClientDisplays::Of(*sample) : nullptr;
        if (!sample || !displays)
            continue;
        const ClientSample& p = *sample;
        // A panel from an earlier refresh would otherwise stay visible. x does not move on, so the
        // next client closes the gap.
        if (!Statistics::HasValidFigures(p, figures.RealTime)) {
            if (displays->TotalPanel)
                displays->TotalPanel->hide();
            continue;
        }
        displays->MakeTotalPanel(TabTotalWindow);
        TSetiPanel* P = displays->TotalPanel;
        const double t = Statistics::TimeOf(p, figures.RealTime);
        // t / Progress is the time a whole unit would take. With t = 1800 and Progress = 0.5 that
        // is 3600 seconds, or 1 unit per hour; with a total of 4 the share is 0.25, and rate gives
        // back 4 * 0.25 = 1.
        const double share = 3600.0 / (total * (t / p.Progress));
        const double rate = total * share;
        // The 20 is the margin of 10 on each side: W = 420 and a share of 0.25 give 100 pixels.
        // Fractions are cut off, so the row may end a few pixels short of the right margin.
        const int width = Statistics::TruncToInt((W - 20) * share);
        P->setGeometry(x, 40, width, H - 80);
        x += width;
        // Set before the name is measured below, as the width depends on the font.
        QFont font = P->font();
        font.setPointSize(8);
        P->setFont(font);
        const QString name = table.NameOfSample(&p);
        // Named where the whole name fits; every panel has it in its hint.
        P->setText(P->fontMetrics().horizontalAdvance(name) + 2 * CaptionMargin > width ? QString()
                                                                                        : name);
        P->setAccessibleName(name); // also when the caption does not fit
        // The name is joined on outside the format strings, so a percent sign in it stays plain
        // text. The percentage is cut, not rounded: 0.256 shows as 25%.
        P->setToolTip(u"Client: "_s + name +
                      QString::asprintf("  %d%% = ", Statistics::TruncToInt(share * 100)) +
                      QString::asprintf(" %.2f WU/hour", rate));
        if (p.GraphColor != clNone) {
            P->SetColor(ToQColor(p.GraphColor));
        } else {
            // Drawn once and kept in TotalColor, so the panel does not change colour at each
            // refresh. Separate statements fix the order red, green, blue; as arguments of one
            // call the order of the random() calls would be unspecified.
            if (!displays->TotalColor) {
                const int red = random() % 256;
                const int green = random() % 256;
                const int blue = random() % 256;
                displays->TotalColor = QColor(red, green, blue);
            }
            P->SetColor(*displays->TotalColor);
        }
        P->show();
        ++shown;
    }
    // There were clients to draw, but none had usable figures. The message replaces the percent
    // text, which the next refresh with clients to draw puts back.
    if (shown == 0) {
        PlaceTotalWorkLabel();
        TotalWorkLabel->setText(u"Data not available yet."_s);
        TotalWorkLabel->show();
    }
}
