#pragma once

#include "HistoryRecorder.h"
#include "HistoryStore.h"
#include "HistoryWriter.h"

#include <functional>
#include <memory>
#include <vector>

class ClientTable;

// The main window's history: the writer on its own thread, the recorder that turns the client
// table into passes, and the BOINC tasks' ends since the last pass. Main thread only.
class HistoryKeeper
{
public:
    // Reads the history at path as it stood when the program last stopped and gives the table's
    // clients their figures back. The store is handed back for the rest of what the window
    // resumes, to be let go before StartWriting; null when none could be opened, with the
    // reason for the user in told.
    std::unique_ptr<HistoryStore> Resume(const QString& path, ClientTable& table, QString* told);
    // Starts the writer of the history at path; told and writing are the writer's (see
    // HistoryWriter).
    void StartWriting(MainThreadLink mainThread, const QString& path,
                      std::function<qint64()> unixNow, std::function<void(const QString&)> told,
                      std::function<void(const QString&)> writing);
    bool Keeping() const { return m_writer != nullptr; }
    // Finishes what was handed over (within the writer's bound) and keeps no more.
    void Stop() { m_writer.reset(); }

    // Ends of tasks the computers' readings found, kept with the next pass.
    void AddTaskEnds(std::vector<FinishedWorkUnit> ended);
    // The pass of the table as it stands now, with the tasks' ends since the last one; a pass
    // taken as the program stops holds the clients' last figures, and no point of the Graph.
    HistoryPass TakePass(const ClientTable& table, TDateTime now, bool stopping);
    void Write(HistoryPass pass) { m_writer->Write(std::move(pass)); }
    // Runs job on the writer's thread after every pass handed over before it.
    void Run(std::function<void(HistoryStore*)> job) { m_writer->Run(std::move(job)); }

private:
    std::unique_ptr<HistoryWriter> m_writer;
    HistoryRecorder m_recorder;
    std::vector<FinishedWorkUnit> m_taskEnds;
};
