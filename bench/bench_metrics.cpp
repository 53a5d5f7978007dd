// The figures served to Prometheus, with 1,000 clients: a scrape from request to last byte over
// loopback, the page's making on the server's thread, the main thread's share (the snapshot it
// leaves after each look at the clients), and the longest stall of the main thread's event loop
// while it samples and a scraper asks without pause.
#include "BenchServices.h"
#include "LoopStallMeter.h"
#include "MetricsExposition.h"
#include "StateFileText.h"
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * p))];
}

// One GET from request to the last byte; negative on failure.
double ScrapeMs(quint16 port, qint64* bytes)
{
    // Started before the connect, so setting up the connection is part of the figure.
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return -1;
    // The write only queues the request; the waits below send it, since no event loop runs here.
    socket.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
    qint64 got = 0;
    // The wait ends at once when the server closes the connection. One left open would add the
    // full 3 s timeout to the result.
    while (socket.waitForReadyRead(3000))
        got += socket.readAll().size();
    *bytes = got;
    return timer.nsecsElapsed() / 1e6;
}

MetricsSnapshot Snapshot(int clients)
{
    MetricsSnapshot snapshot;
    for (int i = 0; i < clients; ++i) {
        ClientMetrics client;
        // The quotes in the name have to be escaped in a Prometheus label value, so the page's
        // making includes that work.
        client.name = u"Client \"%1\" of the lab"_s.arg(i);
        // Forty computers share the clients: with 1,000 of them, 25 fall on each.
        client.computer = u"lab-%1"_s.arg(i % 40);
        client.location = u"smb://lab-%1/seti/client%2/"_s.arg(i % 40).arg(i);
        client.progress = 0.25 + i * 0.0001;
        client.cpuSeconds = 3600 + i;
        client.workUnitsFinished = i % 7;
        client.secondsPerWorkUnit = 14400 + i;
        client.lastGoodReadingAge = 12.5;
        snapshot.clients.push_back(client);
    }
    return snapshot;
}
} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int scrapes = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir dir;
    // Set before the form exists, so that settings are looked up in the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + u"/config"_s);

    std::vector<double> render;
    const MetricsSnapshot snapshot = Snapshot(clients);
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray page = MetricsExposition::Text(snapshot);
        render.push_back(timer.nsecsElapsed() / 1e6);
        if (page.isEmpty())
            return 1;
    }

    TMainForm form(BenchServices());
    form.SaveCheckBox->setChecked(false);
    // With the timers stopped, a pass starts only when the code below asks for one.
    form.Timer1->stop();
    form.Timer2->stop();
    for (int i = 0; i < clients; ++i) {
        const QString client = dir.path() + u"/client%1/"_s.arg(i);
        QDir().mkpath(client);
        QFile file(client + u"state.sah"_s);
        file.open(QIODevice::WriteOnly);
        file.write(StateFileText(3600 + i, 0.25 + i * 0.0001));
        file.close();
        form.Clients.AddClientRow(u"c%1"_s.arg(i), client);
    }
    const auto pass = [&form] {
        // Read before the pass starts: a count taken afterwards might already include it, and the
        // loop below would then wait for a change that never comes.
        const int count = form.SampleCount;
        form.Timer1Timer(form.RefreshButton);
        while (form.SampleCount == count || form.SamplerCount > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents();
    };
    // One full pass first, so that the looks timed below find clients already sampled.
    pass();

    // The main thread's share: a look at the clients with and without the snapshot.
    const auto watchMs = [&form] {
        std::vector<double> times;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            form.WatchClients();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        return Percentile(times, 0.5);
    };
    // Has to be measured before ServeMetrics, as the baseline that is subtracted at the end.
    const double watchAlone = watchMs();
    quint16 port = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe closes at the end of the block,
        // leaving that port for the form to listen on.
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    const QString failure = form.ServeMetrics(u"127.0.0.1:"_s + QString::number(port));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    const double watchServing = watchMs();

    // Scrapes one after another: each after a new snapshot, so that the page is made afresh, and
    // each of an unchanged one, which the server keeps made.
    std::vector<double> fresh, unchanged;
    qint64 pageBytes = 0;
    for (int i = 0; i < scrapes; ++i) {
        form.WatchClients();
        // The main thread blocks in here without running its event loop, so the answer has to come
        // from the server's own thread.
        fresh.push_back(ScrapeMs(port, &pageBytes));
    }
    for (int i = 0; i < scrapes; ++i)
        unchanged.push_back(ScrapeMs(port, &pageBytes));

    // Filled by the scraper thread alone and read only after the join, so it needs no lock.
    std::vector<double> scrape;
    std::atomic<bool> done{false};
    std::thread scraper([&] {
        qint64 bytes = 0;
        for (int i = 0; i < scrapes; ++i) {
            const double ms = ScrapeMs(port, &bytes);
            // Failed scrapes are dropped here, whereas in the list of fresh ones they stay as -1
            // for the check before printing.
            if (ms >= 0)
                scrape.push_back(ms);
        }
        done = true;
    });
    LoopStallMeter stalls;
    stalls.Start();
    // A pass under way when the scraper finishes still runs to its end with the meter on.
    while (!done) {
        pass();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    stalls.Stop();
    scraper.join();
    // Passes alone, for the stall they cause without any scrape.
    LoopStallMeter quiet;
    quiet.Start();
    for (int i = 0; i < 5; ++i)
        pass();
    quiet.Stop();
    // The order matters: with zero scrapes both lists are empty, and the first test returns before
    // the minimum of an empty list is dereferenced.
    if (scrape.empty() || *std::min_element(fresh.begin(), fresh.end()) < 0)
        return 1;

    // The byte count is that of the last scrape and takes in the response headers.
    std::printf("clients %d, page %lld bytes, %d scrapes of each kind\n", clients, pageBytes,
                scrapes);
    std::printf("scrape of a new snapshot, request to last byte: median %.2f ms, 99th percentile "
                "%.2f ms (target 10 ms)\n",
                Percentile(fresh, 0.5), Percentile(fresh, 0.99));
    std::printf("scrape of an unchanged one: median %.2f ms, 99th percentile %.2f ms\n",
                Percentile(unchanged, 0.5), Percentile(unchanged, 0.99));
    std::printf("scrapes without pause while sampled: median %.2f ms, 99th percentile %.2f ms\n",
                Percentile(scrape, 0.5), Percentile(scrape, 0.99));
    std::printf("page made on the server's thread: median %.2f ms\n", Percentile(render, 0.5));
    // The snapshot's cost is a difference of two medians, so noise can push a very small one below
    // zero.
    std::printf("main thread per look at the clients: %.2f ms serving, %.2f ms not (snapshot "
                "%.2f ms)\n",
                watchServing, watchAlone, watchServing - watchAlone);
    std::printf("longest event-loop stall, passes while scraped without pause: %.2f ms; passes "
                "alone: %.2f ms (target 16 ms)\n",
                stalls.TakeLongest(), quiet.TakeLongest());
    return 0;
}
