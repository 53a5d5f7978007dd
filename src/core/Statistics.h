#pragma once

#include "ClientSample.h"

#include <QString>

class ClientTable;

// The figures every page derives from the records. realTime selects the time basis: a client's
// time is its RealSeconds under "Real Time", else its CpuSeconds.
namespace Statistics {

// A BOINC task's time is its run time under either basis: a task that computes on a GPU
// spends little CPU time, which says nothing of its speed.
double TimeOf(const ClientSample& sample, bool realTime);

// Whether a record is drawn on By Time, Total Work and Graph: a client, or a BOINC task that
// runs. A BOINC computer is drawn there as its running tasks.
bool ShownOnPages(const ClientSample& sample);

// Seconds per work unit outside these bounds cannot come from a working client (a work unit
// takes hours); figures that give them are not valid, so every rate and share stays finite.
constexpr double MinSecondsPerWorkUnit = 1.0;
constexpr double MaxSecondsPerWorkUnit = 1e12;

// Valid figures: the last sample succeeded, the time and the progress are not 0, and the
// seconds per work unit lie within the bounds above.
bool HasValidFigures(const ClientSample& sample, bool realTime);

// time / Progress; only meaningful with valid figures.
double SecondsPerWorkUnit(const ClientSample& sample, bool realTime);

// The largest seconds per work unit over clients with valid figures; 0 if none.
double LargestSecondsPerWorkUnit(const ClientTable& table, bool realTime);

// Sum of 3600 / seconds-per-work-unit over clients with valid figures; 0 if none.
double TotalWorkUnitsPerHour(const ClientTable& table, bool realTime);

// True when more than stallMinutes have passed between lastChange and now. Compared in whole
// milliseconds, so that exactly the threshold is never stalled by a rounding error.
bool IsStalled(TDateTime lastChange, TDateTime now, int stallMinutes);

// Since when a client has not answered: the time its first read since its last good reading
// was asked for, once more than intervalSeconds have passed without a good reading; else 0.
TDateTime NotAnsweringSince(const ClientSample& sample, TDateTime now, double intervalSeconds);

// When the current work unit will be done if progress goes on at the rate observed since it was
// first seen: from the last change of progress, the rest at that rate. 0 when no rate has been
// observed, or the answer is beyond any use (past ten years).
TDateTime ExpectedFinish(const ClientSample& sample);

// Hours and minutes, "H:MM", both truncated: 5400 s gives "1:30", 36540 s "10:09". Defined for
// every input: beyond +-10^12 s the figure is held at that bound, NaN reads as 0.
QString FormatHours(double seconds);

// A progress as a whole percentage, truncated: 0.995 gives "99%".
QString FormatPercent(double fraction);

// Truncation toward zero that saturates at the int range instead of overflowing; NaN gives 0.
int TruncToInt(double value);

} // namespace Statistics
