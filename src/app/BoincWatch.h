#pragma once

#include "BoincTaskBook.h"
#include "ClientAlerts.h"
#include "DateTime.h"
#include "HistoryStore.h"

#include <QHash>
#include <QString>

#include <vector>

class ClientTable;
struct ClientSample;

// The BOINC computers of the client table, watched as computers: each reading a computer's
// sampler leaves in its record is taken into the rows of its tasks, which sit right below the
// computer's row and come and go with what the computer holds. Counts each task's end once, as
// the computer's own books tell it: a finished task adds to the computer's work units, one that
// failed or was aborted to its failed tasks. Main thread only.
class BoincWatch
{
public:
    // What the history knew: the task ends already counted, and per computer the tasks that
    // failed. Given once the stored clients are in the table.
    void Resume(ClientTable& table, const std::vector<FinishedWorkUnit>& taskEnds,
                const QHash<QString, int>& failedTasks);

    struct Taken
    {
        std::vector<FinishedWorkUnit> ended; // for the history
        std::vector<ClientAlert> alerts;     // each end, to be told as the user chose
    };
    // Takes the reading the computer's sampler left in its record, at now; nothing when there
    // is none or the row has gone.
    Taken TakeReading(ClientTable& table, ClientSample& computer, TDateTime now);

    // The tasks that ended while watched, per computer location and project name.
    struct EndCount
    {
        int finished = 0;
        int failed = 0;
    };
    const QHash<QString, QHash<QString, EndCount>>& EndCounts() const { return m_endCounts; }

    // The location of a task's row under its computer's: the task whatever slot it runs in.
    static QString TaskLocation(const QString& computer, const BoincTaskView& task);
    // The rows of the tasks of the computer at row: row + 1 to the returned row.
    static int LastTaskRow(const ClientTable& table, int row);

private:
    void SyncTaskRows(ClientTable& table, int row, const std::vector<BoincTaskView>& tasks,
                      TDateTime now);
    static void ApplyTask(ClientSample& sample, const BoincTaskView& task, TDateTime now);

    QHash<QString, BoincTaskBook> m_books; // by computer location
    QHash<QString, QHash<QString, EndCount>> m_endCounts;
};
