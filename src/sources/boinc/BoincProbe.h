#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

// What answers on a port, asked as a BOINC manager first asks: a connection and the GUI RPC
// greeting (exchange_versions), nothing more. No password is ever sent, and nothing that
// changes the peer. Used to tell a BOINC client from a closed port or another service, alone
// or for a whole network at once.
class BoincProbe
{
public:
    enum class Answer
    {
        Nothing,      // refused, unreachable or silent until the time limit
        Boinc,        // a BOINC client's reply to the greeting
        ClosedAtOnce, // took the connection and closed it unanswered, as a BOINC client does
                      // for a computer its remote_hosts.cfg does not name
        NotBoinc      // answered, but not as a BOINC client does
    };
    struct Target
    {
        QString host; // a name is looked up first, which may take its own time
        quint16 port = 0;
    };
    struct Result
    {
        Target target;
        Answer answer = Answer::Nothing;
    };

    // Probes one port within timeout.
    static Answer Ask(const QString& host, quint16 port, std::chrono::milliseconds timeout);
    // Probes every target, at most parallel at once and each within timeout, handing each result
    // to done on this thread as it comes. Returns as soon as stop is set, the open connections
    // closed and the rest left unprobed.
    static void Run(const std::vector<Target>& targets, int parallel,
                    std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                    const std::function<void(const Result&)>& done);
};
