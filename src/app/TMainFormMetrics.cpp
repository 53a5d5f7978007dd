// The main window's figures for Prometheus: a snapshot after every look at the clients, served
// from the server's own thread.
#include "TMainForm.h"

#include "MetricsAddress.h"
#include "MetricsExposition.h"
#include "Statistics.h"
#include "TMetricsDlg.h"
#include "TOptionsPage.h"

#include <QPushButton>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// Starts and stops the metrics server and turns the client table into the snapshots it serves. The
// dialog and the stored settings both start it through ServeMetrics, and keep the choice in
// m_metrics. PublishMetrics walks the rows on the window's side, hands BOINC rows to PublishBoinc,
// and posts the finished snapshot whole. PassStarted and PassEnded bracket a sampling pass, and
// the time between them goes out with the next snapshot.
void TMainForm::BuildMetrics()
{
    MetricsButton = TabOptions->MetricsButton;
    connect(MetricsButton, &QPushButton::clicked, this, &TMainForm::MetricsButtonClick);
}

QString TMainForm::ServeMetrics(const QString& address)
{
    const QString failure = m_metrics.Serve(address);
    if (failure.isEmpty())
        WatchClients(); // the first scrape finds the figures as they stand
    return failure;
}

void TMainForm::StopMetrics()
{
    m_metrics.Stop();
}

quint16 TMainForm::MetricsPort() const
{
    return m_metrics.Port();
}

void TMainForm::MetricsButtonClick()
{
    TMetricsDlg dialog(this);
    dialog.SetChoice(m_metrics.chosenServe, m_metrics.chosenAddress);
    if (Services.ExecDialog(&dialog) != QDialog::Accepted)
        return;
    // The choice is kept before serving is tried, so after a failure the dialog opens again with
    // the address the user typed. Cancelling leaves the choice and the server as they were.
    m_metrics.chosenServe = dialog.Serve();
    m_metrics.chosenAddress = dialog.Address();
    if (!m_metrics.chosenServe) {
        StopMetrics();
        return;
    }
    const QString failure = ServeMetrics(m_metrics.chosenAddress);
    if (!failure.isEmpty())
        ShowMessage(failure);
}

void TMainForm::ServeStoredMetrics(std::optional<bool> serve, std::optional<QString> address)
{
    // A setting that was never stored counts as not serving; a missing address becomes the
    // default, which the dialog then offers.
    m_metrics.chosenServe = serve.value_or(false);
    m_metrics.chosenAddress = address.value_or(MetricsAddress::Default);
    if (!m_metrics.chosenServe)
        return;
    const QString failure = ServeMetrics(m_metrics.chosenAddress);
    // Told from the event loop, so that the message box does not hold up the caller.
    if (!failure.isEmpty())
        QTimer::singleShot(0, this, [this, failure] { ShowMessage(failure); });
}

// conditions holds one entry per table row, in row order: rows count from 1, so row 3 reads
// conditions[2].
void TMainForm::PublishMetrics(const std::vector<ClientCondition>& conditions,
                               double workUnitsPerHour)
{
    if (!m_metrics.Serving())
        return;
    auto snapshot = std::make_shared<MetricsSnapshot>();
    const bool realTime = RealTimeBasis();
    const TDateTime now = Services.Now();
    const QString here = QSysInfo::machineHostName();
    snapshot->clients.reserve(conditions.size());
    for (int row = 1; row <= Clients.ClientCount(); ++row) {
        const ClientSample& sample = *Clients.Sample(row);
        const ClientCondition condition = conditions[size_t(row - 1)];
        if (sample.Kind != ClientKind::Client) {
            PublishBoinc(*snapshot, row, condition);
            continue;
        }
        ClientMetrics client;
        client.name = Clients.Cell(ClientTable::NameColumn, row);
        client.computer = ComputerOf(row);
        if (client.computer.isEmpty())
            client.computer = here;
        client.location =
            MetricsExposition::PublicLocation(Clients.Cell(ClientTable::LocationColumn, row));
        // A client not read yet, with no figures from the history either, has none to serve: a
        // 0 would draw every client's chart down to nothing at every start.
        const bool known = sample.StartTime != 0;
        // -1 marks an unknown figure, which a real 0 must not be mistaken for. Known progress is
        // held to 0 to 1, so 1.02 is served as 1.
        client.progress = known ? std::clamp(sample.Progress, 0.0, 1.0) : -1;
        client.cpuSeconds = known ? sample.CpuSeconds : -1;
        client.workUnitsFinished = sample.WorkUnitsSeen;
        if (Statistics::HasValidFigures(sample, realTime))
            client.secondsPerWorkUnit = Statistics::SecondsPerWorkUnit(sample, realTime);
        client.stalled = condition == ClientCondition::Stalled;
        client.failing = condition == ClientCondition::Failing;
        client.notAnswering = condition == ClientCondition::NotAnswering;
        // Times are in days, so a difference of 0.5 becomes 43200 seconds. A clock set back since
        // the reading gives 0, not a negative age; a client never read well keeps the field's
        // default.
        if (sample.GoodReadAt != 0)
            client.lastGoodReadingAge = std::max(0.0, (now - sample.GoodReadAt) * SecondsPerDay);
        snapshot->clients.push_back(std::move(client));
    }
    // Finished and failed counts come from m_boinc by computer and project, not from the task
    // rows, which show only the tasks now listed.
    for (auto computer = m_boinc.EndCounts().cbegin(); computer != m_boinc.EndCounts().cend();
         ++computer)
        for (auto project = computer->cbegin(); project != computer->cend(); ++project)
            snapshot->boincProjects.push_back({MetricsExposition::PublicLocation(computer.key()),
                                               project.key(), project->finished, project->failed});
    // 7200 work units an hour are served as 2 a second.
    snapshot->workUnitsPerSecond = workUnitsPerHour / 3600;
    snapshot->samplesTaken = SampleCount;
    snapshot->passSeconds = m_passSeconds;
    m_metrics.Post(std::move(snapshot));
}

// A BOINC computer is one series a state; its running tasks one a slot.
void TMainForm::PublishBoinc(MetricsSnapshot& snapshot, int row, ClientCondition condition) const
{
    const ClientSample& sample = *Clients.Sample(row);
    if (sample.Kind == ClientKind::BoincComputer) {
        BoincComputerMetrics computer;
        computer.computer =
            MetricsExposition::PublicLocation(Clients.Cell(ClientTable::LocationColumn, row));
        computer.answering = sample.SampleState == 2 && condition != ClientCondition::NotAnswering;
        QHash<QString, int> byState;
        const int last = BoincWatch::LastTaskRow(Clients, row);
        for (int task = row + 1; task <= last; ++task)
            ++byState[BoincStateLabel(Clients.Sample(task)->TaskView.state)];
        for (auto it = byState.cbegin(); it != byState.cend(); ++it)
            computer.tasksByState.emplace_back(it.key(), it.value());
        // QHash has no fixed order; sorting by label keeps the states in the same order from one
        // snapshot to the next.
        std::sort(computer.tasksByState.begin(), computer.tasksByState.end());
        snapshot.boincComputers.push_back(std::move(computer));
        return;
    }
    // A task that is not running gets no series of its own, but is still counted under its state
    // at its computer.
    if (!sample.TaskView.Running())
        return;
    // Tasks sit below their computer: with the computer in row 4, the task in row 7 steps up past
    // 6 and 5 and stops at 4.
    int computerRow = row - 1;
    while (computerRow > 1 && Clients.Sample(computerRow)->Kind == ClientKind::BoincTask)
        --computerRow;
    snapshot.boincTasks.push_back(
        {MetricsExposition::PublicLocation(Clients.Cell(ClientTable::LocationColumn, computerRow)),
         sample.TaskView.project, sample.TaskView.slot, std::clamp(sample.Progress, 0.0, 1.0)});
}

void TMainForm::PassStarted(int samplersBefore)
{
    // A pass that started no reader has no end to time.
    if (SamplerCount > samplersBefore)
        m_passClock.start();
}

void TMainForm::PassEnded()
{
    // The clock is valid only between a pass that started a reader and its end, so an end without
    // a start keeps the last measured time.
    if (!m_passClock.isValid())
        return;
    m_passSeconds = double(m_passClock.nsecsElapsed()) / 1e9;
    m_passClock.invalidate();
}
