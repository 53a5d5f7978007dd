/*
 * One mutex guards both the records and the closed flag, so a record is either in the batch taken
 * or refused.
 */
#include "FoundList.h"

bool FoundList::Add(SetiRec record)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_taken)
        return false;
    m_records.push_back(std::move(record));
    return true;
}

std::vector<SetiRec> FoundList::Take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_taken = true;
    return std::exchange(m_records, {});
}
