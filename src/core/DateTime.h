#pragma once

#include <QtGlobal>

#include <functional>

// Date-times are day counts with the time of day as the fraction, as in the design. A difference
// becomes seconds by x 86400 and minutes by x 1440.
using TDateTime = double;

constexpr double SecondsPerDay = 86400.0;
constexpr double MinutesPerDay = 1440.0;

// The current date-time. Must be callable from any thread.
using Clock = std::function<TDateTime()>;

// The system clock, in UTC so that a change to or from summer time never looks like an hour of
// progress or of stall.
TDateTime SystemNow();

// The same moment as a QDateTime in local time, for showing to the user.
class QDateTime;
QDateTime ToDateTime(TDateTime t);

// Unix seconds of a date-time, and back.
qint64 ToUnixSeconds(TDateTime t);
TDateTime FromUnixSeconds(qint64 seconds);
