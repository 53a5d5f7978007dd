// The main window's sampling cycle and the statistics on the chosen time basis.
#include "TMainForm.h"

#include "ClientTableModel.h"

#include "IntervalMeter.h"
#include "PathExpansion.h"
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
        // A network file system mounted or gone since the last pass may move clients to
        // another computer.
        const bool mountsChanged = m_locations.Update(MountTable::Current(), Clients.ClientCount());
        const int samplersBefore = SamplerCount;
        for (int row = 1; row <= Clients.ClientCount(); ++row) {
            const std::shared_ptr<ClientSample>& sample = Clients.Sample(row);
            // Under overload a client whose last read still waits for its turn gets no second.
            // A BOINC task is read with its computer.
            if (!sample || sample->Kind == ClientKind::BoincTask ||
                sample->SamplersAlive >= MaxSamplersPerClient ||
                (sample->LastSamplerReading && *sample->LastSamplerReading == 0))
                continue;
            const QString location = Clients.Cell(ClientTable::LocationColumn, row);
            const QString fileSystem = m_locations.FileSystemOf(location);
            // Only a local disk's file stamps are always current.
            auto* sampler = new GetSamples(
                Dispatcher.Link(), sample, location, Services.Reader, Services.Now,
                fileSystem.isEmpty() ? Services.Probe : nullptr, Services.ReadComputer);
            sampler->OnTerminate = [this](TThread* ended) { SamplerDone(ended); };
            sample->LastSamplerReading = sampler->ReadingSince;
            if (sample->AwaitedSince == 0)
                sample->AwaitedSince = Services.Now();
            ++sample->SamplersAlive;
            ++SamplerCount;
            m_samplerQueue.Add(sampler, fileSystem, IsBoincPath(location));
        }
        m_samplerQueue.StartBatches();
        PassStarted(samplersBefore);
        if (mountsChanged)
            TabSetiClients->Model->ComputersChanged();
    }
    TickCount = 0;
    ++SampleCount;
    StatusPanel2->setText(u"Samples: "_s + QString::number(SampleCount));
    StatusPanel1->Refresh();
    TabGraphEnter(sender);
    // Kept as the Graph just took it, so that its lines come back as they were drawn.
    RecordPass();
    // Stalls and overdue reads come with time, between the samplers' write-backs.
    WatchClients();
}

void TMainForm::SamplerDone(TThread* sampler)
{
    m_samplerQueue.Ended(static_cast<GetSamples*>(sampler));
    --SamplerCount;
    ClientSample& sample = *static_cast<GetSamples*>(sampler)->Sample;
    --sample.SamplersAlive;
    if (sample.ComputerReading)
        TakeComputerReading(sample);
    ScheduleSamplerRefresh();
}

// Samplers of one pass end spread over the pass, many per turn of the event loop or one at a
// time: the showing page is redrawn once when the last of them has ended, and meanwhile at most
// every SamplerRefreshDelay, so that a slow or hung client neither delays the others' figures nor
// makes every single write-back redraw the whole page.
void TMainForm::ScheduleSamplerRefresh()
{
    if (SamplerCount == 0) {
        PassEnded();
        m_samplerRefresh->stop();
        if (m_samplerRefreshPending)
            return;
        m_samplerRefreshPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_samplerRefreshPending = false;
                if (!m_closed) {
                    RefreshShowingPage(Timer1);
                    WatchClients();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_samplerRefresh->isActive())
        m_samplerRefresh->start();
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
    StatusPanel1->Refresh();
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
        PauseButton->setText(TOptionsPage::StartCaption);
    }
    TickCount = 0;
    StatusPanel1->Refresh();
}

void TMainForm::PauseButtonClick()
{
    if (PauseButton->text() == TOptionsPage::StartCaption) {
        if (TimerTrackBar->value() == 0) {
            TimerTrackBar->setValue(2);
            Timer1->setInterval(2000);
        }
        Timer1->start();
        Timer2->start();
        PauseButton->setText(TOptionsPage::PauseCaption);
    } else {
        Timer1->stop();
        Timer2->stop();
        PauseButton->setText(TOptionsPage::StartCaption);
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
