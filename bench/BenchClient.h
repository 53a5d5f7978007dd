#pragma once

#include "StateFileText.h"
#include "TMainForm.h"

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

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

// Adds count clients named prefix0, prefix1, ... in the folders folder0/, folder1/, ... (folder
// ending as a location's prefix does).
inline void AddBenchClients(TMainForm& form, const QString& prefix, const QString& folder,
                            int count)
{
    for (int i = 0; i < count; ++i)
        form.Clients.AddClientRow(prefix + QString::number(i),
                                  folder + QString::number(i) + QLatin1Char('/'));
}

// Shows the SETI Clients page and samples every client once a second, as a user who wants the
// figures fresh would set it.
inline void SampleEverySecond(TMainForm& form)
{
    form.PageControl1->setCurrentIndex(0);
    form.show();
    form.TimerTrackBar->setValue(1);
    form.Timer1->start();
    form.Timer2->start();
}
