/*
 * Turns the records of a ClientTable into passes for the history and puts stored figures back into
 * records that have not been read yet. TakePass compares a record with m_last, its figures at the
 * pass before, and reports a finished work unit when WorkUnitsSeen has risen. Resume has to come
 * before the first readings, since it skips records that already have a StartTime, and it fills
 * m_last as well.
 */
#include "HistoryRecorder.h"

#include "ClientTable.h"

#include <algorithm>

ResumeFigures HistoryRecorder::FiguresOf(const ClientSample& s)
{
    ResumeFigures f;
    f.StartTime = s.StartTime;
    f.LastChangeTime = s.LastChangeTime;
    f.WorkUnitsSeen = s.WorkUnitsSeen;
    f.CpuSeconds = s.CpuSeconds;
    f.RealSeconds = s.RealSeconds;
    f.Progress = s.Progress;
    f.StartProgress = s.StartProgress;
    f.SampleState = s.SampleState;
    return f;
}

// The mirror of FiguresOf: a field copied in one but not in the other is lost on resuming.
void HistoryRecorder::Restore(ClientSample& s, const ResumeFigures& f)
{
    s.StartTime = f.StartTime;
    s.LastChangeTime = f.LastChangeTime;
    s.WorkUnitsSeen = f.WorkUnitsSeen;
    s.CpuSeconds = f.CpuSeconds;
    s.RealSeconds = f.RealSeconds;
    s.Progress = f.Progress;
    s.StartProgress = f.StartProgress;
    s.SampleState = f.SampleState;
}

FinishedWorkUnit HistoryRecorder::Finished(const QString& location, const QString& name,
                                           const ResumeFigures& before, const ResumeFigures& after)
{
    // The next work unit was first seen at after.StartTime; the one before ran from when it
    // was first seen, then already before.StartProgress done.
    const qint64 finished = ToUnixSeconds(after.StartTime);
    const double observed = std::max(0.0, (after.StartTime - before.StartTime) * SecondsPerDay);
    // Scales the time observed up to a whole unit: first seen at 0.25 and observed for 5400 s, the
    // share is 0.75 and wall 7200 s. The floor of 0.01 limits the stretch to a hundredfold for a
    // unit first seen almost done.
    const double share = std::clamp(1.0 - before.StartProgress, 0.01, 1.0);
    const double wall = observed / share;
    return {location, name, finished - qint64(wall), finished, before.CpuSeconds, wall};
}

HistoryPass HistoryRecorder::TakePass(const ClientTable& table, TDateTime now)
{
    HistoryPass pass;
    pass.taken = ToUnixSeconds(now);
    pass.clients.reserve(size_t(table.ClientCount()));
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const std::shared_ptr<ClientSample>& sample = table.Sample(row);
        if (!sample || sample->StartTime == 0)
            continue; // never read: nothing to keep yet
        HistoryEntry entry{table.Cell(ClientTable::LocationColumn, row),
                           table.Cell(ClientTable::NameColumn, row), FiguresOf(*sample)};
        Last& last = m_last[sample.get()];
        // The map is keyed by address, which a new record may take over from a freed one; the old
        // weak pointer has then expired and the figures are not compared.
        if (last.record.lock() == sample &&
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
        // Makes the stored figures the pass before, so that a unit that ended in the meantime is
        // noticed by the next TakePass.
        m_last.insert(sample.get(), {sample, *figures});
        ++resumed;
    }
    return resumed;
}
