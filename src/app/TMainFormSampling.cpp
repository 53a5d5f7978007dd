// The main window's sampling cycle and the statistics on the chosen time basis.
#include "TMainForm.h"

#include "IntervalMeter.h"
#include "Statistics.h"
#include "TClientsPage.h"
#include "TOptionsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

void TMainForm::Timer1Timer(QObject* sender)
{
    if (Clients.ClientCount() > 0) {
        if (OverlapCheckBox->isChecked() && SamplerCount != 0) {
            ShowMessage(QString::number(SamplerCount) +
                        u" sample threads not finished - set sample rate longer"_s);
        }
        for (int row = 1; row <= Clients.ClientCount(); ++row) {
            const std::shared_ptr<ClientSample>& sample = Clients.Sample(row);
            if (!sample || sample->SamplersAlive >= MaxSamplersPerClient ||
                (sample->LastSamplerStarted && !*sample->LastSamplerStarted))
                continue;
            auto* sampler =
                new GetSamples(Dispatcher.Link(), sample,
                               Clients.Cell(ClientTable::LocationColumn, row) + u"state.sah"_s,
                               Services.Reader, Services.Now);
            sampler->OnTerminate = [this](TThread* ended) { SamplerDone(ended); };
            sample->LastSamplerStarted = sampler->Started;
            ++sample->SamplersAlive;
            ++SamplerCount;
            sampler->Start();
        }
    }
    TickCount = 0;
    ++SampleCount;
    StatusPanel2->setText(u"Samples: "_s + QString::number(SampleCount));
    StatusPanel1->update();
    TabGraphEnter(sender);
}

void TMainForm::SamplerDone(TThread* sampler)
{
    --SamplerCount;
    --static_cast<GetSamples*>(sampler)->Sample->SamplersAlive;
    ScheduleSamplerRefresh();
}

// Samplers of one pass end in a burst; the showing page is redrawn once for all of them, after
// the burst and before the event loop goes idle.
void TMainForm::ScheduleSamplerRefresh()
{
    if (m_samplerRefreshPending)
        return;
    m_samplerRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_samplerRefreshPending = false;
            if (!m_closed)
                RefreshShowingPage(Timer1);
        },
        Qt::QueuedConnection);
}

void TMainForm::RefreshShowingPage(QObject* sender)
{
    switch (PageControl1->currentIndex()) {
    case 0:
        TabSetiClientsEnter();
        break;
    case 1:
        TabPageOneEnter();
        break;
    case 2:
        TabTotalsEnter(sender);
        break;
    default:
        break;
    }
}

void TMainForm::Timer2Timer()
{
    ++TickCount;
    TabSetiClients->RepaintIcons();
    StatusPanel1->update();
}

void TMainForm::TimerTrackBarChange(int position)
{
    if (position != 0) {
        Timer1->setInterval(position * 1000);
        LEDLabel->setText(QString::number(position));
    } else {
        Timer1->stop();
        Timer2->stop();
        LEDLabel->setText(u"0"_s);
        PauseButton->setText(u"Start"_s);
    }
    TickCount = 0;
    StatusPanel1->update();
}

void TMainForm::PauseButtonClick()
{
    if (PauseButton->text() == u"Start"_s) {
        if (TimerTrackBar->value() == 0) {
            TimerTrackBar->setValue(2);
            Timer1->setInterval(2000);
        }
        Timer1->start();
        Timer2->start();
        PauseButton->setText(u"Pause"_s);
    } else {
        Timer1->stop();
        Timer2->stop();
        PauseButton->setText(u"Start"_s);
    }
}

bool TMainForm::RealTimeBasis() const
{
    return TimeRadioGroup->ItemIndex() == 1;
}

double TMainForm::LargestSecondsPerWorkUnit() const
{
    return Statistics::LargestSecondsPerWorkUnit(Clients, RealTimeBasis());
}

double TMainForm::TotalWorkUnitsPerHour()
{
    const double total = Statistics::TotalWorkUnitsPerHour(Clients, RealTimeBasis());
    StatusPanel3->setText(QString::asprintf("Total WU/hour: %3.2f", total));
    return total;
}

bool TMainForm::IsStalled(TDateTime t) const
{
    return Statistics::IsStalled(t, Services.Now(), StallTrackBar->value());
}
