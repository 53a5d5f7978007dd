// Sampling pass over many clients: the time from the start of a pass to the last write-back,
// against reading the same files one after another in one thread, and the longest stall of the
// main thread's event loop during the pass; then the same pass once the files have been left
// alone long enough not to be read again. Prints medians of several passes.
#include "BenchServices.h"
#include "GetSamples.h"
#include "LoopStallMeter.h"
#include "StateFileText.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    QStringList files;
    for (int i = 0; i < clients; ++i) {
        const QString client = dir.path() + QStringLiteral("/client%1/").arg(i);
        QDir().mkpath(client);
        QFile file(client + QStringLiteral("state.sah"));
        file.open(QIODevice::WriteOnly);
        file.write(StateFileText(3600 + i, 0.25 + i * 0.0001));
        files << file.fileName();
    }

    MainFormServices services = BenchServices();
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    form.Timer1->stop();
    form.Timer2->stop();
    for (int i = 0; i < clients; ++i)
        form.Clients.AddClientRow(QStringLiteral("c%1").arg(i),
                                  QFileInfo(files.at(i)).path() + u'/');
    form.PageControl1->setCurrentIndex(0);
    form.show();
    QCoreApplication::processEvents();

    // One pass, from its start to the last write-back and the redraw that follows.
    const auto Pass = [&form] {
        QElapsedTimer timer;
        timer.start();
        const int count = form.SampleCount;
        QTimer::singleShot(0, &form, [&] { form.Timer1Timer(form.RefreshButton); });
        while (form.SampleCount == count || form.SamplerCount > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        // Let the coalesced redraw run, as it does before the loop goes idle.
        QCoreApplication::processEvents();
        return elapsed;
    };
    std::vector<double> sequential, pass, stall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        for (const QString& file : files)
            bytes += ReadStateFile(file).data.size();
        sequential.push_back(timer.nsecsElapsed() / 1e6);
        if (bytes == 0)
            return 1;
        pass.push_back(Pass());
    }
    // The stall meter keeps the main thread busy, taking a core from the samplers: its passes
    // are apart from the timed ones.
    for (int run = 0; run < runs; ++run) {
        LoopStallMeter stalls;
        stalls.Start();
        Pass();
        QCoreApplication::processEvents();
        stalls.Stop();
        stall.push_back(stalls.TakeLongest());
    }
    // Files left alone for a few seconds are not read again while they stay unchanged.
    QThread::sleep(4);
    std::vector<double> unchanged;
    for (int run = 0; run <= runs; ++run) {
        const double elapsed = Pass();
        if (run > 0) // the first pass reads them once more, and notes them unchanged
            unchanged.push_back(elapsed);
    }
    std::printf("clients %d, runs %d (medians)\n", clients, runs);
    std::printf("sequential read of all files: %8.2f ms\n", Median(sequential));
    std::printf("sampling pass to last write-back: %8.2f ms  (%.2fx the sequential read)\n",
                Median(pass), Median(pass) / Median(sequential));
    std::printf("longest event-loop stall in a pass: %8.2f ms\n", Median(stall));
    std::printf("sampling pass, no file changed since its last read: %8.2f ms\n",
                Median(unchanged));
    return 0;
}
