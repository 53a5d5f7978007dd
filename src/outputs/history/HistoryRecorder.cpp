#include "HistoryRecorder.h"

#include "ClientTable.h"

#include <algorithm>

namespace {
// The record and the history name these figures alike: one copy serves both ways.
template <class To, class From> void CopyFigures(To& to, const From& from)
{
    to.StartTime = from.StartTime;
    to.LastChangeTime = from.LastChangeTime;
    to.WorkUnitsSeen = from.WorkUnitsSeen;
    to.CpuSeconds = from.CpuSeconds;
    to.RealSeconds = from.RealSeconds;
    to.Progress = from.Progress;
    to.StartProgress = from.StartProgress;
    to.SampleState = from.SampleState;
}
} // namespace

ResumeFigures HistoryRecorder::FiguresOf(const ClientSample& sample)
{
    ResumeFigures figures;
    CopyFigures(figures, sample);
    return figures;
}

void HistoryRecorder::Restore(ClientSample& sample, const ResumeFigures& figures)
{
    CopyFigures(sample, figures);
}

FinishedWorkUnit HistoryRecorder::Finished(const QString& location, const QString& name,
                                           const ResumeFigures& before, const ResumeFigures& after)
{
    // The next work unit was first seen at after.StartTime; the one before ran from when it
    // was first seen, then already before.StartProgress done.
    const qint64 finished = ToUnixSeconds(after.StartTime);
    const double observed = std::max(0.0, (after.StartTime - before.StartTime) * SecondsPerDay);
    const double share = std::clamp(1.0 - before.StartProgress, 0.01, 1.0);
    const double wall = observed / share;
    FinishedWorkUnit unit;
    unit.location = location;
    unit.name = name;
    unit.started = finished - qint64(wall);
    unit.finished = finished;
    unit.cpuSeconds = before.CpuSeconds;
    unit.wallSeconds = wall;
    return unit;
}

HistoryPass HistoryRecorder::TakePass(const ClientTable& table, TDateTime now)
{
    HistoryPass pass;
    pass.taken = ToUnixSeconds(now);
    pass.clients.reserve(size_t(table.ClientCount()));
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const std::shared_ptr<ClientSample>& sample = table.Sample(row);
        // A BOINC task's figures live as long as the task: its computer's are kept.
        if (!sample || sample->StartTime == 0 || sample->Kind == ClientKind::BoincTask)
            continue; // never read: nothing to keep yet
        HistoryEntry entry{table.Cell(ClientTable::LocationColumn, row),
                           table.Cell(ClientTable::NameColumn, row), FiguresOf(*sample)};
        Last& last = m_last[sample.get()];
        // A computer's tasks' ends are told by the computer's own books, each as it was.
        if (last.record.lock() == sample && sample->Kind == ClientKind::Client &&
            entry.figures.WorkUnitsSeen > last.figures.WorkUnitsSeen)
            pass.finished.push_back(
                Finished(entry.location, entry.name, last.figures, entry.figures));
        last = {sample, entry.figures};
        pass.clients.push_back(std::move(entry));
    }
    return pass;
}

int HistoryRecorder::Resume(ClientTable& table, const std::vector<HistoryEntry>& latest)
{
    QHash<QString, const ResumeFigures*> byLocation;
    byLocation.reserve(qsizetype(latest.size()));
    for (const HistoryEntry& entry : latest)
        byLocation.insert(entry.location, &entry.figures);
    int resumed = 0;
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const std::shared_ptr<ClientSample>& sample = table.Sample(row);
        const ResumeFigures* figures =
            byLocation.value(table.Cell(ClientTable::LocationColumn, row));
        if (!sample || !figures || sample->StartTime != 0)
            continue;
        Restore(*sample, *figures);
        m_last.insert(sample.get(), {sample, *figures});
        ++resumed;
    }
    return resumed;
}
