#pragma once

#include "ClientFiles.h"
#include "ClientSample.h"
#include "DateTime.h"
#include "LocalClients.h"
#include "SampleObservation.h"
#include "TThread.h"
#include "TextFileReader.h"

#include <QString>

#include <atomic>

#include <functional>
#include <memory>

// Reads a state file; must be callable from any thread.
using StateFileReader = std::function<FileReadResult(const QString& path)>;

// The stamp of a state file as it is now, or none; must be callable from any thread.
using StateFileProbe = std::function<std::optional<FileStamp>(const QString& path)>;

// Reads a BOINC computer (boinc://HOST[:PORT]/); must be callable from any thread.
using ComputerReader = std::function<BoincComputerReading(const QString& location)>;

// Takes one sample of one client on a thread of its own: reads its directory's state file (a
// task slot's boinc_task_state.xml where there is one, else state.sah), updates a private
// copy of the record's figures, and has the main thread write the copy back into the record
// before the sampler's end handler runs. The record is shared, so it outlives the sampler; a
// write-back into a deleted row is dropped.
//
// With a probe, a file found just as it was at the last read is not read again: its last reading
// stands, applied at this sample's time. The probe is for local disks only, where a file's
// stamp is always current (a network file system may answer from a stale cache).
// Create on the main thread, set OnTerminate, then Start(); the sampler frees itself.
class GetSamples : public TThread
{
public:
    // A BOINC computer's record is read with computerReader instead: its reading is handed to
    // the main thread in the record's ComputerReading.
    GetSamples(MainThreadLink mainThread, std::shared_ptr<ClientSample> sample, QString location,
               StateFileReader reader, Clock clock, StateFileProbe probe = nullptr,
               ComputerReader computerReader = nullptr);

    const std::shared_ptr<ClientSample> Sample;
    const QString Location; // the client's directory, ending in a separator
    // When the sampler began its read, on its clock: 0 before, NotReading once it has read.
    // Shared, so that the main thread can still look after the sampler has freed itself.
    const std::shared_ptr<const std::atomic<double>> ReadingSince;
    static constexpr double NotReading = -1;

protected:
    void Execute() override;

private:
    void WriteBack();
    // Takes the values from the client's state file, read or, when unchanged, remembered.
    std::optional<StateFileValues> TakeReading(StateFormat& format);
    // Reads the client's state file; the format says which one it was.
    FileReadResult ReadClientFile(StateFormat& format) const;
    // Whether the file the client would be read from is the last one read, unchanged since.
    bool LastReadingStands() const;
    StateFormat FirstFormat() const;
    bool LooksLikeTaskSlot() const;

    const std::shared_ptr<std::atomic<double>> m_readingSince;
    const StateFileReader m_reader;
    const Clock m_clock;
    const StateFileProbe m_probe;
    const ComputerReader m_computerReader; // set for a BOINC computer's record
    std::uint8_t SampleState = 0;
    SampleFigures m_figures;
    const std::uint32_t m_locationChanges; // the record's, when the sampler was made
};
