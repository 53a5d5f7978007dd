#include "ChartHistory.h"

void ChartHistory::Step()
{
    m_columns.push_back(m_pending);
    m_pending = Point();
    while (static_cast<int>(m_columns.size()) > MaxColumns)
        m_columns.pop_front();
    ++m_steps;
}
