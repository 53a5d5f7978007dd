#include "GetSamples.h"

#include "SampleObservation.h"
#include "TaskStateFile.h"

#include <QDir>
#include <QRegularExpression>

GetSamples::GetSamples(MainThreadLink mainThread, std::shared_ptr<ClientSample> sample,
                       QString location, StateFileReader reader, Clock clock, StateFileProbe probe,
                       ComputerReader computerReader)
    : TThread(std::move(mainThread)), Sample(std::move(sample)), Location(std::move(location)),
      ReadingSince(std::make_shared<std::atomic<double>>(0.0)),
      m_readingSince(std::const_pointer_cast<std::atomic<double>>(ReadingSince)),
      m_reader(std::move(reader)), m_clock(std::move(clock)), m_probe(std::move(probe)),
      m_computerReader(Sample->Kind == ClientKind::BoincComputer ? std::move(computerReader)
                                                                 : nullptr),
      m_figures(*Sample), m_locationChanges(Sample->LocationChanges)
{
    Sample->Busy = 1;
    Priority = tpLowest;
    FreeOnTerminate = true;
}

void GetSamples::Execute()
{
    *m_readingSince = m_clock();
    if (m_computerReader) {
        // A computer's figures are its tasks', taken into their rows on the main thread.
        auto reading = std::make_shared<BoincComputerReading>(m_computerReader(Location));
        *m_readingSince = NotReading;
        SampleState = reading->Answered() ? 2 : 0;
        m_figures.ReadFailure = reading->failureText;
        m_figures.ComputerReading = std::move(reading);
        Queue([this] { WriteBack(); });
        return;
    }
    StateFormat format = StateFormat::Classic;
    const std::optional<StateFileValues> values = TakeReading(format);
    *m_readingSince = NotReading;
    SampleState = ApplyReading(m_figures, values, m_clock());
    m_figures.ClassicFileAt =
        format == StateFormat::Classic && SampleState == 2 ? Location : QString();
    Queue([this] { WriteBack(); });
}

std::optional<StateFileValues> GetSamples::TakeReading(StateFormat& format)
{
    LastReading& last = m_figures.LastRead;
    if (LastReadingStands()) {
        format = last.format;
        return last.values;
    }
    const FileReadResult file = ReadClientFile(format);
    last = LastReading();
    m_figures.ReadFailure = file.failure;
    // A slot between two tasks, or with none left to run, holds neither file.
    m_figures.SlotIdle = file.status == FileReadResult::Missing && LooksLikeTaskSlot();
    if (file.status != FileReadResult::Ok)
        return std::nullopt;
    std::optional<StateFileValues> values = ParseReading(file.data, format);
    if (file.stamp.Settled())
        last = LastReading{Location, format, file.stamp, values};
    return values;
}

bool GetSamples::LooksLikeTaskSlot() const
{
    // A task was read here, or the folder sits where a BOINC data directory keeps its slots.
    static const QRegularExpression slotFolder(QStringLiteral("/slots/\\d+/$"));
    return !m_figures.Task.isEmpty() || slotFolder.match(Location).hasMatch();
}

StateFormat GetSamples::FirstFormat() const
{
    return m_figures.ClassicFileAt == Location ? StateFormat::Classic : StateFormat::TaskSlot;
}

bool GetSamples::LastReadingStands() const
{
    const LastReading& last = m_figures.LastRead;
    // Only the file that would be read first: a classic client not yet confirmed is first
    // looked at for a slot's file.
    if (!m_probe || last.location.isEmpty() || last.location != Location ||
        last.format != FirstFormat())
        return false;
    const char* name =
        last.format == StateFormat::Classic ? ClassicStateFileName : TaskStateFileName;
    const std::optional<FileStamp> now = m_probe(Location + QLatin1String(name));
    return now && now->SameVersion(last.stamp);
}

// A slot's file wins over a state.sah beside it (a slot may hold one of its application's own,
// which is no classic client's). Between two tasks a slot has no file of its own: the read
// then fails, whatever else the directory holds.
FileReadResult GetSamples::ReadClientFile(StateFormat& format) const
{
    if (FirstFormat() == StateFormat::TaskSlot) {
        format = StateFormat::TaskSlot;
        FileReadResult slot = m_reader(Location + QLatin1String(TaskStateFileName));
        if (slot.status != FileReadResult::Missing)
            return slot;
    }
    format = StateFormat::Classic;
    return m_reader(Location + QLatin1String(ClassicStateFileName));
}

void GetSamples::WriteBack()
{
    ClientSample& record = *Sample;
    if (record.Deleted || record.LocationChanges != m_locationChanges)
        return;
    // A computer's counts and start are the main thread's, kept from its readings.
    const std::int32_t workUnits = record.WorkUnitsSeen;
    const TDateTime start = record.StartTime;
    static_cast<SampleFigures&>(record) = m_figures;
    if (record.Kind == ClientKind::BoincComputer) {
        record.WorkUnitsSeen = workUnits;
        record.StartTime = start;
    }
    record.SampleState = SampleState;
    record.Busy = 0;
    record.ReadAt = m_clock();
    if (SampleState == 2) {
        record.FailedReadings = 0;
        record.GoodReadAt = record.ReadAt;
        record.AwaitedSince = 0;
    } else if (record.FailedReadings < UINT16_MAX) {
        ++record.FailedReadings;
    }
}
