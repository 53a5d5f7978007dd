#pragma once

#include "HistoryStore.h"

#include <QHash>

#include <memory>

class ClientTable;
struct ClientSample;

// Turns the client table into the history's passes, and the history's last figures back into
// the table at start, so that the observation of every client goes on across a restart. Main
// thread only.
class HistoryRecorder
{
public:
    // Every client sampled so far at now, and the work units finished since the last pass.
    HistoryPass TakePass(const ClientTable& table, TDateTime now);

    // Gives every client of the table not yet sampled the figures it had at its last pass in
    // latest (found by location); returns how many took them.
    int Resume(ClientTable& table, const std::vector<HistoryEntry>& latest);

    // The figures of a record as the history keeps them, and back.
    static ResumeFigures FiguresOf(const ClientSample& sample);
    static void Restore(ClientSample& sample, const ResumeFigures& figures);

    // The work unit that ended when a client moved from figures before to after, with its start
    // and wall time estimated at the rate it was observed at: a work unit first seen part done
    // did not start when it was first seen.
    static FinishedWorkUnit Finished(const QString& location, const QString& name,
                                     const ResumeFigures& before, const ResumeFigures& after);

private:
    // Each record's figures at the last pass. Known by the record, which is quicker to look up
    // than its location; a record that is gone may leave its address to a new one, which the
    // expired guard tells apart.
    struct Last
    {
        std::weak_ptr<ClientSample> record;
        ResumeFigures figures;
    };
    QHash<const ClientSample*, Last> m_last;
};
