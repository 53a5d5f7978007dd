#include "Statistics.h"

#include "ClientTable.h"

#include <cmath>

namespace Statistics {

double TimeOf(const ClientSample& sample, bool realTime)
{
    return realTime ? sample.RealSeconds : sample.CpuSeconds;
}

bool HasValidFigures(const ClientSample& sample, bool realTime)
{
    return sample.SampleState != 0 && TimeOf(sample, realTime) != 0 && sample.Progress != 0;
}

double SecondsPerWorkUnit(const ClientSample& sample, bool realTime)
{
    return TimeOf(sample, realTime) / sample.Progress;
}

double LargestSecondsPerWorkUnit(const ClientTable& table, bool realTime)
{
    double largest = 0;
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const auto& sample = table.Sample(row);
        if (sample && HasValidFigures(*sample, realTime))
            largest = std::max(largest, SecondsPerWorkUnit(*sample, realTime));
    }
    return largest;
}

double TotalWorkUnitsPerHour(const ClientTable& table, bool realTime)
{
    double total = 0;
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const auto& sample = table.Sample(row);
        if (!sample || !HasValidFigures(*sample, realTime))
            continue;
        const double s = SecondsPerWorkUnit(*sample, realTime);
        if (s != 0)
            total += 3600.0 / s;
    }
    return total;
}

bool IsStalled(TDateTime lastChange, TDateTime now, int stallMinutes)
{
    const long long elapsedMs = std::llround((now - lastChange) * SecondsPerDay * 1000.0);
    return elapsedMs > static_cast<long long>(stallMinutes) * 60000;
}

QString FormatHours(double seconds)
{
    // Whole seconds first: (s / 3600 - H) x 60 in floating point loses a minute to rounding on
    // nearly half of all whole minutes (3660 s would read 1:00).
    const long long whole = static_cast<long long>(std::trunc(seconds));
    const long long hours = whole / 3600;
    const long long minutes = std::llabs(whole % 3600) / 60;
    return QString::number(hours) + (minutes <= 9 ? QStringLiteral(":0") : QStringLiteral(":")) +
           QString::number(minutes);
}

} // namespace Statistics
