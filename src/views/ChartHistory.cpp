/*
 * Appends columns until MaxColumns are held, then overwrites the oldest one in place.
 */
#include "ChartHistory.h"

void ChartHistory::Step()
{
    if (m_columns.size() < size_t(MaxColumns)) {
        m_columns.push_back(m_pending);
    } else {
        m_columns[m_oldest] = m_pending;
        m_oldest = (m_oldest + 1) % m_columns.size();
    }
    m_pending = Point();
    ++m_steps;
}
