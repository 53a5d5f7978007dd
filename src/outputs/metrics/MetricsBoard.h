#pragma once

#include "MetricsExposition.h"

#include <memory>
#include <mutex>
#include <utility>

// Where the main thread leaves the latest figures for the server's thread: each snapshot is
// made whole and then only read, so a scrape never waits on a pass nor a pass on a scrape.
class MetricsBoard
{
public:
    void Post(std::shared_ptr<const MetricsSnapshot> snapshot);
    // The latest snapshot; an empty one before the first post.
    std::shared_ptr<const MetricsSnapshot> Current() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const MetricsSnapshot> m_current;
};
