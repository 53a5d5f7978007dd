/*
 * Carries a signal from its handler to Qt's event loop through a socket pair. OnSignal writes the
 * signal number as one byte, the notifier wakes the loop, and ReadSignal emits
 * terminationRequested outside signal context. The descriptors are globals, so only one object may
 * exist at a time.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler can reach nothing but globals; the write end of the self-pipe is the one
// piece of state it needs.
int g_signalWriteFd = -1;
int g_signalReadFd = -1;
const int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() may change errno, which the interrupted code may be about to check.
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_signalWriteFd, &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    g_signalWriteFd = fds[0];
    g_signalReadFd = fds[1];
    m_notifier = new QSocketNotifier(g_signalReadFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadSignal);
    for (const int signalNumber : HandledSignals) {
        struct sigaction action
        {
        };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (g_signalReadFd < 0)
        return;
    // Default actions come back before the descriptors close, so OnSignal cannot write to a closed
    // or reused one.
    for (const int signalNumber : HandledSignals)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_signalWriteFd);
    ::close(g_signalReadFd);
    g_signalWriteFd = g_signalReadFd = -1;
}

void TerminationSignals::ReadSignal()
{
    unsigned char byte = 0;
    // Drains the non-blocking socket until read() finds nothing, so signals that arrived together
    // are each emitted: bytes 15 and 2 give two emissions.
    while (::read(g_signalReadFd, &byte, 1) == 1)
        emit terminationRequested(byte);
}
