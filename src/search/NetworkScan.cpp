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
                         Reports reports, std::chrono::milliseconds timeout, Probe probe)
    : m_state(std::make_shared<State>())
{
    m_state->reports = std::move(reports);
    m_thread = std::thread(
        [state = m_state, link, targets = std::move(targets), timeout, probe = std::move(probe)] {
            const int total = int(targets.size());
            int probed = 0;
            auto lastTold = std::chrono::steady_clock::now();
            // Every routine checks the flag on the main thread: one queued before a stop is
            // dropped there. The reports are read here only to see which are wanted.
            const Reports& wanted = state->reports;
            const auto post = [&](std::function<void(const Reports&)> report) {
                link.Post([state, report = std::move(report)] {
                    if (!state->stop.load())
                        report(state->reports);
                });
            };
            const auto each = [&](const BoincProbe::Result& result) {
                ++probed;
                if (result.answer == BoincProbe::Answer::Boinc ||
                    result.answer == BoincProbe::Answer::ClosedAtOnce)
                    post([result](const Reports& r) { r.Found(result); });
                else if (wanted.Other)
                    post([result](const Reports& r) { r.Other(result); });
                const auto now = std::chrono::steady_clock::now();
                if (wanted.Progress &&
                    (now - lastTold > std::chrono::milliseconds(200) || probed == total)) {
                    lastTold = now;
                    post([probed, total](const Reports& r) { r.Progress(probed, total); });
                }
            };
            if (probe) {
                for (const BoincProbe::Target& target : targets) {
                    if (state->stop.load())
                        break;
                    each({target, probe(target.host, target.port)});
                }
            } else {
                BoincProbe::Run(targets, Parallel, timeout, state->stop, each);
            }
            if (!state->stop.load() && wanted.Ended)
                post([](const Reports& r) { r.Ended(); });
        });
}

NetworkScan::~NetworkScan()
{
    // Not waited for: a name being looked up may take its own time, and the window must not.
    // The thread owns all it uses, sees the stop within a moment, and tells nothing after it.
    Stop();
    if (m_thread.joinable())
        m_thread.detach();
}

void NetworkScan::Stop()
{
    m_state->stop = true;
}
