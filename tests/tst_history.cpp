// The history file: passes written and read back after a restart, a kill in the middle of a
// write, a damaged file, pruning to hourly figures, a file of the first version, and the CSV.
#include "HistoryStore.h"
#include "HistoryWriter.h"
#include "MainThreadDispatcher.h"
#include "SqliteHold.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

// Each test gets its own empty folder from init(), opens a HistoryStore on the file in it, writes
// passes and compares what the store reads back with figures worked out from the input. The
// equality operators here let whole vectors of samples and work units be compared at once. The
// kill test starts this same executable again as a child process, and main() sends that child to
// WriteForever() instead of to the tests. Simulated times are counted in seconds from Now, so no
// expected value depends on the real clock.
inline bool operator==(const HistorySample& a, const HistorySample& b)
{
    // Progress and times may be zero, where qFuzzyCompare accepts nothing but an exact match.
    // Adding 1 to both sides turns it into a tolerance of about 1e-12 near zero.
    return a.location == b.location && a.name == b.name && a.taken == b.taken &&
           qFuzzyCompare(1 + a.progress, 1 + b.progress) &&
           qFuzzyCompare(1 + a.cpuSeconds, 1 + b.cpuSeconds) &&
           qFuzzyCompare(1 + a.realSeconds, 1 + b.realSeconds) && a.good == b.good;
}

inline bool operator==(const FinishedWorkUnit& a, const FinishedWorkUnit& b)
{
    // No 1 is added here, so the durations compare relative to their own size, and a zero matches
    // only an exact zero.
    return a.location == b.location && a.name == b.name && a.started == b.started &&
           a.finished == b.finished && qFuzzyCompare(a.cpuSeconds, b.cpuSeconds) &&
           qFuzzyCompare(a.wallSeconds, b.wallSeconds);
}

namespace {
constexpr qint64 Day = 86400;
// 500,000 times 3600, or 2027-01-15T08:00:00Z. The hourly test needs the whole hour, and the CSV
// test spells out times counted from it.
constexpr qint64 Now = 1'800'000'000; // a whole hour
// The child writes this many samples per pass and the parent divides by it, so a remainder reveals
// a pass stored in part.
constexpr int ClientsPerPass = 200;

HistoryEntry Entry(const QString& location, const QString& name, double progress, double cpu,
                   bool good, double real = 0)
{
    // Fields not set here keep the defaults of ResumeFigures. A good sample gets state 2, the
    // value SampleOf() tests for, and a failed one gets 0.
    ResumeFigures f;
    f.Progress = progress;
    f.CpuSeconds = cpu;
    f.RealSeconds = real;
    f.SampleState = good ? 2 : 0;
    return {location, name, f};
}

// A BOINC task that ended in error, as its computer's books tell it.
FinishedWorkUnit TaskEnd()
{
    FinishedWorkUnit end(u"boinc://box:31416/"_s, u"Box"_s, Now - 180, Now - 60, 1.5, 120);
    end.task = u"t2"_s;
    end.project = u"Test, \"one\""_s;
    end.projectUrl = u"http://127.0.0.1:9/fake/"_s;
    end.outcome = WorkUnitOutcome::Error;
    end.exitStatus = 42;
    return end;
}

// A sample reads back in millionths of progress and milliseconds of time.
HistorySample SampleOf(const HistoryEntry& e, qint64 taken)
{
    const ResumeFigures& f = e.figures;
    // Rounds as the store does: a progress of 0.0123456789 is expected back as 0.012346, and 1e-9
    // real seconds as 0.
    return {e.location,
            e.name,
            taken,
            std::round(f.Progress * 1e6) / 1e6,
            std::round(f.CpuSeconds * 1e3) / 1e3,
            std::round(f.RealSeconds * 1e3) / 1e3,
            f.SampleState == 2};
}

// Run as a child process: writes passes of ClientsPerPass clients until it is killed, one
// second of simulated time apart, and says on stdout how many it has committed.
int WriteForever(const QString& path)
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    if (!store)
        return 1;
    // The loop has no end of its own: the child leaves it when a write fails, with exit code 1, or
    // when the parent kills it.
    for (qint64 pass = 0;; ++pass) {
        HistoryPass written{Now + pass, {}, {}};
        for (int c = 0; c < ClientsPerPass; ++c)
            written.clients.push_back(Entry(u"/clients/c%1/"_s.arg(c), u"c%1"_s.arg(c),
                                            0.001 * double(pass % 1000), double(pass), true));
        if (!store->WritePass(written))
            return 1;
        // Printed only after WritePass() has returned, so the number told can lag behind the file
        // by one pass but never run ahead of it.
        std::printf("%lld\n", static_cast<long long>(pass + 1));
        // Output to a pipe is held back in a buffer. Without the flush the parent would wait for
        // numbers that had not been sent, and the kill would lose them.
        std::fflush(stdout);
    }
}
} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void passesSurviveAReopen();
    void killDuringAWriteLosesAtMostThatPass();
    void damagedFileIsKeptAside_data();
    void damagedFileIsKeptAside();
    void linkToItselfIsKeptAside();
    void oldSamplesBecomeHourlyFigures();
    void firstVersionIsBroughtUpToDate();
    void csvAsWrittenByHand();
    void taskEndsAndToldConditionsSurviveAReopen();
    void aHeldFileHoldsThePassesAndNeverTheEnd();
    void oneWriterAtATime();
    void aFullDiskHoldsThePassesUntilThereIsRoom();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestHistory::init()
{
    // Qt Test calls init() before each test function and each data row. Replacing the pointer
    // deletes the previous folder with its files, so no history carries over.
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(u"history.sqlite"_s);
}

void TestHistory::passesSurviveAReopen()
{
    // Values such as 1e-9 and 0.0123456789 do not survive the rounding of samples. They show that
    // Latest() returns the figures unrounded while Samples() returns them rounded.
    ResumeFigures resumed;
    resumed.StartTime = 46000.25;
    resumed.LastChangeTime = 46000.5;
    resumed.WorkUnitsSeen = 7;
    resumed.CpuSeconds = 3.125;
    resumed.RealSeconds = 1e-9;
    resumed.Progress = 0.0123456789;
    resumed.StartProgress = 0.001;
    resumed.SampleState = 2;
    // Beta is in the first pass only, so its last figures must be found without help from later
    // passes.
    const HistoryEntry beta = Entry(u"smb://box/share/b/"_s, u"B\"eta, \u00e9"_s, 0, 0, false);
    const std::vector<HistoryPass> passes = {
        {Now, {Entry(u"/seti/a/"_s, u"Alpha"_s, 0.25, 100, true, 400), beta}, {}},
        {Now + 30, {Entry(u"/seti/a/"_s, u"Alpha"_s, 0.5, 200.5, true)}, {}},
        {Now + 60,
         {{u"/seti/a/"_s, u"Alpha"_s, resumed},
          Entry(u"/seti/c/"_s, u"Gamma"_s, 0.75, 9, true, 12.5)},
         {{u"/seti/a/"_s, u"Alpha"_s, Now - 3600, Now + 45, 3590.5, 3645}}},
    };
    {
        // The store is destroyed at the end of this block, so the one opened below has only the
        // file to read from.
        std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
        QVERIFY(store);
        for (const HistoryPass& pass : passes)
            QVERIFY(store->WritePass(pass));
    }
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    std::vector<HistorySample> expected;
    for (const HistoryPass& pass : passes)
        for (const HistoryEntry& entry : pass.clients)
            expected.push_back(SampleOf(entry, pass.taken));
    // Samples() is expected in order of time, then location, and the vectors are compared element
    // by element.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::pair(a.taken, a.location) < std::pair(b.taken, b.location);
    });
    QVERIFY(store->Samples(0, Now + Day) == expected);
    // The start of a range is included and its end is not: Alpha's sample at Now + 30 counts, the
    // two at Now + 60 do not.
    QCOMPARE(store->Samples(Now + 30, Now + 60).size(), size_t(1));
    QVERIFY(store->WorkUnits(0, Now + Day) == passes[2].finished);
    // Work units are picked by when they finished, again with the end left out. This one started
    // an hour before Now but finished at Now + 45, so the range misses it.
    QVERIFY(store->WorkUnits(0, Now + 45).empty());
    QCOMPARE(store->StartOfLastPasses(2), Now + 30);
    // Asking for more passes than are stored gives the time of the first one.
    QCOMPARE(store->StartOfLastPasses(10), Now);

    // Each client's last figures come back exactly, a client missing from the last pass too.
    std::vector<HistoryEntry> latest = store->Latest();
    std::sort(latest.begin(), latest.end(),
              [](const auto& a, const auto& b) { return a.location < b.location; });
    QCOMPARE(latest.size(), size_t(3));
    QVERIFY(latest[0].figures == resumed);
    QCOMPARE(latest[2].location, beta.location);
    QVERIFY(latest[2].figures == beta.figures);

    // Forgetting removed clients leaves nothing of them to read back, even when a new client
    // comes after the newest of them.
    QVERIFY(store->ForgetClientsExcept({beta.location}));
    QCOMPARE(store->Latest().size(), size_t(1));
    QVERIFY(store->WorkUnits(0, Now + Day).empty());
    QVERIFY(store->WritePass({Now + 90, {Entry(u"/seti/d/"_s, u"Delta"_s, 0.5, 1, true)}, {}}));
    const std::vector<HistorySample> left = store->Samples(0, Now + Day);
    // Beta's sample at Now and Delta's at Now + 90. Any sample left over from Alpha or Gamma would
    // raise the count.
    QCOMPARE(left.size(), size_t(2));
    QCOMPARE(left[0].location, beta.location);
    QCOMPARE(left[1].location, u"/seti/d/"_s);
}

// The writer is killed at once, in the middle of whatever it does: every pass is there whole or
// not at all, and none it had committed is lost.
void TestHistory::killDuringAWriteLosesAtMostThatPass()
{
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {u"--write-forever"_s, path});
    QVERIFY(writer.waitForStarted());
    qint64 committed = 0;
    // Waits up to 30 seconds for 20 committed passes, so that the kill hits a writer in full flow.
    // Each line holds a running total, so the last one read replaces the others.
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (writer.canReadLine())
                committed = writer.readLine().trimmed().toLongLong();
            return committed >= 20;
        },
        30000));
    writer.kill();
    writer.waitForFinished();
    // The child may have reported more passes between the last check and its end. Skipping these
    // lines would leave the total too low and break the upper bound below.
    while (writer.canReadLine())
        committed = writer.readLine().trimmed().toLongLong();

    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    const std::vector<HistorySample> kept = store->Samples(0, Now + Day);
    QCOMPARE(kept.size() % ClientsPerPass, size_t(0));
    QVERIFY(qint64(kept.size() / ClientsPerPass) >= committed);
    // One pass more is allowed because the kill can fall between the commit and the print: with 37
    // reported, the file may hold 37 or 38.
    QVERIFY(qint64(kept.size() / ClientsPerPass) <= committed + 1);
}

void TestHistory::damagedFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray("these are not the pages of a database\n");
    // The length of 16 takes in the literal's closing NUL, which is part of the mark a database
    // file begins with. With the 84 bytes added below, the content fills the 100 bytes of a
    // database header.
    QByteArray header("SQLite format 3", 16);
    QTest::newRow("a database's header, then nothing") << header + QByteArray(84, '\xff');
}

void TestHistory::damagedFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QString told;
    // Open() still returns a store, a new one at the same path, and reports the damage only
    // through told.
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, &told);
    QVERIFY(store);
    QVERIFY2(told.startsWith(u"The history could not be read, so it was kept aside as "_s),
             qPrintable(told));
    const QStringList aside = QDir(dir->path()).entryList({u"history.sqlite.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir->filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The file set aside must hold the old content byte for byte, so nothing may be written to it
    // before it is moved.
    QCOMPARE(kept.readAll(), content);
    QVERIFY(store->WritePass({Now, {Entry(u"/a/"_s, u"A"_s, 0.5, 1, true)}, {}}));
    QCOMPARE(store->Samples(0, Now + 1).size(), size_t(1));
}

// A link where the file should be, which leads nowhere: set aside like a damaged file.
void TestHistory::linkToItselfIsKeptAside()
{
    QVERIFY(QFile::link(path, path));
    QString told;
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, &told);
    QVERIFY2(store, qPrintable(told));
    QVERIFY(told.startsWith(u"The history could not be read, so it was kept aside as "_s));
    // QDir leaves out links that lead nowhere unless QDir::System is given, so without it the list
    // would be empty.
    const QStringList aside =
        QDir(dir->path()).entryList({u"history.sqlite.damaged-*"_s}, QDir::System | QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QFileInfo(dir->filePath(aside[0])).isSymLink());
}

void TestHistory::oldSamplesBecomeHourlyFigures()
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    const qint64 old = Now - HistoryStore::KeepSamplesSeconds - 3 * 3600; // three hours too old
    // One pass every 600 seconds makes six samples an hour for each client. Client A's are good on
    // every second pass, hence three good ones an hour.
    for (qint64 t = old; t < Now; t += 600)
        QVERIFY(store->WritePass(
            {t,
             {Entry(u"/a/"_s, u"A"_s, double(t - old) / (4 * 3600), 1, (t / 600) % 2 == 0),
              Entry(u"/b/"_s, u"B"_s, 0.5, 2, true)},
             {}}));
    // The limit falls 1200 seconds into the fourth hour. Only the three hours before it are
    // folded, which for two clients makes six rows.
    QVERIFY(store->Prune(Now + 1200)); // the hour just past the limit is not whole yet
    std::vector<HourlyFigures> hours = store->Hourly(0, Now);
    QCOMPARE(hours.size(), size_t(6));
    hours.erase(std::remove_if(hours.begin(), hours.end(),
                               [](const auto& h) { return h.location != u"/a/"_s; }),
                hours.end());
    QCOMPARE(hours.size(), size_t(3));
    for (size_t i = 0; i < hours.size(); ++i) {
        QCOMPARE(hours[i].hour, old + qint64(i) * 3600);
        QCOMPARE(hours[i].samples, 6);
        QCOMPARE(hours[i].goodSamples, 3);
        // The hour's last sample's figures.
        QVERIFY(qAbs(hours[i].lastProgress - double(3600 * i + 3000) / (4 * 3600)) < 1e-6);
    }
    // The fourth hour still has its first sample, though that one is past the limit, since an hour
    // is folded whole or not at all.
    QCOMPARE(store->Samples(0, Now).front().taken, old + 3 * 3600);
    // Pruning again changes nothing; a later prune adds the next hour whole.
    QVERIFY(store->Prune(Now + 1200));
    QCOMPARE(store->Hourly(0, Now).size(), size_t(6));
    QVERIFY(store->Prune(Now + 3600));
    QCOMPARE(store->Hourly(0, Now).size(), size_t(8));
    // All six samples are counted, including the two that were already past the limit at the
    // earlier prune.
    QCOMPARE(store->Hourly(0, Now).back().samples, 6);
}

void TestHistory::firstVersionIsBroughtUpToDate()
{
    QVERIFY(HistoryStore::CreateFirstVersion(path));
    {
        // A connection of its own, under its own name, writes the rows by hand. The block makes db
        // and query go away before removeDatabase(), which must not be called while either still
        // uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"first"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The id is set by hand because the pass and the work unit below both refer to the client
        // as 1.
        QVERIFY(query.exec(u"INSERT INTO clients(id, location, name) VALUES(1, '/a/', 'A')"_s));
        // Client 1, good, 50 ppm, 60 ms of CPU, no real time: zigzag varints.
        QVERIFY(
            query.exec(u"INSERT INTO passes(taken, figures) VALUES(%1, x'0202647800')"_s.arg(Now)));
        QVERIFY(query.exec(u"INSERT INTO work_units(client, name, started, finished, cpu_ms, "
                           u"wall_ms) VALUES(1, 'A', %1, %2, 7000, 8000)"_s.arg(Now - 8)
                               .arg(Now)));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"first"_s);
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    // Zigzag coding stores a number that is not negative as its double: 50 ppm is the byte 0x64
    // and reads back as 50e-6, 60 ms is 0x78 and reads back as 0.06 seconds.
    QVERIFY((store->Samples(0, Now + 1) ==
             std::vector<HistorySample>{{u"/a/"_s, u"A"_s, Now, 50e-6, 0.06, 0, true}}));
    QCOMPARE(store->WorkUnits(0, Now + 1).size(), size_t(1));
    // Pruning three days on shows that the upgraded file can also hold hourly figures, which the
    // one sample then becomes.
    QVERIFY(store->Prune(Now + 3 * Day));
    QCOMPARE(store->Hourly(0, Now + 1).size(), size_t(1));
}

void TestHistory::csvAsWrittenByHand()
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    QVERIFY(store->WritePass(
        {Now,
         {Entry(u"/seti/x/"_s, u"Plain"_s, 0.5, 12.25, true, 24.5),
          Entry(u"/seti/\"q\",/"_s, u"Line\nbreak, \"quoted\" \u00fc"_s, 0, 0, false)},
         {{u"/seti/x/"_s, u"Plain"_s, Now - 90, Now - 30, 55.5, 60}, TaskEnd()}}));
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(store->ExportCsv(out, Now - Day, Now + 1));
    const QByteArray expected =
        "kind,client,location,start,end,cpu_seconds,wall_seconds,progress,good,task,project,"
        "outcome,exit_status\r\n"
        "work unit,Box,boinc://box:31416/,2027-01-15T07:57:00Z,2027-01-15T07:59:00Z,1.500,"
        "120.000,,,t2,\"Test, \"\"one\"\"\",error,42\r\n"
        "work unit,Plain,/seti/x/,2027-01-15T07:58:30Z,2027-01-15T07:59:30Z,55.500,60.000,,,,,"
        "finished,\r\n"
        "sample,\"Line\nbreak, \"\"quoted\"\" \xc3\xbc\",\"/seti/\"\"q\"\",/\","
        "2027-01-15T08:00:00Z,,0.000,0.000,0.000000,0,,,,\r\n"
        "sample,Plain,/seti/x/,2027-01-15T08:00:00Z,,12.250,24.500,0.500000,1,,,,\r\n";
    QCOMPARE(out.data(), expected);
}

// What a restart needs of a BOINC computer: the tasks whose end was counted, how many failed,
// and the conditions already told.
void TestHistory::taskEndsAndToldConditionsSurviveAReopen()
{
    {
        std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
        QVERIFY(store);
        HistoryPass pass{Now, {}, {TaskEnd(), {u"/seti/x/"_s, u"Plain"_s, Now - 90, Now, 5, 6}}};
        pass.told = QHash<QString, int>{{u"boinc://box:31416/"_s, 7}, {u"/seti/x/"_s, 2}};
        QVERIFY(store->WritePass(pass));
        // A pass that does not say leaves them as they were.
        QVERIFY(store->WritePass({Now + 30, {}, {}}));
    }
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    const std::vector<FinishedWorkUnit> ends = store->TaskEnds(0, Now + Day);
    QCOMPARE(ends.size(), size_t(1));
    const FinishedWorkUnit& end = ends.front();
    QVERIFY(end == TaskEnd());
    QCOMPARE(end.task, u"t2"_s);
    QCOMPARE(end.project, TaskEnd().project);
    QCOMPARE(end.projectUrl, TaskEnd().projectUrl);
    QCOMPARE(end.outcome, WorkUnitOutcome::Error);
    QCOMPARE(end.exitStatus, 42);
    QCOMPARE(store->WorkUnits(0, Now + Day).size(), size_t(2));
    QCOMPARE(store->FailedTaskCounts(), (QHash<QString, int>{{u"boinc://box:31416/"_s, 1}}));
    QCOMPARE(store->Told(),
             (QHash<QString, int>{{u"boinc://box:31416/"_s, 7}, {u"/seti/x/"_s, 2}}));
}
namespace {
} // namespace

// A file another program holds: the passes wait, in order and bounded, are written once it lets
// go, and the failing and the recovery are told; ending the writer never waits for the file.
void TestHistory::aHeldFileHoldsThePassesAndNeverTheEnd()
{
    MainThreadDispatcher dispatcher;
    QStringList said;
    const auto make = [&] {
        return std::make_unique<HistoryWriter>(
            dispatcher.Link(), path, [] { return Now; }, nullptr,
            [&](const QString& trouble) { said << trouble; });
    };
    const auto pass = [](qint64 at) {
        return HistoryPass{at, {Entry(u"/seti/a/"_s, u"Alpha"_s, 0.25, 100, true)}, {}};
    };
    const auto samples = [&] {
        QString failure;
        const auto store = HistoryStore::OpenToRead(path, &failure);
        return store ? int(store->Samples(0, std::numeric_limits<qint64>::max()).size()) : -1;
    };
    auto writer = make();
    bool ready = false;
    writer->Write(pass(Now));
    writer->Run([&](HistoryStore*) { dispatcher.Link().Post([&] { ready = true; }); });
    QTRY_VERIFY(ready);
    auto holder = HoldExclusively(path);
    if (!holder)
        QSKIP("python3 could not hold the file");
    for (int i = 1; i <= 5; ++i)
        writer->Write(pass(Now + 30 * i));
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 1, 10000);
    QVERIFY(said[0].startsWith(u"The history cannot be written now"_s));
    holder->kill();
    holder->waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(said, (QStringList{said.value(0), QString()}), 10000);
    writer.reset();
    QCOMPARE(samples(), 6);

    // Held past the bound, the oldest passes are given up; the end does not wait for the file,
    // which is still held when the writer is gone.
    writer = make();
    holder = HoldExclusively(path);
    QVERIFY(holder);
    for (int i = 0; i < HistoryWriter::MaxHeldPasses + 5; ++i)
        writer->Write(pass(Now + 1000 + i));
    QVERIFY(writer->GivenUp() >= 4);
    writer.reset();
    QCOMPARE(holder->state(), QProcess::Running);
    holder->kill();
    holder->waitForFinished();
    QCOMPARE(samples(), 6); // nothing was written over the hold, nothing lost before it

    // The work units that passes given up saw end are written with a later pass, and the
    // giving up is told.
    writer = make();
    ready = false;
    writer->Run([&](HistoryStore*) { dispatcher.Link().Post([&] { ready = true; }); });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 10000);
    said.clear();
    holder = HoldExclusively(path);
    QVERIFY(holder);
    for (int i = 0; i < HistoryWriter::MaxHeldPasses + 5; ++i) {
        HistoryPass held = pass(Now + 5000 + i);
        if (i < 5)
            held.finished.emplace_back(u"/seti/a/"_s, u"Alpha"_s, Now, Now + 5000 + i, 100, 100);
        writer->Write(std::move(held));
    }
    QVERIFY(writer->GivenUp() >= 5);
    QTRY_VERIFY_WITH_TIMEOUT(said.size() >= 2, 10000);
    QVERIFY2(said.contains(u"The history cannot be written now, and has waited too long: the "
                           u"oldest samples are being given up. The work units finished are "
                           u"kept, and written as soon as it can be."_s),
             qPrintable(said.join(u'|')));
    holder->kill();
    holder->waitForFinished();
    QTRY_VERIFY2_WITH_TIMEOUT(said.last().isEmpty(), qPrintable(said.join(u"|"_s)), 20000);
    writer.reset();
    QString failure;
    const auto store = HistoryStore::OpenToRead(path, &failure);
    QVERIFY(store);
    QCOMPARE(store->WorkUnits(Now + 5000, Now + 6000).size(), size_t(5));
}
// Two copies with their own settings on one data folder: the second keeps no history and says
// so, and the first's counts are never written over.
void TestHistory::oneWriterAtATime()
{
    MainThreadDispatcher dispatcher;
    QStringList told;
    const auto make = [&] {
        return std::make_unique<HistoryWriter>(
            dispatcher.Link(), path, [] { return Now; },
            [&](const QString& text) { told << text; });
    };
    const auto pass = [](qint64 at, int workUnits) {
        HistoryEntry entry = Entry(u"/seti/a/"_s, u"Alpha"_s, 0.25, 100, true);
        entry.figures.WorkUnitsSeen = workUnits;
        return HistoryPass{at, {entry}, {}};
    };
    auto first = make();
    first->Write(pass(Now, 93));
    // The first has the file before the second starts.
    bool opened = false;
    first->Run([&](HistoryStore*) { dispatcher.Link().Post([&] { opened = true; }); });
    QTRY_VERIFY(opened);
    auto second = make();
    QTRY_COMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(u"Another copy of Vantorel (process "_s), qPrintable(told[0]));
    second->Write(pass(Now + 30, 40));
    second.reset();
    first.reset();
    QString failure;
    auto store = HistoryStore::OpenToRead(path, &failure);
    QVERIFY(store);
    QCOMPARE(store->Latest().size(), size_t(1));
    QCOMPARE(store->Latest()[0].figures.WorkUnitsSeen, 93);
    store.reset();
    // Once the first has gone, the next copy keeps the history again.
    auto third = make();
    third->Write(pass(Now + 60, 94));
    third.reset();
    QCOMPARE(told.size(), 1);
    store = HistoryStore::OpenToRead(path, &failure);
    QCOMPARE(store->Latest()[0].figures.WorkUnitsSeen, 94);
}
// A small file system of the test's own that fills up: the trouble is told, the passes wait,
// and they are written once there is room again.
void TestHistory::aFullDiskHoldsThePassesUntilThereIsRoom()
{
    const QString disk = dir->filePath(u"small"_s);
    QVERIFY(QDir().mkpath(disk));
    QProcess mount;
    mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=2m"_s, u"vantorel-test"_s, disk});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("a small file system cannot be mounted here (needs root)");
    const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {disk}); });
    path = disk + u"/history.sqlite"_s;
    MainThreadDispatcher dispatcher;
    QStringList said;
    auto writer = std::make_unique<HistoryWriter>(
        dispatcher.Link(), path, [] { return Now; }, nullptr,
        [&](const QString& trouble) { said << trouble; });
    std::vector<HistoryEntry> clients;
    for (int i = 0; i < 200; ++i)
        clients.push_back(Entry(u"/seti/c%1/"_s.arg(i), u"C%1"_s.arg(i), 0.25, 100, true));
    writer->Write({Now, clients, {}});
    bool ready = false;
    writer->Run([&](HistoryStore*) { dispatcher.Link().Post([&] { ready = true; }); });
    QTRY_VERIFY(ready);
    // Filled to the last block.
    QFile filler(disk + u"/filler"_s);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    for (int i = 1; i <= 40; ++i) {
        for (HistoryEntry& entry : clients)
            entry.figures.Progress = 0.25 + i * 0.01;
        writer->Write({Now + 30 * i, clients, {}});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 10000);
    QVERIFY(said[0].startsWith(u"The history cannot be written now"_s));
    QVERIFY(filler.remove());
    QTRY_VERIFY_WITH_TIMEOUT(said.size() >= 2 && said.last().isEmpty(), 10000);
    writer.reset();
    QString failure;
    const auto store = HistoryStore::OpenToRead(path, &failure);
    QVERIFY2(store, qPrintable(failure));
    QCOMPARE(store->Latest().size(), clients.size());
    QCOMPARE(store->Latest()[0].figures.Progress, 0.65);
}

int main(int argc, char** argv)
{
    // Made before the arguments are looked at, because the child needs it too: Qt loads its SQL
    // drivers as plugins, which takes an application object.
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-forever") == 0)
        return WriteForever(QString::fromLocal8Bit(argv[2]));
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
