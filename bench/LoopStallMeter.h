#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The event loop's heartbeat: a zero timer fires whenever the loop is free, so the longest gap
// between two beats is the longest time the main thread kept the window from answering.
class LoopStallMeter
{
public:
    LoopStallMeter()
    {
        m_heartbeat.setInterval(0);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { Beat(); });
    }
    void Start()
    {
        m_longest = 0;
        m_beat.start();
        m_heartbeat.start();
    }
    void Stop()
    {
        Beat();
        m_heartbeat.stop();
    }
    // The longest gap since Start or the last TakeLongest, in milliseconds.
    double TakeLongest()
    {
        const double longest = m_longest / 1e6;
        m_longest = 0;
        return longest;
    }

private:
    void Beat()
    {
        m_longest = std::max(m_longest, m_beat.nsecsElapsed());
        m_beat.restart();
    }
    QElapsedTimer m_beat;
    QTimer m_heartbeat;
    qint64 m_longest = 0;
};
