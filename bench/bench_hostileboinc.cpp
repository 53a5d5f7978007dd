// BOINC GUI RPC ports that misbehave, many at once (garbage, a reply that never ends, 100 MB, a
// byte a second, silence, deep nesting, stray bytes without end, a listener that never
// accepts, ...), sampled every second. Printed: the program's peak resident memory and threads
// against the same number of computers where nothing listens, and the cost per computer.
#include "BenchClient.h"
#include "BenchServices.h"
#include "LoopbackListener.h"
#include "ProcessMemory.h"
#include "ProcessStatus.h"
#include "WorkerPool.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {
struct Peak
{
    long rssKiB = 0;
    long threads = 0;
    long reads = 0;
    int unread = 0; // computers with no good reading at the end
};

// A loopback port where nothing listens.
quint16 RefusingPort()
{
    quint16 port = 0;
    ::close(ListenOnLoopback(&port));
    return port;
}

Peak Watch(const std::vector<quint16>& ports, int seconds)
{
    const auto reads = std::make_shared<std::atomic<long>>(0);
    MainFormServices services = BenchServices();
    services.ReadComputer = [read = services.ReadComputer, reads](const QString& location) {
        ++*reads;
        return read(location);
    };
    Peak peak;
    {
        TMainForm form(services);
        form.SaveCheckBox->setChecked(false);
        for (size_t c = 0; c < ports.size(); ++c)
            form.Clients.AddClientRow(QStringLiteral("h%1").arg(c),
                                      QStringLiteral("boinc://127.0.0.1:%1/").arg(ports[c]));
        SampleEverySecond(form);
        for (int s = 0; s < seconds; ++s) {
            QEventLoop loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
            peak.rssKiB = std::max(peak.rssKiB, StatusField("VmRSS"));
            peak.threads = std::max(peak.threads, StatusField("Threads"));
        }
        for (int row = 1; row <= form.Clients.ClientCount(); ++row)
            if (!form.Clients.Sample(row) || form.Clients.Sample(row)->SampleState != 2)
                ++peak.unread;
    }
    peak.reads = reads->load();
    return peak;
}
// Watches the ports given and prints what it measured: peak RSS in KiB, peak threads, readings
// asked, computers unread at the end. A process of its own, so that neither phase inherits the
// other's heap or threads.
int WatchPorts(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = std::atoi(argv[2]);
    std::vector<quint16> ports;
    for (int k = 3; k < argc; ++k)
        ports.push_back(quint16(std::atoi(argv[k])));
    const Peak peak = Watch(ports, seconds);
    std::printf("%ld %ld %ld %d\n", peak.rssKiB, peak.threads, peak.reads, peak.unread);
    return 0;
}

std::optional<Peak> WatchInProcess(const char* self, int seconds, const std::vector<quint16>& ports)
{
    QStringList arguments{QStringLiteral("--watch"), QString::number(seconds)};
    for (const quint16 port : ports)
        arguments << QString::number(port);
    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QString::fromLocal8Bit(self), arguments);
    if (!watcher.waitForFinished((seconds + 60) * 1000) || watcher.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = watcher.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    return Peak{fields[0].toLong(), fields[1].toLong(), fields[2].toLong(), fields[3].toInt()};
}
} // namespace

int main(int argc, char** argv)
{
    KeepFewAllocationArenas(); // as the program starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    if (argc > 2 && std::strcmp(argv[1], "--watch") == 0)
        return WatchPorts(argc, argv);
    QCoreApplication app(argc, argv);
    const int computers = argc > 1 ? std::atoi(argv[1]) : 12;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    std::vector<quint16> refusing;
    for (int c = 0; c < computers; ++c)
        refusing.push_back(RefusingPort());
    const std::optional<Peak> floor = WatchInProcess(argv[0], seconds, refusing);

    QProcess peers;
    QStringList peerArguments{QStringLiteral(VANTOREL_BENCH_DIR "/hostile_boinc.py"),
                              QString::number(computers)};
    for (int k = 3; k < argc; ++k) // behaviours by name, to tell which costs what
        peerArguments << QString::fromLocal8Bit(argv[k]);
    peers.start(QStringLiteral("python3"), peerArguments);
    if (!peers.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the hostile ports did not start\n");
        return 1;
    }
    std::vector<quint16> hostile;
    for (const QByteArray& port : peers.readLine().trimmed().split(' '))
        hostile.push_back(quint16(port.toUInt()));
    if (int(hostile.size()) != computers) {
        std::fprintf(stderr, "the hostile ports did not all listen\n");
        return 1;
    }
    const std::optional<Peak> bad = WatchInProcess(argv[0], seconds, hostile);
    peers.closeWriteChannel();
    peers.waitForFinished(5000);

    // Each computer was asked again and again, and none was taken for a client.
    if (!floor || !bad || floor->reads < computers * seconds / 2 || bad->reads < computers ||
        floor->unread != computers || bad->unread != computers) {
        std::fprintf(stderr, "a watch failed, not every computer was asked, or one was read\n");
        return 1;
    }
    const double extraMiB = double(bad->rssKiB - floor->rssKiB) / 1024;
    std::printf("%d hostile BOINC ports sampled every second for %d s (readings asked: %ld)\n",
                computers, seconds, bad->reads);
    std::printf("peak resident memory: %.1f MiB against %.1f MiB where nothing listens: "
                "+%.2f MiB per computer (target < 4)\n",
                double(bad->rssKiB) / 1024, double(floor->rssKiB) / 1024, extraMiB / computers);
    const auto pool = WorkerPool::Create();
    std::printf("peak threads: %ld against %ld where nothing listens (+%ld; the sampler threads "
                "are at most %d)\n",
                bad->threads, floor->threads, bad->threads - floor->threads,
                pool->Cap() + WorkerPool::MaxExtraThreads);
    return 0;
}
