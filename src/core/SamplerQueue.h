#pragma once

#include "DateTime.h"

#include <QHash>
#include <QString>

#include <deque>
#include <vector>

class GetSamples;

// Starts samplers. The samplers of local disks added since the last StartBatches start then, in a
// few sequences of reads (a local read takes microseconds; a thread each would cost more). Reads
// from one network file system (a server, or a network mount) run at most PerFileSystem at a time,
// the others waiting here without a thread; and once a read there has hung for HungReadSeconds
// with no read there ending since it began, none more starts there until one returns. So a dead
// server holds a few threads, never all of them, and the clients on other file systems keep being
// sampled; while one read hangs on a server that answers the others (its worker process stopped),
// the server's other clients go on being read beside it. Where one request serves every
// reading of a source (a BOINC client's slots), its readings of a pass run as one sequence, one
// sequence at a time: the first reading asks, the others take its answer, and a silent source
// holds one thread. Main thread only.
class SamplerQueue
{
public:
    static constexpr int PerFileSystem = 4;
    static constexpr double HungReadSeconds = 1.0;

    explicit SamplerQueue(Clock now) : m_now(std::move(now)) {}
    // Samplers that never started are deleted; started ones free themselves.
    ~SamplerQueue();
    SamplerQueue(const SamplerQueue&) = delete;
    SamplerQueue& operator=(const SamplerQueue&) = delete;

    // Starts sampler now or later. fileSystem is empty for a local disk, else the network file
    // system it reads from; oneRequest tells that one request there serves every reading. The
    // queue owns a sampler until it starts.
    void Add(GetSamples* sampler, const QString& fileSystem, bool oneRequest = false);
    // Starts the local disks' samplers added so far, in at most LocalSequences sequences, and
    // the sequences of sources that one request serves.
    void StartBatches();
    static constexpr int LocalSequences = 2;
    // A started sampler has ended (from its end handler): the next one of its file system may go.
    void Ended(GetSamples* sampler);
    // Samplers waiting for their turn.
    int Waiting() const;

private:
    struct Lane
    {
        std::vector<GetSamples*> running;
        std::deque<GetSamples*> waiting;
        bool oneRequest = false;
        TDateTime lastEnded = 0; // when a read here last came back
    };
    bool Hung(const Lane& lane) const;
    void StartWhatMay(Lane& lane);

    Clock m_now;
    std::vector<GetSamples*> m_local;
    QHash<QString, Lane> m_lanes;
    QHash<const GetSamples*, QString> m_laneOf;
};
