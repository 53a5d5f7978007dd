#pragma once

#include <functional>
#include <mutex>
#include <vector>

class FindFileThread;

// The workers a scheduler has paused, the most recently paused on top. A worker that ends for
// any reason (asked to stop by the Stop button, say) takes itself off before it is destroyed, and
// whoever pops one works on it under the same lock, so nothing here ever points at a worker
// that is gone.
class WorkerStack
{
public:
    void Push(FindFileThread* worker);
    // Pops the top worker and runs use on it under the lock; false when the stack is empty.
    bool Pop(const std::function<void(FindFileThread*)>& use);
    void Remove(const FindFileThread* worker);
    int Size() const;
    bool Empty() const { return Size() == 0; }

private:
    mutable std::mutex m_lock;
    std::vector<FindFileThread*> m_workers;
};
