// Overload: many clients at the shortest interval, some of them on a reader that never returns
// (dead network servers). Prints, every few seconds, the process's threads and resident memory,
// the longest stall of the main thread's event loop, and how many passes reached the slowest
// working client: threads and memory must stay flat and every working client keep being sampled.
#include "BenchServices.h"
#include "GetSamples.h"
#include "LoopStallMeter.h"
#include "ProcessStatus.h"
#include "StateFileText.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct Hang
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int hungEvery = 20; // one client in twenty sits on a dead server
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));

    auto hang = std::make_shared<Hang>();
    auto counts = std::make_shared<std::vector<std::atomic<int>>>(clients);
    MainFormServices services = BenchServices();
    // A sample of a working client reads its file, or finds it unchanged since the last read.
    auto count = [counts](const QString& path) {
        const QString name = path.section(u'/', -2, -2);
        const int index = name.mid(6).toInt(); // "clientN"
        if (name.startsWith(QStringLiteral("client")) && index >= 0 &&
            index < static_cast<int>(counts->size()))
            ++(*counts)[static_cast<size_t>(index)];
    };
    services.Probe = [count](const QString& path) {
        count(path);
        return StampFile(path);
    };
    services.Reader = [hang, count](const QString& path) {
        count(path);
        if (path.startsWith(QStringLiteral("smb://"))) {
            std::unique_lock<std::mutex> lock(hang->mutex);
            hang->released.wait(lock, [&] { return hang->release; });
            return FileReadResult{};
        }
        return ReadStateFile(path);
    };
    for (int i = 0; i < clients; ++i) {
        const QString client = dir.path() + QStringLiteral("/client%1/").arg(i);
        QDir().mkpath(client);
        QFile file(client + QStringLiteral("state.sah"));
        file.open(QIODevice::WriteOnly);
        file.write(StateFileText(3600 + i, 0.25));
    }
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    // The hung ones are on three servers that have died.
    for (int i = 0; i < clients; ++i) {
        const QString location =
            i % hungEvery == 0 ? QStringLiteral("smb://dead%1/share/client%2/").arg(i % 3).arg(i)
                               : dir.path() + QStringLiteral("/client%1/").arg(i);
        form.Clients.AddClientRow(QStringLiteral("c%1").arg(i), location);
    }
    form.PageControl1->setCurrentIndex(0);
    form.show();
    form.TimerTrackBar->setValue(1); // the shortest interval: a pass every second
    form.Timer1->start();
    form.Timer2->start();

    LoopStallMeter stalls;
    stalls.Start();

    std::printf("clients %d (1 in %d on a reader that never returns), a pass every second\n",
                clients, hungEvery);
    std::printf("%6s %8s %10s %12s %14s\n", "time s", "threads", "RSS MiB", "stall ms",
                "fewest samples");
    QElapsedTimer clock;
    clock.start();
    QTimer report;
    report.setInterval(5000);
    QObject::connect(&report, &QTimer::timeout, [&] {
        int fewest = INT32_MAX;
        for (int i = 0; i < clients; ++i) {
            if (i % hungEvery != 0)
                fewest = std::min(fewest, (*counts)[static_cast<size_t>(i)].load());
        }
        std::printf("%6lld %8ld %10.1f %12.2f %14d\n", clock.elapsed() / 1000,
                    StatusField("Threads"), StatusField("VmRSS") / 1024.0, stalls.TakeLongest(),
                    fewest);
        std::fflush(stdout);
        if (clock.elapsed() >= seconds * 1000LL)
            app.quit();
    });
    report.start();
    app.exec();
    {
        std::lock_guard<std::mutex> lock(hang->mutex);
        hang->release = true;
    }
    hang->released.notify_all();
    return 0;
}
