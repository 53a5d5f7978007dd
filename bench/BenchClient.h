#pragma once

#include "StateFileText.h"

#include <QDir>
#include <QFile>

// A client folder as a benchmark needs it: its user_info.sah and a state.sah with figures that
// differ by i.
inline void WriteBenchClient(const QString& dir, int i)
{
    QDir().mkpath(dir);
    QFile info(dir + QStringLiteral("user_info.sah"));
    info.open(QIODevice::WriteOnly);
    QFile state(dir + QStringLiteral("state.sah"));
    state.open(QIODevice::WriteOnly);
    state.write(StateFileText(3600 + i, 0.25));
}
