// Work-rate statistics, the stall test and the hours text.
#include "ClientTable.h"
#include "Statistics.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace Statistics;

namespace {
// Fills in just the figures the rate functions are tested with. The default state of 2 makes a
// sample count; passing 0 is how a test gets one left out.
void SetFigures(ClientSample& s, double cpu, double real, double progress, int state = 2)
{
    s.CpuSeconds = cpu;
    s.RealSeconds = real;
    s.Progress = progress;
    s.SampleState = static_cast<std::uint8_t>(state);
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies rows:
// the slot of the same name without the suffix runs once per row. A new table-driven test needs
// both names to match, and QFETCH must use the column's exact name and type.
class TestStatistics : public QObject
{
    Q_OBJECT
private slots:
    void twentyAndTenHourClients();
    void invalidClientsAreLeftOut();
    void noClients();
    void formatHours_data();
    void formatHours();
    void formatPercent();
    void stallBoundary_data();
    void stallBoundary();
    void expectedFinish_data();
    void expectedFinish();
};

void TestStatistics::twentyAndTenHourClients()
{
    ClientTable table;
    table.AddClientRow(u"A"_s, u"/a/"_s);
    table.AddClientRow(u"B"_s, u"/b/"_s);
    // Rows count from 1. Seconds per unit are time divided by progress: 36000 / 0.5 = 72000 s, or
    // 20 h. The rates add up, 1/20 + 1/10 = 0.15 units an hour, while the largest time is that of
    // the slowest client.
    SetFigures(*table.Sample(1), 10 * 3600, 0, 0.5); // 20 h a unit
    SetFigures(*table.Sample(2), 5 * 3600, 0, 0.5);  // 10 h a unit
    QCOMPARE(LargestSecondsPerWorkUnit(table, false), 20.0 * 3600);
    const double total = TotalWorkUnitsPerHour(table, false);
    QVERIFY(qAbs(total - 0.15) < 1e-12);
}

void TestStatistics::invalidClientsAreLeftOut()
{
    ClientTable table;
    for (const char* name : {"ok", "failed", "zero progress", "no real time"})
        table.AddClientRow(QString::fromLatin1(name), u"/"_s + QString::fromLatin1(name) + u'/');
    // On CPU time this is 3600 / 0.5 = 7200 s a unit, or 0.5 an hour; on real time 7200 / 0.5 =
    // 14400 s, or 0.25 an hour.
    SetFigures(*table.Sample(1), 3600, 7200, 0.5);
    SetFigures(*table.Sample(2), 3600, 7200, 0.5, 0);
    SetFigures(*table.Sample(3), 3600, 7200, 0);
    SetFigures(*table.Sample(4), 3600, 0, 0.5);
    QCOMPARE(TotalWorkUnitsPerHour(table, false), 1.0 / 2 + 1.0 / 2); // row 4 counts on CPU time
    QCOMPARE(TotalWorkUnitsPerHour(table, true), 0.25);               // but not on real time
    QCOMPARE(LargestSecondsPerWorkUnit(table, true), 14400.0);
}

void TestStatistics::noClients()
{
    ClientTable table;
    QCOMPARE(TotalWorkUnitsPerHour(table, false), 0.0);
    QCOMPARE(LargestSecondsPerWorkUnit(table, false), 0.0);
}

void TestStatistics::formatHours_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("hour and a half") << 5400.0 << u"1:30"_s;
    QTest::newRow("fifty minutes") << 3000.0 << u"0:50"_s;
    QTest::newRow("ten hours nine") << 36540.0 << u"10:09"_s;
    QTest::newRow("an hour and a minute") << 3660.0 << u"1:01"_s; // float arithmetic gives 1:00
    QTest::newRow("an hour and eight") << 4080.0 << u"1:08"_s;
    QTest::newRow("just under a minute") << 59.9 << u"0:00"_s;
    QTest::newRow("zero") << 0.0 << u"0:00"_s;
    // Hours run on past 24 and leftover seconds are dropped, not rounded up.
    QTest::newRow("long") << 100.0 * 3600 + 59 * 60 + 59 << u"100:59"_s;
    QTest::newRow("negative") << -3900.0 << u"-1:05"_s;
    // Without the bound the hours would be 277777777777, three digits longer.
    QTest::newRow("held at the bound") << 1e15 << u"277777777:46"_s;
    QTest::newRow("NaN") << std::nan("") << u"0:00"_s;
}

void TestStatistics::formatHours()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatHours(seconds), text);
}

void TestStatistics::formatPercent()
{
    QCOMPARE(FormatPercent(0.25), u"25%"_s);
    // The percentage is cut, not rounded, so 100% shows only for a finished unit.
    QCOMPARE(FormatPercent(0.995), u"99%"_s);
    QCOMPARE(FormatPercent(1.0), u"100%"_s);
    QCOMPARE(FormatPercent(0.0149), u"1%"_s);
    QCOMPARE(FormatPercent(std::nan("")), u"0%"_s);
}

void TestStatistics::stallBoundary_data()
{
    QTest::addColumn<int>("stallMinutes");
    QTest::addColumn<double>("secondsAgo");
    QTest::addColumn<bool>("stalled");
    // The limit itself is not yet a stall; the time must exceed it.
    QTest::newRow("exactly five") << 5 << 300.0 << false;
    QTest::newRow("five and a second") << 5 << 301.0 << true;
    QTest::newRow("zero, no time") << 0 << 0.0 << false;
    QTest::newRow("zero, a second") << 0 << 1.0 << true;
    QTest::newRow("thirty, ninety minutes") << 30 << 5400.0 << true;
}

void TestStatistics::stallBoundary()
{
    QFETCH(int, stallMinutes);
    QFETCH(double, secondsAgo);
    QFETCH(bool, stalled);
    // Day numbers of today's size, where a naive (now - t) x 1440 picks up rounding error.
    for (const double now : {46000.123456789, 46371.999999, 45000.5}) {
        // Near 46000 a double holds days in steps of about 0.6 microseconds, so t is slightly off.
        // The test must absorb that at exactly 300 s yet still catch 301 s.
        const double t = now - secondsAgo / SecondsPerDay;
        QCOMPARE(IsStalled(t, now, stallMinutes), stalled);
    }
}

void TestStatistics::expectedFinish_data()
{
    QTest::addColumn<double>("startProgress");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("hoursObserved"); // from first seen to the last change
    QTest::addColumn<double>("hoursToFinish"); // after the last change; -1 for none
    QTest::newRow("half done in 5 h") << 0.0 << 0.5 << 5.0 << 5.0;
    // Only progress since first seen sets the rate: 0.2 in 2 h is 0.1 an hour, so the remaining
    // 0.4 takes 4 h.
    QTest::newRow("first seen part done") << 0.4 << 0.6 << 2.0 << 4.0;
    QTest::newRow("done") << 0.2 << 1.0 << 8.0 << -1.0;
    QTest::newRow("no progress seen") << 0.3 << 0.3 << 2.0 << -1.0;
    // No observed time means no rate to divide by.
    QTest::newRow("progress seen at once") << 0.0 << 0.3 << 0.0 << -1.0;
    QTest::newRow("next unit below the first") << 0.5 << 0.1 << 1.0 << -1.0;
    // At this rate the rest would take about 1e9 hours.
    QTest::newRow("beyond ten years") << 0.0 << 1e-9 << 1.0 << -1.0;
}

void TestStatistics::expectedFinish()
{
    QFETCH(double, startProgress);
    QFETCH(double, progress);
    QFETCH(double, hoursObserved);
    QFETCH(double, hoursToFinish);
    ClientSample sample;
    sample.StartTime = 46000;
    sample.StartProgress = startProgress;
    sample.Progress = progress;
    // Times are in days, hence the division by 24.
    sample.LastChangeTime = sample.StartTime + hoursObserved / 24;
    const TDateTime finish = ExpectedFinish(sample);
    // A finish of 0 means no estimate.
    if (hoursToFinish < 0)
        QCOMPARE(finish, 0.0);
    else
        QVERIFY(qAbs((finish - sample.LastChangeTime) * 24 - hoursToFinish) < 1e-9);
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
