// vantorel-simulator: stands in for a set of running clients, for the demo, the end-to-end
// suite and the benchmarks. It makes N client directories and keeps rewriting each state.sah
// the way the client does: in place, about once a second, truncating the file and writing it
// again. Clients chosen with --boinc-slots are BOINC task slots instead: slots/K/ directories
// whose boinc_task_state.xml is rewritten the same way at each checkpoint, and removed for a
// while between one task and the next. Vantorel itself never runs it.
#include "StateFileText.h"
#include "TaskStateText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
struct SimClient
{
    QString dir;
    double hoursPerUnit; // CPU hours for a whole work unit
    double cpu;          // CPU seconds on the current unit
    bool stalled;
    double vanishAfter; // seconds of the run after which the directory's state.sah goes; <0 never
    bool vanished = false;
    bool slot = false;    // a BOINC task slot rather than a classic client
    int idleRewrites = 0; // rewrites left before a slot's next task starts
    int tasks = 0;        // tasks the slot has begun, each with a result name of its own
};

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int)
{
    g_stop = 1;
}

QList<int> ParseIndexes(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

void WriteInPlace(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Two writes, as a client flushing its buffer may do: a reader can catch the cut between.
    const qsizetype half = text.size() / 2;
    file.write(text.constData(), half);
    file.flush();
    file.write(text.constData() + half, text.size() - half);
}

// Between two tasks a slot is empty for this many rewrites, as the BOINC client cleans it up
// and starts the next task.
constexpr int SlotIdleRewrites = 2;

void MakeClassicDirectory(const QString& dir, int index)
{
    QDir().mkpath(dir);
    QFile info(dir + u"user_info.sah"_s);
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        info.write("type=user info\nid=" + QByteArray::number(1000 + index) +
                   "\nkey=simulated\nemail_addr=sim@example.org\nname=Simulated " +
                   QByteArray::number(index + 1) + "\n");
}

// One rewrite of a slot: its task file at the checkpoint, and the state file the slot's
// application keeps beside it, which is no classic client's.
void WriteSlot(SimClient& c, double fraction, bool newTask, const QByteArray& eol)
{
    if (newTask) {
        QFile::remove(c.dir + u"boinc_task_state.xml"_s);
        c.idleRewrites = SlotIdleRewrites;
        ++c.tasks;
    }
    if (c.idleRewrites > 0) {
        --c.idleRewrites;
        return;
    }
    const QByteArray result =
        "sim_" + QFileInfo(c.dir).dir().dirName().toUtf8() + "_task_" + QByteArray::number(c.tasks);
    WriteInPlace(c.dir + u"boinc_task_state.xml"_s, TaskStateText(c.cpu, fraction, eol, result));
    WriteInPlace(c.dir + u"state.sah"_s, "<state>" + eol + "<prog>" +
                                             QByteArray::number(fraction, 'f', 8) + "</prog>" +
                                             eol + "</state>" + eol);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Simulates running SETI@home clients for Vantorel's demo, tests and benchmarks."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"folder"_s, u"Where the client directories are made."_s);
    parser.addPositionalArgument(u"count"_s, u"How many clients."_s);
    parser.addOption(
        {u"speeds"_s,
         u"CPU hours per work unit, comma separated, repeated over the clients (default 6,11,17,23)."_s,
         u"hours"_s, u"6,11,17,23"_s});
    parser.addOption({u"accelerate"_s, u"Simulated seconds per real second (default 1)."_s,
                      u"factor"_s, u"1"_s});
    parser.addOption(
        {u"interval"_s, u"Milliseconds between rewrites (default 1000)."_s, u"ms"_s, u"1000"_s});
    parser.addOption({u"stall"_s,
                      u"Clients (1-based, comma separated) whose progress never moves."_s,
                      u"list"_s});
    parser.addOption({u"stall-for"_s,
                      u"Seconds after which the stalled clients move again (default never)."_s,
                      u"s"_s, u"-1"_s});
    parser.addOption({u"vanish"_s,
                      u"Clients whose state.sah disappears after --vanish-after seconds."_s,
                      u"list"_s});
    parser.addOption({u"vanish-after"_s, u"Seconds before vanishing clients go (default 20)."_s,
                      u"s"_s, u"20"_s});
    parser.addOption({u"crlf"_s, u"Write CR LF line ends, as Windows clients do."_s});
    parser.addOption({u"boinc-slots"_s,
                      u"Clients (1-based, comma separated) that are BOINC task slots, made as "
                      u"FOLDER/slots/0/, FOLDER/slots/1/, ..."_s,
                      u"list"_s});
    parser.addOption({u"once"_s, u"Write every file once and exit."_s});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vantorel-simulator FOLDER COUNT [options]\n");
        return 2;
    }
    const QString folder = QDir(args.at(0)).absolutePath();
    const int count = args.at(1).toInt();
    QList<double> speeds;
    for (const QString& s : parser.value(u"speeds"_s).split(u',', Qt::SkipEmptyParts))
        speeds << std::max(0.01, s.toDouble());
    if (speeds.isEmpty())
        speeds << 10;
    const double accelerate = std::max(0.0, parser.value(u"accelerate"_s).toDouble());
    const int interval = std::max(10, parser.value(u"interval"_s).toInt());
    const QList<int> stalled = ParseIndexes(parser.value(u"stall"_s));
    const double stallFor = parser.value(u"stall-for"_s).toDouble();
    const QList<int> vanishing = ParseIndexes(parser.value(u"vanish"_s));
    const double vanishAfter = parser.value(u"vanish-after"_s).toDouble();
    const QByteArray eol = parser.isSet(u"crlf"_s) ? "\r\n" : "\n";
    const QList<int> slotClients = ParseIndexes(parser.value(u"boinc-slots"_s));

    QList<SimClient> clients;
    int slotCount = 0;
    for (int i = 0; i < count; ++i) {
        SimClient c;
        c.slot = slotClients.contains(i + 1);
        c.dir = c.slot ? folder + u"/slots/"_s + QString::number(slotCount++) + u'/'
                       : folder + u"/client"_s + QString::number(i + 1) + u'/';
        c.hoursPerUnit = speeds.at(i % speeds.size());
        // Spread the starting points so that the clients do not move in step.
        c.cpu = c.hoursPerUnit * 3600 * std::fmod(0.13 + 0.37 * i, 0.9);
        c.stalled = stalled.contains(i + 1);
        c.vanishAfter = vanishing.contains(i + 1) ? vanishAfter : -1;
        if (c.slot)
            QDir().mkpath(c.dir);
        else
            MakeClassicDirectory(c.dir, i);
        clients << c;
    }

    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    while (!g_stop) {
        const double now = clock.elapsed() / 1000.0;
        const double step = (now - last) * accelerate;
        last = now;
        for (SimClient& c : clients) {
            if (c.vanished)
                continue;
            if (c.vanishAfter >= 0 && now >= c.vanishAfter) {
                QFile::remove(c.dir + u"state.sah"_s);
                c.vanished = true;
                continue;
            }
            if (c.stalled && stallFor >= 0 && now >= stallFor)
                c.stalled = false;
            bool newUnit = false;
            if (!c.stalled && c.idleRewrites == 0) {
                c.cpu += step;
                newUnit = c.cpu >= c.hoursPerUnit * 3600;
                if (newUnit)
                    c.cpu = std::fmod(c.cpu, c.hoursPerUnit * 3600); // a new work unit starts
            }
            const double fraction = c.cpu / (c.hoursPerUnit * 3600);
            if (c.slot)
                WriteSlot(c, fraction, newUnit, eol);
            else
                WriteInPlace(c.dir + u"state.sah"_s, StateFileText(c.cpu, fraction, eol));
        }
        if (parser.isSet(u"once"_s))
            break;
        QThread::msleep(static_cast<unsigned long>(interval));
    }
    return 0;
}
