/*
 * Turns client records into the rates, times and texts the pages show. HasValidFigures is the
 * gate: the two table figures pass each record through it before dividing, so SecondsPerWorkUnit
 * needs no check of its own. Times are TDateTime day fractions, converted through SecondsPerDay
 * where seconds or milliseconds are needed. The functions keep no state, and those given the
 * current time take it as an argument.
 */
#include "Statistics.h"

#include "ClientTable.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace Statistics {

double TimeOf(const ClientSample& sample, bool realTime)
{
    if (sample.Kind == ClientKind::BoincTask)
        return sample.RealSeconds;
    return realTime ? sample.RealSeconds : sample.CpuSeconds;
}

bool ShownOnPages(const ClientSample& sample)
{
    return sample.Kind == ClientKind::Client ||
           (sample.Kind == ClientKind::BoincTask && sample.TaskView.Running());
}

bool HasValidFigures(const ClientSample& sample, bool realTime)
{
    // Progress is tested before the division below; a NaN or negative quotient then fails the
    // range test.
    if (sample.SampleState == 0 || TimeOf(sample, realTime) == 0 || sample.Progress == 0)
        return false;
    const double perWorkUnit = SecondsPerWorkUnit(sample, realTime);
    return perWorkUnit >= MinSecondsPerWorkUnit && perWorkUnit <= MaxSecondsPerWorkUnit;
}

double SecondsPerWorkUnit(const ClientSample& sample, bool realTime)
{
    return TimeOf(sample, realTime) / sample.Progress;
}

double LargestSecondsPerWorkUnit(const ClientTable& table, bool realTime)
{
    double largest = 0;
    // Rows count from 1, and a row may hold no sample yet.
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
        // A client at 36000 s per work unit adds 0.1 per hour.
        if (s != 0)
            total += 3600.0 / s;
    }
    return total;
}

bool IsStalled(TDateTime lastChange, TDateTime now, int stallMinutes)
{
    // Held within +-10^15 ms (31,000 years) so the rounding below stays defined for any dates.
    const double ms = std::clamp((now - lastChange) * SecondsPerDay * 1000.0, -1e15, 1e15);
    // A NaN passes through clamp unchanged, so it is caught here, before llround.
    const long long elapsedMs = std::isnan(ms) ? 0 : std::llround(ms);
    // With 5 minutes the limit is 300000 ms: 300000 is not stalled, 300001 is. Widening first
    // keeps the product from overflowing int.
    return elapsedMs > static_cast<long long>(stallMinutes) * 60000;
}

TDateTime NotAnsweringSince(const ClientSample& sample, TDateTime now, double intervalSeconds)
{
    const TDateTime since = sample.AwaitedSince;
    return since != 0 && (now - since) * SecondsPerDay > intervalSeconds ? since : 0;
}

TDateTime ExpectedFinish(const ClientSample& s)
{
    const double gained = s.Progress - s.StartProgress;
    const double taken = s.LastChangeTime - s.StartTime;
    // Written as negated comparisons so that a NaN also gives 0.
    if (!(gained > 0) || !(taken > 0) || !(s.Progress < 1))
        return 0;
    // From 0.2 to 0.5 in 0.3 days leaves 0.5 days, counted from the last change.
    const double rest = (1 - s.Progress) * taken / gained;
    constexpr double TenYears = 3652.5;
    return std::isfinite(rest) && rest < TenYears ? s.LastChangeTime + rest : 0;
}

QString FormatHours(double seconds)
{
    // Whole seconds first: (s / 3600 - H) x 60 in floating point loses a minute to rounding on
    // nearly half of all whole minutes (3660 s would read 1:00).
    constexpr double Bound = 1e12;
    const double held = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -Bound, Bound);
    const long long whole = static_cast<long long>(std::trunc(held));
    const long long hours = whole / 3600;
    // The remainder's sign is dropped, as the hours carry it: -5400 s gives "-1:30".
    const long long minutes = std::llabs(whole % 3600) / 60;
    // Written into a buffer: the grid formats one per client after every pass.
    char text[32];
    char* end = std::to_chars(text, text + 24, hours).ptr;
    *end++ = ':';
    if (minutes <= 9)
        *end++ = '0';
    end = std::to_chars(end, text + sizeof text, minutes).ptr;
    return QString::fromLatin1(text, end - text);
}

QString FormatPercent(double fraction)
{
    char text[16];
    // TruncToInt bounds the number to 11 characters, so it fits and leaves room for '%'.
    char* end = std::to_chars(text, text + 12, TruncToInt(fraction * 100)).ptr;
    *end++ = '%';
    return QString::fromLatin1(text, end - text);
}

int TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    // Converting a double outside int's range is undefined, hence both limits are handled before
    // the cast.
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace Statistics
