#include "GetSamples.h"

#include "SampleObservation.h"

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
                       QString stateFileName, StateFileReader reader, Clock clock)
    : TThread(std::move(mainThread)), Sample(std::move(sample)),
      StateFileName(std::move(stateFileName)),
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
    const FileReadResult file = m_reader(StateFileName);
    *m_readingSince = NotReading;
    const bool read = file.status == FileReadResult::Ok;
    SampleState = ApplySample(m_figures, read ? &file.data : nullptr, m_clock());
    Queue([this] { WriteBack(); });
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
