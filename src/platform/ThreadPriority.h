#pragma once

// The seven priority levels of the design's thread class, lowest first.
enum TThreadPriority
{
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

// Applies priority to the calling thread only. On Linux this is the thread's own nice value;
// lowering is always allowed, raising above the process's level may be refused (then the
// thread keeps the level it has). Returns true when the level was applied.
bool ApplyPriorityToCurrentThread(TThreadPriority priority);

// The nice value of the calling thread (higher is lower priority).
int CurrentThreadNice();
