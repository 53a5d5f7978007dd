#include "GetSamples.h"

#include "SampleObservation.h"
#include "TaskStateFile.h"

#include <QDir>

FileReadResult ReadStateFile(const QString& path)
{
    // A location that is not absolute would be read against whatever folder the program was
    // started in, which is never the client the user meant.
    if (!QDir::isAbsolutePath(path))
        return {FileReadResult::Missing, {}};
    return ReadWholeFile(path, MaxStateFileBytes);
}

GetSamples::GetSamples(MainThreadLink mainThread, std::shared_ptr<ClientSample> sample,
                       QString location, StateFileReader reader, Clock clock)
    : TThread(std::move(mainThread)), Sample(std::move(sample)), Location(std::move(location)),
      ReadingSince(std::make_shared<std::atomic<double>>(0.0)),
      m_readingSince(std::const_pointer_cast<std::atomic<double>>(ReadingSince)),
      m_reader(std::move(reader)), m_clock(std::move(clock)), m_figures(*Sample)
{
    Sample->Busy = 1;
    Priority = tpLowest;
    FreeOnTerminate = true;
}

void GetSamples::Execute()
{
    *m_readingSince = m_clock();
    StateFormat format = StateFormat::Classic;
    const FileReadResult file = ReadClientFile(format);
    *m_readingSince = NotReading;
    const bool read = file.status == FileReadResult::Ok;
    SampleState = ApplySample(m_figures, read ? &file.data : nullptr, m_clock(), format);
    m_figures.ClassicFileAt =
        format == StateFormat::Classic && SampleState == 2 ? Location : QString();
    Queue([this] { WriteBack(); });
}

// A slot's file wins over a state.sah beside it (a slot may hold one of its application's own,
// which is no classic client's). Between two tasks a slot has no file of its own: the read
// then fails, whatever else the directory holds.
FileReadResult GetSamples::ReadClientFile(StateFormat& format) const
{
    if (m_figures.ClassicFileAt != Location) {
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
    if (record.Deleted)
        return;
    static_cast<SampleFigures&>(record) = m_figures;
    record.SampleState = SampleState;
    record.Busy = 0;
}
