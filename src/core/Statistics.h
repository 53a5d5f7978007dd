#pragma once

#include "ClientSample.h"

#include <QString>

class ClientTable;

// The figures every page derives from the records. realTime selects the time basis: a client's
// time is its RealSeconds under "Real Time", else its CpuSeconds.
namespace Statistics {

double TimeOf(const ClientSample& sample, bool realTime);

// Valid figures: the last sample succeeded, and the time and the progress are not 0.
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

// Hours and minutes, "H:MM", both truncated: 5400 s gives "1:30", 36540 s "10:09".
QString FormatHours(double seconds);

} // namespace Statistics
