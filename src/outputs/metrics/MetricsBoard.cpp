#include "MetricsBoard.h"

void MetricsBoard::Post(std::shared_ptr<const MetricsSnapshot> snapshot)
{
    std::shared_ptr<const MetricsSnapshot> old;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        old = std::exchange(m_current, std::move(snapshot));
    }
    // The old snapshot, if no scrape holds it, is freed outside the lock.
}

std::shared_ptr<const MetricsSnapshot> MetricsBoard::Current() const
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current)
            return m_current;
    }
    static const auto empty = std::make_shared<const MetricsSnapshot>();
    return empty;
}
