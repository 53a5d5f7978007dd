// A file server that dies in the middle of a pass: clients on a real smbd (loopback) beside
// local ones, a pass every second. The server is frozen (SIGSTOP: every read waits for the
// network's timeout), let go, then killed (SIGKILL) and started again. Printed every second:
// the process's threads, the longest stall of the event loop, how many share clients read
// well, and the fewest samples of any local client. The window must never stall, threads must
// stay bounded, local clients keep being sampled, and share clients come back with their server.
#include "BenchServices.h"
#include "BenchClient.h"
#include "LoopStallMeter.h"
#include "ProcessStatus.h"
#include "SmbServer.h"
#include "StateFileText.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int shared = argc > 1 ? std::atoi(argv[1]) : 40;
    const int local = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    SmbServer server;
    for (int i = 0; i < shared; ++i)
        WriteBenchClient(server.SharePath() + QStringLiteral("/client%1/").arg(i), i);
    for (int i = 0; i < local; ++i)
        WriteBenchClient(dir.path() + QStringLiteral("/local%1/").arg(i), i);
    if (!server.Start()) {
        std::fprintf(stderr, "smbd did not start\n");
        return 1;
    }

    MainFormServices services = BenchServices();
    const StateFileReader read = services.Reader;
    auto localReads = std::make_shared<std::vector<std::atomic<int>>>(local);
    // A local client's sample reads its file, or finds it unchanged since the last read.
    auto count = [localReads](const QString& path) {
        const QString name = path.section(u'/', -2, -2);
        if (name.startsWith(QStringLiteral("local")))
            ++(*localReads)[static_cast<size_t>(name.mid(5).toInt())];
    };
    services.Reader = [read, count](const QString& path) {
        count(path);
        return read(path);
    };
    services.Probe = [count](const QString& path) {
        count(path);
        return StampFile(path);
    };
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    AddBenchClients(form, QStringLiteral("s"), server.ShareUrl() + QStringLiteral("client"),
                    shared);
    AddBenchClients(form, QStringLiteral("l"), dir.path() + QStringLiteral("/local"), local);
    SampleEverySecond(form);

    LoopStallMeter stalls;
    stalls.Start();
    std::printf("%d clients on a loopback smbd, %d local, a pass every second\n", shared, local);
    std::printf("%4s %-10s %8s %9s %10s %12s\n", "s", "server", "threads", "stall ms", "share ok",
                "fewest local");
    QElapsedTimer clock;
    clock.start();
    int second = 0;
    double worst = 0;
    long mostThreads = 0;
    const char* phase = "up";
    QTimer report;
    report.setInterval(1000);
    QObject::connect(&report, &QTimer::timeout, [&] {
        ++second;
        if (second == 5) {
            server.Signal(SIGSTOP);
            phase = "frozen";
        } else if (second == 20) {
            server.Signal(SIGCONT);
            phase = "up";
        } else if (second == 25) {
            server.Signal(SIGKILL);
            phase = "killed";
        } else if (second == 35) {
            server.Stop();
            server.Start();
            // Stopping and starting smbd blocked this loop, not the monitor: not counted.
            stalls.TakeLongest();
            phase = "restarted";
        }
        int ok = 0;
        for (int row = 1; row <= shared; ++row)
            ok += form.Clients.Sample(row)->SampleState == 2;
        int fewest = INT32_MAX;
        for (const auto& count : *localReads)
            fewest = std::min(fewest, count.load());
        const double stall = stalls.TakeLongest();
        worst = std::max(worst, stall);
        mostThreads = std::max(mostThreads, StatusField("Threads"));
        std::printf("%4d %-10s %8ld %9.2f %10d %12d\n", second, phase, StatusField("Threads"),
                    stall, ok, fewest);
        std::fflush(stdout);
        if (second >= 50)
            app.quit();
    });
    report.start();
    app.exec();
    std::printf("longest stall %.2f ms, most threads %ld\n", worst, mostThreads);
    return 0;
}
