/*
 * Draws one line per client on a scrolling panel, under a time scale shared by all the lines. A
 * resize only lays out the frame and emits refreshRequested; the lines are placed when Refresh is
 * called with the figures. Refresh sizes the panel first, since bar lengths, messages and the
 * scale all derive from its width. The labels and bars belong to the clients' own display objects
 * and are moved into place at each redraw.
 */
#include "TByTimePage.h"

#include "ClientDisplays.h"
#include "ClientOrder.h"
#include "ClientTable.h"
#include "PageWidgets.h"
#include "Statistics.h"

#include "TRulerBar.h"
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {
// Height of a bar or label; the lines themselves are 24 pixels apart, which leaves a gap of 7.
constexpr int LineHeight = 17;

void SetPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

} // namespace

TByTimePage::TByTimePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabPageOne"_s);
    byTimeGroupBox = new QGroupBox(u"Individual Clients"_s, this);
    byTimeGroupBox->setObjectName(u"byTimeGroupBox"_s);
    byHourScroll = new QScrollArea(byTimeGroupBox);
    byHourScroll->setObjectName(u"byHourScroll"_s);
    byHourScroll->setFrameShape(QFrame::NoFrame);
    byHourScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    byHourScroll->setAccessibleName(u"Individual Clients"_s);
    byHourPanel = PageWidgets::CaptionPanel(
        u"byHourPanel"_s, u"Displays the SETI client progress"_s, QPalette::Mid, nullptr);
    // The scroll area takes ownership of the panel, which was made without a parent. It doesn't
    // resize the panel to its view by default, so FitPanel has to.
    byHourScroll->setWidget(byHourPanel);

    StartLabel = PageWidgets::SmallLabel(u"StartLabel"_s, u"| 0.0 hours"_s, byHourPanel);
    StartLabel->move(120, 6);
    TimeLabel = PageWidgets::SmallLabel(u"TimeLabel"_s, u"3.2 hours |"_s, byHourPanel);
    TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Refresh replaces the text and the horizontal place of this label and the ruler, but keeps
    // the vertical places given here.
    TimeLabel->setGeometry(429, 6, 64, 14);
    ScaleTrackBar = new TRulerBar(byHourPanel);
    ScaleTrackBar->setObjectName(u"ScaleTrackBar"_s);
    ScaleTrackBar->setAccessibleName(u"Time scale"_s);
    ScaleTrackBar->setRange(0, 100);
    ScaleTrackBar->setTickInterval(2);
    ScaleTrackBar->setGeometry(115, 20, 366, 13);
}

void TByTimePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    byTimeGroupBox->setGeometry(rect());
    byHourScroll->setGeometry(4, 16, byTimeGroupBox->width() - 8, byTimeGroupBox->height() - 20);
    emit refreshRequested();
}

void TByTimePage::FitPanel(int lines)
{
    // Follows the line positions in Refresh: for 3 lines the last top is 24 * 3 + 20 = 92, its
    // bottom is 109, and 10 pixels of margin make 119.
    const int needed = 24 * lines + 20 + LineHeight + 10;
    const int high = byHourScroll->height();
    // Room for the vertical bar is taken off the width only when the lines overflow; the
    // horizontal bar is switched off, so anything beneath the vertical one could not be scrolled
    // into view.
    const int bar = needed > high ? byHourScroll->verticalScrollBar()->sizeHint().width() : 0;
    byHourPanel->resize(byHourScroll->width() - bar, std::max(high, needed));
}

void TByTimePage::Refresh(const PageFigures& figures)
{
    const ClientTable& table = *figures.table;
    const std::vector<int> order = ClientDrawOrder(figures);
    HideRowsNotDrawn(table);
    FitPanel(int(order.size()));
    if (order.empty()) {
        // The draw order can leave clients out, so an empty order does not have to mean an empty
        // table.
        byHourPanel->setText(table.ClientCount() == 0 ? u"No SETI Clients ..."_s
                                                      : u"No task is running ..."_s);
        TimeLabel->hide();
        StartLabel->hide();
        ScaleTrackBar->hide();
        return;
    }
    const int PW = byHourPanel->width();
    const double M = Statistics::LargestSecondsPerWorkUnit(table, figures.RealTime);
    byHourPanel->setText(QString());

    for (size_t line = 0; line < order.size(); ++line) {
        const int row = order[line];
        const int T = 24 * static_cast<int>(line + 1) + 20;
        const QString name = table.Cell(ClientTable::NameColumn, row);
        QLabel* status = StatusLabelObject::Of(table.StatusLabel(row));
        const auto& sample = table.Sample(row);
        ClientDisplays* displays = sample ? ClientDisplays::Of(*sample) : nullptr;
        // With no sample or no display objects there is no name label to use, so the row's status
        // label carries the name as well, on red.
        if (!sample || !displays) {
            if (status) {
                status->setParent(byHourPanel);
                status->setGeometry(10, T, 120, LineHeight);
                SetPointSize(status, 8);
                status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                status->setStyleSheet(u"background: red;"_s);
                PageWidgets::ShowElided(status, name + u"* N/A *"_s);
                status->show();
            }
            continue;
        }
        displays->MakeByTime(byHourPanel);
        displays->NameLabel->setGeometry(10, T, 100, LineHeight);
        SetPointSize(displays->NameLabel, 8);
        displays->NameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PageWidgets::ShowElided(displays->NameLabel, name);
        displays->NameLabel->show();

        const ClientSample& p = *sample;
        const double t = Statistics::TimeOf(p, figures.RealTime);
        QProgressBar* bar = displays->ProgressBar;
        // The bar's length divides by the progress and by M, so it is worked out only for rows
        // that pass this test.
        if (Statistics::HasValidFigures(p, figures.RealTime)) {
            if (status)
                status->hide();
            // t / Progress is the projected time for the whole unit, and M is the longest of
            // these. With PW = 540, t = 3600, Progress = 0.25 and M = 28800, the projection is
            // 14400 seconds: the bar gets half of the 400 pixels and the value 25.
            bar->setGeometry(120, T, Statistics::TruncToInt((PW - 140) * t / (p.Progress * M)),
                             LineHeight);
            bar->setValue(Statistics::TruncToInt(p.Progress * 100));
            bar->setAccessibleName(u"Work unit of "_s + name);
            bar->setToolTip(u"Client: "_s + name + u" completed "_s + Statistics::FormatHours(t) +
                            u" of "_s + Statistics::FormatHours(t / p.Progress) +
                            u" total hours"_s);
            bar->show();
            continue;
        }
        bar->hide();
        if (!status)
            continue;
        // Changing a widget's parent hides it, so this is done only when needed, and show()
        // follows below.
        if (status->parentWidget() != byHourPanel)
            status->setParent(byHourPanel);
        status->setGeometry(120, T, PW - 140, LineHeight);
        SetPointSize(status, 8);
        status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Removes the red background the label may still have from a redraw without a sample.
        status->setStyleSheet(QString());
        const bool stalled =
            Statistics::IsStalled(p.LastChangeTime, figures.Now, figures.StallMinutes);
        // Times are in days, hence the factor: a difference of 0.125 is 10800 seconds, shown as 3
        // hours.
        status->setText(stalled ? u"Stalled for last: "_s +
                                      Statistics::FormatHours((figures.Now - p.LastChangeTime) *
                                                              SecondsPerDay) +
                                      u" hours"_s
                                : u"Data not available yet."_s);
        status->show();
    }

    TimeLabel->setText(QString::asprintf("%6.2f hours |", M / 3600));
    TimeLabel->adjustSize();
    TimeLabel->move(PW - 84, TimeLabel->y());
    TimeLabel->show();
    StartLabel->show();
    ScaleTrackBar->setGeometry(118, ScaleTrackBar->y(), PW - 135, ScaleTrackBar->height());
    // The scale counts seconds up to two hours and minutes beyond that, so the fixed interval of
    // 60 below means a minute or an hour: M = 28800 gives a maximum of 480, or eight hourly steps.
    ScaleTrackBar->setMaximum(M <= 7200 ? Statistics::TruncToInt(M)
                                        : Statistics::TruncToInt(M / 60));
    ScaleTrackBar->setTickInterval(60);
    ScaleTrackBar->show();
}
