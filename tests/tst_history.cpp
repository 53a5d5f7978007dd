// The history file: passes written and read back after a restart, a kill in the middle of a
// write, a damaged file, pruning to hourly figures, a file of the first version, and the CSV.
#include "HistoryStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

inline bool operator==(const HistorySample& a, const HistorySample& b)
{
    return a.location == b.location && a.name == b.name && a.taken == b.taken &&
           qFuzzyCompare(1 + a.progress, 1 + b.progress) &&
           qFuzzyCompare(1 + a.cpuSeconds, 1 + b.cpuSeconds) && a.good == b.good;
}

inline bool operator==(const FinishedWorkUnit& a, const FinishedWorkUnit& b)
{
    return a.location == b.location && a.name == b.name && a.started == b.started &&
           a.finished == b.finished && qFuzzyCompare(a.cpuSeconds, b.cpuSeconds) &&
           qFuzzyCompare(a.wallSeconds, b.wallSeconds);
}

namespace {
constexpr qint64 Day = 86400;
constexpr qint64 Now = 1'800'000'000; // a whole hour
constexpr int ClientsPerPass = 200;

// Run as a child process: writes passes of ClientsPerPass samples until it is killed, one
// second of simulated time apart, and says on stdout how many it has committed.
int WriteForever(const QString& path)
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    if (!store)
        return 1;
    for (qint64 pass = 0;; ++pass) {
        std::vector<HistorySample> samples;
        for (int c = 0; c < ClientsPerPass; ++c)
            samples.push_back({u"/clients/c%1/"_s.arg(c), u"c%1"_s.arg(c), Now + pass,
                               0.001 * double(pass % 1000), double(pass), true});
        if (!store->WritePass(samples, {}))
            return 1;
        std::printf("%lld\n", static_cast<long long>(pass + 1));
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
    void oldSamplesBecomeHourlyFigures();
    void firstVersionIsBroughtUpToDate();
    void csvAsWrittenByHand();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestHistory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(u"history.sqlite"_s);
}

void TestHistory::passesSurviveAReopen()
{
    const std::vector<std::vector<HistorySample>> passes = {
        {{u"/seti/a/"_s, u"Alpha"_s, Now, 0.25, 100, true},
         {u"smb://box/share/b/"_s, u"B\"eta, \u00e9"_s, Now, 0, 0, false}},
        {{u"/seti/a/"_s, u"Alpha"_s, Now + 30, 0.5, 200.5, true}},
        {{u"/seti/a/"_s, u"Alpha"_s, Now + 60, 0.01, 3, true},
         {u"smb://box/share/b/"_s, u"B\"eta, \u00e9"_s, Now + 60, 0.75, 9, true}},
    };
    const FinishedWorkUnit done{u"/seti/a/"_s, u"Alpha"_s, Now - 3600, Now + 45, 3590.5, 3645};
    {
        std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
        QVERIFY(store);
        for (size_t i = 0; i < passes.size(); ++i)
            QVERIFY(store->WritePass(passes[i],
                                     i == 2 ? std::vector{done} : std::vector<FinishedWorkUnit>()));
    }
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    std::vector<HistorySample> expected;
    for (const auto& pass : passes)
        expected.insert(expected.end(), pass.begin(), pass.end());
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::pair(a.taken, a.location) < std::pair(b.taken, b.location);
    });
    QVERIFY(store->Samples(0, Now + Day) == expected);
    QVERIFY(store->Samples(Now + 30, Now + 60).size() == 1);
    QVERIFY(store->WorkUnits(0, Now + Day) == std::vector{done});
    QVERIFY(store->WorkUnits(0, Now + 45).empty());
}

// The writer is killed at once, in the middle of whatever it does: every pass is there whole or
// not at all, and none it had committed is lost.
void TestHistory::killDuringAWriteLosesAtMostThatPass()
{
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {u"--write-forever"_s, path});
    QVERIFY(writer.waitForStarted());
    qint64 committed = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (writer.canReadLine())
                committed = writer.readLine().trimmed().toLongLong();
            return committed >= 20;
        },
        30000));
    writer.kill();
    writer.waitForFinished();
    while (writer.canReadLine())
        committed = writer.readLine().trimmed().toLongLong();

    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    const std::vector<HistorySample> kept = store->Samples(0, Now + Day);
    QCOMPARE(kept.size() % ClientsPerPass, size_t(0));
    QVERIFY(qint64(kept.size() / ClientsPerPass) >= committed);
    QVERIFY(qint64(kept.size() / ClientsPerPass) <= committed + 1);
}

void TestHistory::damagedFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray("these are not the pages of a database\n");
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
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, &told);
    QVERIFY(store);
    QVERIFY2(told.startsWith(u"The history could not be read, so it was kept aside as "_s),
             qPrintable(told));
    const QStringList aside = QDir(dir->path()).entryList({u"history.sqlite.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir->filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QVERIFY(store->WritePass({{u"/a/"_s, u"A"_s, Now, 0.5, 1, true}}, {}));
    QCOMPARE(store->Samples(0, Now + 1).size(), size_t(1));
}

void TestHistory::oldSamplesBecomeHourlyFigures()
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    const qint64 old = Now - HistoryStore::KeepSamplesSeconds - 3 * 3600; // three hours too old
    for (qint64 t = old; t < Now; t += 600)
        QVERIFY(store->WritePass(
            {{u"/a/"_s, u"A"_s, t, double(t - old) / (4 * 3600), 1, (t / 600) % 2 == 0}}, {}));
    QVERIFY(store->Prune(Now + 1200)); // the hour just past the limit is not whole yet
    const std::vector<HourlyFigures> hours = store->Hourly(0, Now);
    QCOMPARE(hours.size(), size_t(3));
    for (size_t i = 0; i < hours.size(); ++i) {
        QCOMPARE(hours[i].hour, old + qint64(i) * 3600);
        QCOMPARE(hours[i].samples, 6);
        QCOMPARE(hours[i].goodSamples, 3);
        // The hour's last sample's figures.
        QVERIFY(qAbs(hours[i].lastProgress - double(3600 * i + 3000) / (4 * 3600)) < 1e-6);
    }
    QCOMPARE(store->Samples(0, Now).front().taken, old + 3 * 3600);
    // Pruning again changes nothing; a later prune adds the next hour whole.
    QVERIFY(store->Prune(Now + 1200));
    QCOMPARE(store->Hourly(0, Now).size(), size_t(3));
    QVERIFY(store->Prune(Now + 3600));
    QCOMPARE(store->Hourly(0, Now).size(), size_t(4));
    QCOMPARE(store->Hourly(0, Now).back().samples, 6);
}

void TestHistory::firstVersionIsBroughtUpToDate()
{
    QVERIFY(HistoryStore::CreateFirstVersion(path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"first"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"INSERT INTO clients(id, location, name) VALUES(1, '/a/', 'A')"_s));
        QVERIFY(query.exec(
            u"INSERT INTO samples(taken, client, progress_ppm, cpu_ms, good) VALUES(%1, 1, "
            u"250000, 5000, 1)"_s.arg(Now)));
        QVERIFY(query.exec(u"INSERT INTO work_units(client, name, started, finished, cpu_ms, "
                           u"wall_ms) VALUES(1, 'A', %1, %2, 7000, 8000)"_s.arg(Now - 8)
                               .arg(Now)));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"first"_s);
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    QVERIFY((store->Samples(0, Now + 1) ==
             std::vector<HistorySample>{{u"/a/"_s, u"A"_s, Now, 0.25, 5, true}}));
    QCOMPARE(store->WorkUnits(0, Now + 1).size(), size_t(1));
    QVERIFY(store->Prune(Now + 3 * Day));
    QCOMPARE(store->Hourly(0, Now + 1).size(), size_t(1));
}

void TestHistory::csvAsWrittenByHand()
{
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path);
    QVERIFY(store);
    QVERIFY(store->WritePass(
        {{u"/seti/x/"_s, u"Plain"_s, Now, 0.5, 12.25, true},
         {u"/seti/\"q\",/"_s, u"Line\nbreak, \"quoted\" \u00fc"_s, Now, 0, 0, false}},
        {{u"/seti/x/"_s, u"Plain"_s, Now - 90, Now - 30, 55.5, 60}}));
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(store->ExportCsv(out, Now - Day, Now + 1));
    const QByteArray expected =
        "kind,client,location,start,end,cpu_seconds,wall_seconds,progress,good\r\n"
        "work unit,Plain,/seti/x/,2027-01-15T07:58:30Z,2027-01-15T07:59:30Z,55.500,60.000,,\r\n"
        "sample,\"Line\nbreak, \"\"quoted\"\" \xc3\xbc\",\"/seti/\"\"q\"\",/\","
        "2027-01-15T08:00:00Z,,0.000,,0.000000,0\r\n"
        "sample,Plain,/seti/x/,2027-01-15T08:00:00Z,,12.250,,0.500000,1\r\n";
    QCOMPARE(out.data(), expected);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-forever") == 0)
        return WriteForever(QString::fromLocal8Bit(argv[2]));
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
