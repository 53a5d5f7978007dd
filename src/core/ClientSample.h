#pragma once

#include "BoincTaskBook.h"
#include "DateTime.h"
#include "StateFile.h"
#include "TextFileReader.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// 0x00BBGGRR colours as stored; clNone means that no colour was chosen.
using TColor = std::int32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x00000000;
constexpr TColor clYellow = 0x0000FFFF;

// Something a view attaches to a row or a record (labels, bars, panels, charts). The table and
// the record only own it; the views know what it is. Destroyed on the main thread.
class CellObject
{
public:
    virtual ~CellObject() = default;
};

// The last reading of a client's file, kept while the file stays as it was then: an unchanged
// file gives the same reading, so a sampler that finds it unchanged need not read it again.
struct LastReading
{
    QString location; // the client directory it was taken in; empty when none is kept
    StateFormat format = StateFormat::Classic;
    FileStamp stamp;
    std::optional<StateFileValues> values;
};

// What a row of the client table stands for.
enum class ClientKind : std::uint8_t
{
    Client,        // a classic client's directory, or a BOINC task slot's folder
    BoincComputer, // a BOINC client read over its port (boinc://HOST[:PORT]/)
    BoincTask      // one task of the computer above it: made and removed by the computer's
                   // readings, never stored with the client list
};

// How a BOINC computer stands, as its readings told it.
struct BoincStanding
{
    BoincComputerReading::Failure failure = BoincComputerReading::Failure::None;
    unsigned suspendReasons = 0; // computing suspended for these; 0 while it computes
    bool outOfWork = false;      // no task left to compute
    int tasks = 0;               // the tasks it holds
    int running = 0;
    int failedTasks = 0; // tasks that ended in error or were aborted, as History holds them
};

// The observation figures a sampler copies out of a record and writes back.
struct SampleFigures
{
    TDateTime StartTime = 0;      // start of the current observation run; 0 = never sampled
    TDateTime LastChangeTime = 0; // when Progress last changed
    std::int32_t WorkUnitsSeen = 0;
    double CpuSeconds = 0;
    double RealSeconds = 0;
    double Progress = 0;
    double StartProgress = 0;
    // The location whose classic state.sah the last sample read whole: the next sample of that
    // location reads it straight away instead of first looking for a task slot's file.
    QString ClassicFileAt;
    // The task the last reading belonged to (a task slot's result name), empty when none named.
    QString Task;
    QString TaskProject;
    QString TaskApplication;
    double TaskDeadline = 0; // Unix seconds, 0 when not known
    // Why the last reading failed, when its reader said (FileReadResult::failure).
    QString ReadFailure;
    LastReading LastRead;
    // A task slot's folder with no task in it: the slot is idle, which is no failed reading.
    bool SlotIdle = false;
    // A BOINC computer's last reading, handed from its sampler to the main thread, which takes
    // it into the computer's rows.
    std::shared_ptr<const BoincComputerReading> ComputerReading;
};

// One client's record. Main thread only; samplers work on copies.
struct ClientSample : SampleFigures
{
    ClientKind Kind = ClientKind::Client;
    // A task row's task, as its computer's last reading told it.
    BoincTaskView TaskView;
    // A computer row's standing.
    BoincStanding Standing;
    std::uint8_t Busy = 0;
    std::uint8_t SampleState = 0; // 2: last sample read both values; 0: it did not
    TColor GraphColor = clNone;

    // The record's display objects on the pages (bar, name label, Total Work panel, chart and
    // its box), made by the views' hook when the row is added and destroyed when it is deleted.
    std::unique_ptr<CellObject> Displays;

    // Set when the row is deleted: a sampler still holding the record drops its write-back.
    bool Deleted = false;
    // Counts the changes of the row's directory: a sampler of the directory before drops its
    // write-back, which would give the client another client's figures.
    std::uint32_t LocationChanges = 0;
    // When the first read asked for since the last good reading was asked for; 0 while no read
    // is awaited. A read still awaited a sampling interval later has not been answered.
    TDateTime AwaitedSince = 0;
    // When the last reading was written back; 0 before this run's first. Figures a restart gave
    // back are not yet word of how the client stands now.
    TDateTime ReadAt = 0;
    // When the last good reading was written back; 0 before this run's first.
    TDateTime GoodReadAt = 0;
    // Failed readings in a row since the last good one.
    std::uint16_t FailedReadings = 0;
    // Samplers created for this record and not yet ended.
    int SamplersAlive = 0;
    // When the newest sampler of this record began its read (0 before it has, negative once it
    // has read). A pass queues no read for a client whose last one still waits for a thread
    // (overload), nor for a client on a file system where a read has hung.
    std::shared_ptr<const std::atomic<double>> LastSamplerReading;
};
