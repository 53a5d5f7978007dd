// The history's cost. "passes": the main thread's time to hand over a pass of many clients, and
// the writer thread's CPU time per pass, idle (figures unchanged) and busy (all changing), as a
// share of one core at the default 30 s interval. "year": a year of a pass every 30 s made for
// many clients (passes summed to hours after two days, three work units a client a day), its
// size and the time to read back at start what the window takes up: the clients' last figures
// and the Graph's last 2,048 passes.
#include "ClientTable.h"
#include "HistoryRecorder.h"
#include "HistoryWriter.h"
#include "MainThreadDispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <future>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Client n (from 1) is at the pattern with %1 replaced by n, and named "cn".
QString Location(const QString& pattern, int client)
{
    return pattern.arg(client);
}

QString Name(int client)
{
    return u"c%1"_s.arg(client);
}

void Drain(HistoryWriter& writer)
{
    std::promise<void> done;
    writer.Run([&done](HistoryStore*) { done.set_value(); });
    done.get_future().wait();
}

int Passes(int clients, int passes, const QString& pattern)
{
    MainThreadDispatcher dispatcher;
    QTemporaryDir dir;
    ClientTable table;
    std::vector<ClientTable::NewClient> rows;
    for (int c = 0; c < clients; ++c)
        rows.push_back({Name(c + 1), Location(pattern, c + 1), clNone});
    table.AddClientRows(rows);
    TDateTime now = 46000;
    for (int row = 1; row <= clients; ++row) {
        ClientSample& s = *table.Sample(row);
        s.StartTime = s.LastChangeTime = now;
        s.Progress = 0.1 + row * 1e-4;
        s.CpuSeconds = 3600 + row;
        s.SampleState = 2;
    }
    HistoryWriter writer(
        dispatcher.Link(), dir.filePath(u"history.sqlite"_s), [&] { return ToUnixSeconds(now); },
        nullptr);
    HistoryRecorder recorder;
    Drain(writer); // opened and checked
    for (const bool busy : {false, true}) {
        std::vector<double> mainMs;
        const double processBefore = ProcessCpuMs();
        double mainCpu = 0;
        for (int pass = 0; pass < passes; ++pass) {
            now += 30 / SecondsPerDay;
            if (busy) {
                for (int row = 1; row <= clients; ++row) {
                    ClientSample& s = *table.Sample(row);
                    s.Progress += 1e-4;
                    s.CpuSeconds += 29;
                    s.LastChangeTime = now;
                }
            }
            const double cpu = ThreadCpuMs();
            QElapsedTimer timer;
            timer.start();
            writer.Write(recorder.TakePass(table, now));
            mainMs.push_back(timer.nsecsElapsed() / 1e6);
            mainCpu += ThreadCpuMs() - cpu;
        }
        Drain(writer);
        const double writerMs = (ProcessCpuMs() - processBefore - mainCpu) / passes;
        const double perPass = writerMs + Median(mainMs);
        std::sort(mainMs.begin(), mainMs.end());
        std::printf("%s, %d clients: main thread per pass median %.3f ms, 95th percentile "
                    "%.3f ms, max %.3f ms (target 1 ms); writer %.2f ms CPU per pass; at a pass "
                    "every 30 s %.4f %% of a core (target within 0.02 %%)\n",
                    busy ? "busy" : "idle", clients, Median(mainMs),
                    mainMs[mainMs.size() * 95 / 100], mainMs.back(), writerMs,
                    100.0 * perPass / 30000.0);
    }
    return 0;
}

// A year ending at now: a pass an hour until two days ago (summed as the pruning sums them),
// then a pass every 30 s.
int Year(int clients, const QString& path, const QString& pattern)
{
    QFile::remove(path);
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    if (!store)
        return 1;
    const qint64 now = qint64(std::time(nullptr)) / 3600 * 3600;
    const qint64 start = now - 365 * 86400;
    const qint64 recent = now - HistoryStore::KeepSamplesSeconds;
    auto figures = std::vector<ResumeFigures>(size_t(clients));
    QElapsedTimer timer;
    timer.start();
    qint64 units = 0;
    for (qint64 t = start; t < now;) {
        HistoryPass pass{t, {}, {}};
        for (int c = 0; c < clients; ++c) {
            ResumeFigures& f = figures[size_t(c)];
            const double step = t < recent ? 3600 : 30;
            f.Progress += step / (8 * 3600.0) * (1 + c % 7 / 10.0);
            f.CpuSeconds += step * 0.95;
            f.LastChangeTime = FromUnixSeconds(t);
            f.SampleState = 2;
            if (f.Progress >= 1) {
                pass.finished.push_back({Location(pattern, c + 1), Name(c + 1),
                                         ToUnixSeconds(f.StartTime), t, f.CpuSeconds,
                                         double(t - ToUnixSeconds(f.StartTime))});
                f.Progress = 0;
                f.CpuSeconds = 0;
                f.StartTime = FromUnixSeconds(t);
                ++f.WorkUnitsSeen;
                ++units;
            }
            pass.clients.push_back({Location(pattern, c + 1), Name(c + 1), f});
        }
        if (!store->WritePass(pass))
            return 1;
        t += t < recent ? 3600 : 30;
        if (t >= recent && t - (t < recent ? 3600 : 30) < recent)
            store->Prune(now);
    }
    store->Prune(now);
    store.reset();
    const double made = timer.elapsed() / 1000.0;
    qint64 bytes = 0;
    for (const QString& part : {QString(), u"-wal"_s})
        bytes += QFileInfo(path + part).size();
    std::printf("a year of %d clients: %.1f MB (target 500 MB for 1,000 clients), %lld work "
                "units, made in %.0f s\n",
                clients, bytes / 1e6, static_cast<long long>(units), made);

    std::vector<double> readMs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer read;
        read.start();
        std::unique_ptr<HistoryStore> again = HistoryStore::Open(path, nullptr, false);
        const size_t latest = again->Latest().size();
        size_t samples = 0;
        again->ForEachSample(again->StartOfLastPasses(2048), now + 1,
                             [&samples](const HistorySample&) { return ++samples, true; });
        readMs.push_back(read.nsecsElapsed() / 1e6);
        if (run == 0)
            std::printf("read back at start: %zu clients' figures, %zu samples of the Graph\n",
                        latest, samples);
    }
    std::printf("read back at start: median %.0f ms\n", Median(readMs));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // bench_history passes CLIENTS PASSES | year CLIENTS [FILE] [--clients PATTERN]
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString pattern = u"/home/volunteer/seti/client%1/"_s;
    const qsizetype given = args.indexOf(u"--clients"_s);
    if (given >= 0 && given + 1 < args.size()) {
        pattern = args[given + 1];
        args.remove(given, 2);
    }
    const QString mode = args.value(0, u"passes"_s);
    const int clients = args.value(1, u"1000"_s).toInt();
    if (mode == u"year"_s) {
        QTemporaryDir dir;
        const QString path = args.value(2, dir.filePath(u"history.sqlite"_s));
        QDir().mkpath(QFileInfo(path).path());
        return Year(clients, path, pattern);
    }
    return Passes(clients, args.value(2, u"200"_s).toInt(), pattern);
}
