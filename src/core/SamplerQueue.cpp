/*
 * Decides when each sampler starts and holds it until then. Add puts it in the local list or in
 * the lane of its file system, StartBatches releases the local list and the one-request lanes, and
 * Ended frees a place in a lane. A lane's samplers pass from waiting to running in StartWhatMay
 * alone, so its limits hold whichever way it is reached.
 */
#include "SamplerQueue.h"

#include "GetSamples.h"

#include <algorithm>

SamplerQueue::~SamplerQueue()
{
    for (GetSamples* sampler : m_local)
        delete sampler;
    for (Lane& lane : m_lanes) {
        for (GetSamples* sampler : lane.waiting)
            delete sampler;
    }
}

void SamplerQueue::Add(GetSamples* sampler, const QString& fileSystem, bool oneRequest)
{
    if (fileSystem.isEmpty()) {
        m_local.push_back(sampler);
        return;
    }
    Lane& lane = m_lanes[fileSystem];
    lane.waiting.push_back(sampler);
    // The flag is the lane's, so the latest Add sets it for all that wait there.
    lane.oneRequest = oneRequest;
    m_laneOf.insert(sampler, fileSystem);
    // A lane that one request serves starts its pass's readings together, at StartBatches.
    if (!oneRequest)
        StartWhatMay(lane);
}

void SamplerQueue::StartBatches()
{
    for (Lane& lane : m_lanes)
        if (lane.oneRequest)
            StartWhatMay(lane);
    const std::size_t count = m_local.size();
    const std::size_t sequences = std::min<std::size_t>(count, LocalSequences);
    // Five samplers make shares of 2 and 3. With none, sequences is 0 and the loop, with its
    // division, never runs.
    for (std::size_t k = 0; k < sequences; ++k) {
        // Even shares, in table order.
        const auto first = m_local.begin() + static_cast<std::ptrdiff_t>(k * count / sequences);
        const auto last =
            m_local.begin() + static_cast<std::ptrdiff_t>((k + 1) * count / sequences);
        TThread::StartInSequence(std::vector<TThread*>(first, last));
    }
    m_local.clear();
}

void SamplerQueue::Ended(GetSamples* sampler)
{
    // Local samplers are never entered in m_laneOf, so their end needs nothing more.
    const auto found = m_laneOf.find(sampler);
    if (found == m_laneOf.end())
        return;
    const QString fileSystem = *found;
    m_laneOf.erase(found);
    Lane& lane = m_lanes[fileSystem];
    // Set before StartWhatMay, because Hung reads it: this return is what lets a halted lane go
    // on.
    lane.lastEnded = m_now();
    lane.running.erase(std::remove(lane.running.begin(), lane.running.end(), sampler),
                       lane.running.end());
    StartWhatMay(lane);
    // The reference lane is dead after the removal, so nothing may use it below.
    if (lane.running.empty() && lane.waiting.empty())
        m_lanes.remove(fileSystem);
}

int SamplerQueue::Waiting() const
{
    int waiting = 0;
    for (const Lane& lane : m_lanes)
        waiting += static_cast<int>(lane.waiting.size());
    return waiting;
}

// With a limit of 1 s, a read begun at second 10 is hung at second 12 if the lane's last end was
// at 9, but not if another read ended at 11.
bool SamplerQueue::Hung(const Lane& lane) const
{
    const TDateTime now = m_now();
    for (const GetSamples* sampler : lane.running) {
        const double since = *sampler->ReadingSince;
        if (since > 0 && (now - since) * SecondsPerDay > HungReadSeconds && lane.lastEnded <= since)
            return true;
    }
    return false;
}

void SamplerQueue::StartWhatMay(Lane& lane)
{
    if (lane.oneRequest) {
        // Samplers added while a sequence runs wait until its last one has ended, then go together
        // as the next.
        if (!lane.running.empty() || lane.waiting.empty())
            return;
        lane.running.assign(lane.waiting.begin(), lane.waiting.end());
        lane.waiting.clear();
        TThread::StartInSequence(std::vector<TThread*>(lane.running.begin(), lane.running.end()));
        return;
    }
    while (!lane.waiting.empty() && static_cast<int>(lane.running.size()) < PerFileSystem &&
           !Hung(lane)) {
        GetSamples* sampler = lane.waiting.front();
        lane.waiting.pop_front();
        lane.running.push_back(sampler);
        sampler->Start();
    }
}
