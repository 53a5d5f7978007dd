// BOINC clients read over their GUI RPC port: several real computers on loopback ports, 50 busy
// tasks in all, sampled once a second. Printed: the connections open to each client, the longest
// stall of the event loop, and the program's own CPU use against 50 local clients sampled the
// same way.
#include "BenchServices.h"
#include "BenchClient.h"
#include "BoincClient.h"
#include "BoincComputers.h"
#include "LoopStallMeter.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <ctime>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
// The process's CPU time, all its threads, ended ones too, to the nanosecond (tick-based
// accounting would round a few milliseconds a second away).
double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Established connections of this computer to each port, from the kernel's table; both ends of
// a loopback connection are listed, and the end whose remote port is the client's is ours.
std::map<quint16, int> ConnectionsTo(const std::vector<quint16>& ports)
{
    std::map<quint16, int> counts;
    for (const quint16 port : ports)
        counts[port] = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "01") // ESTABLISHED
                continue;
            const quint16 remote = quint16(fields[2].split(':').value(1).toUInt(nullptr, 16));
            if (counts.count(remote))
                ++counts[remote];
        }
    }
    return counts;
}

// Runs the event loop for that long (not by quitting the application: the window would take
// that for the end and stop its timers).
void Run(QApplication&, int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core this process used over seconds of sampling, from a start when every
// client has been read once.
double IdleCost(QApplication& app, int seconds)
{
    const double before = CpuSeconds();
    Run(app, seconds * 1000);
    return 100 * (CpuSeconds() - before) / seconds;
}

bool EveryClientRead(const TMainForm& form)
{
    for (int row = 1; row <= form.Clients.ClientCount(); ++row)
        if (!form.Clients.Sample(row) || form.Clients.Sample(row)->SampleState != 2)
            return false;
    return true;
}

bool WaitUntilRead(QApplication& app, const TMainForm& form, int seconds);

// Whether every computer has been read with all its tasks running.
bool EveryTaskRunning(const TMainForm& form, int tasksEach)
{
    for (int row = 1; row <= form.Clients.ClientCount(); ++row) {
        const auto& sample = form.Clients.Sample(row);
        if (sample->Kind == ClientKind::BoincComputer &&
            (sample->SampleState != 2 || sample->Standing.running != tasksEach))
            return false;
    }
    return form.Clients.ClientCount() > form.Clients.ListedCount();
}

// The program's own services, counting the reads of clients' files.
MainFormServices CountingReads(const std::shared_ptr<std::atomic<long>>& reads)
{
    MainFormServices services = BenchServices();
    services.Reader = [read = services.Reader, reads](const QString& path) {
        ++*reads;
        return read(path);
    };
    services.ReadComputer = [read = services.ReadComputer, reads](const QString& location) {
        ++*reads;
        return read(location);
    };
    return services;
}

// The cost of count local clients in folderFIRST/ ... sampled every second.
double LocalCost(QApplication& app, const std::shared_ptr<std::atomic<long>>& reads,
                 const QString& folder, int first, int count, int seconds)
{
    TMainForm form(CountingReads(reads));
    form.SaveCheckBox->setChecked(false);
    for (int i = first; i < first + count; ++i)
        form.Clients.AddClientRow(QStringLiteral("l%1").arg(i),
                                  folder + QString::number(i) + QLatin1Char('/'));
    SampleEverySecond(form);
    WaitUntilRead(app, form, 30);
    *reads = 0;
    return IdleCost(app, seconds);
}

bool WaitUntilRead(QApplication& app, const TMainForm& form, int seconds)
{
    for (int waited = 0; waited < seconds && !EveryClientRead(form); ++waited) {
        Run(app, 1000);
    }
    return EveryClientRead(form);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int computers = argc > 1 ? std::atoi(argv[1]) : 5;
    const int slotsEach = argc > 2 ? std::atoi(argv[2]) : 10;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    // For a profile of the readings alone: the stall meter keeps the event loop spinning.
    const bool costOnly = argc > 4 && std::strcmp(argv[4], "--cost-only") == 0;
    const QString taskProgram = QString::fromLocal8Bit(VANTOREL_TEST_TASK);
    if (!BoincClient::Available() || taskProgram.isEmpty()) {
        std::printf("skipped: the BOINC client or its API is not installed\n");
        return 0;
    }
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    std::vector<std::unique_ptr<BoincClient>> clients;
    std::vector<quint16> ports;
    for (int c = 0; c < computers; ++c) {
        const QString data = dir.path() + QStringLiteral("/boinc%1").arg(c);
        QDir().mkpath(data);
        clients.push_back(
            std::make_unique<BoincClient>(data, taskProgram, slotsEach, seconds * 4 + 120));
        if (!clients.back()->Start()) {
            std::fprintf(stderr, "the BOINC client did not start\n");
            return 1;
        }
        ports.push_back(clients.back()->Port());
    }
    const int slotCount = computers * slotsEach;
    std::printf("%d BOINC computers on loopback, %d running tasks each, sampled every second\n",
                computers, slotsEach);

    // Reads of a client's file, to tell how many readings a second each figure paid for.
    const auto reads = std::make_shared<std::atomic<long>>(0);
    double boincCost = 0;
    {
        TMainForm form(CountingReads(reads));
        form.SaveCheckBox->setChecked(false);
        for (int c = 0; c < computers; ++c)
            form.Clients.AddClientRow(QStringLiteral("b%1").arg(c), clients[size_t(c)]->Computer());
        SampleEverySecond(form);
        for (int waited = 0; waited < 120 && !EveryTaskRunning(form, slotsEach); ++waited)
            Run(app, 1000);
        if (!EveryTaskRunning(form, slotsEach)) {
            std::fprintf(stderr, "not every task was running and read within two minutes\n");
            return 1;
        }
        if (!costOnly) {
            LoopStallMeter stalls;
            stalls.Start();
            Run(app, seconds * 1000);
            stalls.Stop();
            std::printf("longest event-loop stall over %d s: %.2f ms (target < 16)\n", seconds,
                        stalls.TakeLongest());
        }
        std::printf("connections to each client:");
        for (const auto& [port, count] : ConnectionsTo(ports))
            std::printf(" %d", count);
        std::printf(" (target 1 each)\n");
        *reads = 0;
        boincCost = IdleCost(app, seconds);
        std::printf("%d BOINC tasks: %.3f %% of a core, %.1f computer readings a second\n",
                    slotCount, boincCost, double(*reads) / seconds);
    }
    for (auto& client : clients) {
        client->Kill();
        client->KillTasks();
    }

    // Local clients as they are between two checkpoints: files that stay as they were.
    for (int i = 0; i < slotCount; ++i)
        WriteBenchClient(dir.path() + QStringLiteral("/local%1/").arg(i), i);
    const double stillCost =
        LocalCost(app, reads, dir.path() + QStringLiteral("/local"), 0, slotCount, seconds);
    std::printf("%d local clients, files unchanged: %.3f %% of a core, %.1f readings a second\n",
                slotCount, stillCost, double(*reads) / seconds);
    // Local clients whose figures move as often as the slots' do: rewritten every second, by a
    // process of their own.
    QProcess simulator;
    const QString moving = dir.path() + QStringLiteral("/moving");
    simulator.start(QStringLiteral(VANTOREL_SIMULATOR), {moving, QString::number(slotCount)});
    if (!simulator.waitForStarted()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    Run(app, 2000);
    const double movingCost =
        LocalCost(app, reads, moving + QStringLiteral("/client"), 1, slotCount, seconds);
    simulator.kill();
    simulator.waitForFinished();
    std::printf("%d local clients, rewritten every second: %.3f %% of a core, %.1f readings a "
                "second\n",
                slotCount, movingCost, double(*reads) / seconds);
    std::printf("BOINC tasks against unchanged local clients: %.2fx, against moving ones: %.2fx "
                "(target <= 1.5)\n",
                stillCost > 0 ? boincCost / stillCost : 0.0,
                movingCost > 0 ? boincCost / movingCost : 0.0);
    return 0;
}
