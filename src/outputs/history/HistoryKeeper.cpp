/*
 * Joins the recorder, which reads and refills the client table, to the writer that stores its
 * passes. Task ends wait in m_taskEnds until TakePass moves them into the next pass.
 */
#include "HistoryKeeper.h"

#include <iterator>

std::unique_ptr<HistoryStore> HistoryKeeper::Resume(const QString& path, ClientTable& table,
                                                    QString* told)
{
    // False leaves out the check of every page, whose time grows with the file.
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, told, false);
    if (store)
        m_recorder.Resume(table, store->Latest());
    return store;
}

void HistoryKeeper::StartWriting(MainThreadLink mainThread, const QString& path,
                                 std::function<qint64()> unixNow,
                                 std::function<void(const QString&)> told,
                                 std::function<void(const QString&)> writing)
{
    m_writer = std::make_unique<HistoryWriter>(std::move(mainThread), path, std::move(unixNow),
                                               std::move(told), std::move(writing));
}

void HistoryKeeper::AddTaskEnds(std::vector<FinishedWorkUnit> ended)
{
    m_taskEnds.insert(m_taskEnds.end(), std::make_move_iterator(ended.begin()),
                      std::make_move_iterator(ended.end()));
}

HistoryPass HistoryKeeper::TakePass(const ClientTable& table, TDateTime now, bool stopping)
{
    HistoryPass pass = m_recorder.TakePass(table, now);
    // When false, WritePass adds no passes row but still stores latest figures and finished units.
    pass.kept = !stopping;
    pass.finished.insert(pass.finished.end(), std::make_move_iterator(m_taskEnds.begin()),
                         std::make_move_iterator(m_taskEnds.end()));
    // The moved-from units are still in the vector and would go out again, emptied, with the next
    // pass.
    m_taskEnds.clear();
    return pass;
}
