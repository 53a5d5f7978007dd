// Two file servers, one frozen for a minute: 40 clients on each loopback smbd, 200 local, a
// pass every second. Printed every second: the process's threads, the SMB workers, the longest
// stall of the event loop, and the fewest reads any client of the working server got in that
// second. The working server's clients must be read at every pass while the other is frozen.
#include "BenchServices.h"
#include "BenchClient.h"
#include "LoopStallMeter.h"
#include "NetworkShares.h"
#include "ProcessStatus.h"
#include "SmbServer.h"
#include "StateFileText.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <vector>

// Arguments are clients per server, local clients and frozen seconds. With the default of 60, the
// server stops at second 5, goes on at second 65, and the run ends at second 75, ten seconds after
// the thaw.
int main(int argc, char** argv)
{
    // Set before the application object exists, because Qt picks its platform plugin while
    // constructing it. The run then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int perServer = argc > 1 ? std::atoi(argv[1]) : 40;
    const int local = argc > 2 ? std::atoi(argv[2]) : 200;
    const int frozenSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
    QTemporaryDir dir;
    // Settings objects made from here on live in the temporary folder, so the run neither reads
    // nor changes the user's own. This has to come before the form is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    SmbServer frozen, working;
    for (int i = 0; i < perServer; ++i) {
        WriteBenchClient(frozen.SharePath() + QStringLiteral("/client%1/").arg(i), i);
        WriteBenchClient(working.SharePath() + QStringLiteral("/client%1/").arg(i), i);
    }
    for (int i = 0; i < local; ++i)
        WriteBenchClient(dir.path() + QStringLiteral("/local%1/").arg(i), i);
    if (!frozen.Start() || !working.Start()) {
        std::fprintf(stderr, "smbd did not start\n");
        return 1;
    }

    MainFormServices services = BenchServices();
    const StateFileReader read = services.Reader;
    // Atomic, so reads can be counted on other threads than the one that empties the counters. It
    // is sized once here, as atomics can't be moved by a growing vector.
    auto reads = std::make_shared<std::vector<std::atomic<int>>>(perServer);
    const QString workingShare = working.ShareUrl();
    // Wraps the reader before the form takes the services. In a path ending in client7/ and a file
    // name, section -2 is "client7" and what follows its sixth character is 7, the counter's
    // index. Only reads that end in Ok count, so one that fails during the freeze can't pass for a
    // served client.
    services.Reader = [read, reads, workingShare](const QString& path) {
        FileReadResult result = read(path);
        if (path.startsWith(workingShare) && result.status == FileReadResult::Ok)
            ++(*reads)[static_cast<size_t>(path.section(u'/', -2, -2).mid(6).toInt())];
        return result;
    };
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    AddBenchClients(form, QStringLiteral("f"), frozen.ShareUrl() + QStringLiteral("client"),
                    perServer);
    AddBenchClients(form, QStringLiteral("w"), workingShare + QStringLiteral("client"), perServer);
    AddBenchClients(form, QStringLiteral("l"), dir.path() + QStringLiteral("/local"), local);
    SampleEverySecond(form);

    LoopStallMeter stalls;
    stalls.Start();
    std::printf("%d clients on each of two loopback smbd, %d local, a pass every second; one "
                "server frozen for %d s\n",
                perServer, local, frozenSeconds);
    std::printf("%4s %-7s %8s %8s %9s %14s\n", "s", "server", "threads", "workers", "stall ms",
                "fewest reads");
    int second = 0, missed = 0, frozenTotal = 0;
    double worst = 0;
    long mostThreads = 0;
    int mostWorkers = 0;
    const char* phase = "up";
    QTimer report;
    report.setInterval(1000);
    QObject::connect(&report, &QTimer::timeout, [&] {
        ++second;
        if (second == 5) {
            frozen.Signal(SIGSTOP);
            phase = "frozen";
        } else if (second == 5 + frozenSeconds) {
            frozen.Signal(SIGCONT);
            phase = "up";
        }
        int fewest = INT32_MAX;
        // Each counter is read and zeroed in one step, so a read that lands meanwhile counts for
        // the next second instead of being lost.
        for (auto& count : *reads)
            fewest = std::min(fewest, count.exchange(0));
        const double stall = stalls.TakeLongest();
        worst = std::max(worst, stall);
        const int workers = services.Network->Workers();
        mostThreads = std::max(mostThreads, StatusField("Threads"));
        mostWorkers = std::max(mostWorkers, workers);
        // Second 5 is left out because its reads came before the freeze. With 60 frozen seconds
        // this covers seconds 6 to 65, which makes 60. As fewest is a minimum, a single client
        // without a read is enough to count the second as missed.
        if (second > 5 && second <= 5 + frozenSeconds) {
            ++frozenTotal;
            missed += fewest == 0;
        }
        std::printf("%4d %-7s %8ld %8d %9.2f %14d\n", second, phase, StatusField("Threads"),
                    workers, stall, fewest);
        std::fflush(stdout);
        if (second >= frozenSeconds + 15)
            app.quit();
    });
    report.start();
    app.exec();
    std::printf("while frozen: %d of %d seconds had a working-server client without a read; "
                "longest stall %.2f ms (target < 50); most threads %ld, most SMB workers %d\n",
                missed, frozenTotal, worst, mostThreads, mostWorkers);
    return 0;
}
