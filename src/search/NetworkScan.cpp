#include "NetworkScan.h"

#include <chrono>

// What the scanning thread and the main thread share: the main thread's reports, dropped once
// the scan is stopped.
struct NetworkScan::State
{
    Reports reports;
    std::atomic<bool> stop{false};
};

NetworkScan::NetworkScan(MainThreadLink link, std::vector<BoincProbe::Target> targets,
                         Reports reports)
    : m_state(std::make_shared<State>())
{
    m_state->reports = std::move(reports);
    m_thread = std::thread([state = m_state, link, targets = std::move(targets)] {
        const int total = int(targets.size());
        int probed = 0;
        auto lastTold = std::chrono::steady_clock::now();
        // Every routine checks the flag on the main thread: one queued before a stop is
        // dropped there.
        const auto post = [&](std::function<void(const Reports&)> report) {
            link.Post([state, report = std::move(report)] {
                if (!state->stop.load())
                    report(state->reports);
            });
        };
        BoincProbe::Run(
            targets, Parallel, Timeout, state->stop, [&](const BoincProbe::Result& result) {
                ++probed;
                if (result.answer == BoincProbe::Answer::Boinc ||
                    result.answer == BoincProbe::Answer::ClosedAtOnce)
                    post([result](const Reports& r) { r.Found(result); });
                const auto now = std::chrono::steady_clock::now();
                if (now - lastTold > std::chrono::milliseconds(200) || probed == total) {
                    lastTold = now;
                    post([probed, total](const Reports& r) { r.Progress(probed, total); });
                }
            });
        if (!state->stop.load())
            post([](const Reports& r) { r.Ended(); });
    });
}

NetworkScan::~NetworkScan()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void NetworkScan::Stop()
{
    m_state->stop = true;
}
