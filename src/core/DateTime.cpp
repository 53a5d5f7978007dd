/*
 * Converts day-count date-times to and from Qt and Unix time by shifting the epoch and scaling
 * days.
 */
#include "DateTime.h"

#include <QDateTime>

#include <cmath>

namespace {
// Day 0 is 1899-12-30, so the Unix epoch is day 25569.
constexpr double UnixEpochDay = 25569.0;
} // namespace

QDateTime ToDateTime(TDateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((t - UnixEpochDay) * 86400000.0))
        .toLocalTime();
}

TDateTime SystemNow()
{
    return UnixEpochDay + static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
}

qint64 ToUnixSeconds(TDateTime t)
{
    // Floor keeps moments before 1970 in their own second: -0.5 becomes -1, where a plain cast
    // would give 0.
    return qint64(std::floor((t - UnixEpochDay) * SecondsPerDay));
}

TDateTime FromUnixSeconds(qint64 seconds)
{
    return UnixEpochDay + double(seconds) / SecondsPerDay;
}
