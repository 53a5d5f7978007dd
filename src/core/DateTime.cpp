#include "DateTime.h"

#include <QDateTime>

TDateTime SystemNow()
{
    // Day 0 is 1899-12-30, so the Unix epoch is day 25569.
    constexpr double UnixEpochDay = 25569.0;
    return UnixEpochDay + static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
}
