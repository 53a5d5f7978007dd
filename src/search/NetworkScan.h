#pragma once

#include "BoincProbe.h"
#include "MainThreadDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A scan for BOINC clients: probes its targets on a thread of its own, a bounded number at a
// time, and tells the main thread what answers and how far it has come. Stopping, or dropping
// the scan, ends it at once: nothing it had not told is told after, and the thread lets go of
// its last connections within a moment.
class NetworkScan
{
public:
    struct Reports
    {
        std::function<void(const BoincProbe::Result& found)> Found; // a BOINC client, or one
                                                                    // that closes at once
        std::function<void(const BoincProbe::Result& other)> Other; // the rest; may be empty
        std::function<void(int probed, int total)> Progress;        // may be empty
        std::function<void()> Ended; // every target probed; may be empty
    };
    static constexpr int Parallel = 64;
    static constexpr std::chrono::milliseconds Timeout{1500};
    // Probes one target in place of the real probe (tests); called on the scan's thread, one
    // target at a time.
    using Probe = std::function<BoincProbe::Answer(const QString& host, quint16 port)>;

    NetworkScan(MainThreadLink link, std::vector<BoincProbe::Target> targets, Reports reports,
                std::chrono::milliseconds timeout = Timeout, Probe probe = nullptr);
    ~NetworkScan();
    NetworkScan(const NetworkScan&) = delete;
    NetworkScan& operator=(const NetworkScan&) = delete;

    void Stop();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
