#include "ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Nice offsets from the process's own level for each step; tpLowest sits one step above idle.
int NiceOffset(TThreadPriority priority)
{
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 15;
    case tpLower:
        return 5;
    case tpNormal:
        return 0;
    case tpHigher:
        return -5;
    case tpHighest:
        return -10;
    case tpTimeCritical:
        return -20;
    }
    return 0;
}

id_t CurrentTid()
{
    return static_cast<id_t>(syscall(SYS_gettid));
}
} // namespace

int CurrentThreadNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, CurrentTid());
}

bool ApplyPriorityToCurrentThread(TThreadPriority priority)
{
    // On Linux PRIO_PROCESS with a thread id addresses that one thread.
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return false;
    int target = processNice + NiceOffset(priority);
    target = target > 19 ? 19 : (target < -20 ? -20 : target);
    return setpriority(PRIO_PROCESS, CurrentTid(), target) == 0;
}
