// What the user is told about the clients: each change once while it lasts, and bursts as one.
#include "ClientAlerts.h"
#include "ClientSample.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Condition = ClientCondition;
// QTest keeps row data by meta-type, so the type of the "looks" column is declared here, at global
// scope as the macro requires.
Q_DECLARE_METATYPE(std::vector<std::vector<ClientAlerts::Seen>>)

namespace {
QStringList Texts(const std::vector<ClientAlert>& alerts)
{
    QStringList texts;
    for (const ClientAlert& alert : alerts)
        texts << AlertBatcher::Sentence(alert);
    return texts;
}

// The first two fields stay the same in every call, so successive looks are about one client.
ClientAlerts::Seen A(Condition condition, int workUnits = 0)
{
    return {u"/a/"_s, u"A"_s, condition, workUnits};
}
} // namespace

// Each slot builds its own objects, so none depends on what another left behind.
class TestAlerts : public QObject
{
    Q_OBJECT
private slots:
    void eachChangeToldOnce_data();
    void eachChangeToldOnce();
    void aBurstIsOneNotice();
    void theTraySummary();
    void conditionAsTheIconShowsIt();
};

void TestAlerts::eachChangeToldOnce_data()
{
    using Looks = std::vector<std::vector<ClientAlerts::Seen>>;
    QTest::addColumn<Looks>("looks");
    QTest::addColumn<QStringList>("told"); // every look's sentences, "|" after each look
    // The second stalled look adds only its bar: a condition that lasts is not told again.
    QTest::newRow("stall and recovery")
        << Looks{{A(Condition::Working)},
                 {A(Condition::Stalled)},
                 {A(Condition::Stalled)},
                 {A(Condition::Working)}}
        << QStringList{u"|"_s, u"A has stalled"_s, u"|"_s, u"|"_s, u"A is working again"_s, u"|"_s};
    // At first sight trouble is told, but a working client is not.
    QTest::newRow("first seen in trouble, or working")
        << Looks{{A(Condition::Failing), {u"/b/"_s, u"B"_s, Condition::Working, 0}}}
        << QStringList{u"A cannot be read"_s, u"|"_s};
    // NotRead in between neither counts as recovery nor makes the second Failing a new change.
    QTest::newRow("waiting for a reading keeps the condition")
        << Looks{{A(Condition::Failing)}, {A(Condition::NotRead)}, {A(Condition::Failing)}}
        << QStringList{u"A cannot be read"_s, u"|"_s, u"|"_s, u"|"_s};
    QTest::newRow("from one trouble to another")
        << Looks{{A(Condition::Failing)}, {A(Condition::NotAnswering)}}
        << QStringList{u"A cannot be read"_s, u"|"_s, u"A is not answering"_s, u"|"_s};
    // The condition stays Working; the count going from 3 to 4 is what is told, while the 3 of the
    // first look tells nothing.
    QTest::newRow("a work unit finished")
        << Looks{{A(Condition::Working, 3)}, {A(Condition::Working, 4)}}
        << QStringList{u"|"_s, u"A finished a work unit"_s, u"|"_s};
    // The empty look makes the client forgotten, so its stall is told afresh.
    QTest::newRow("removed and added again")
        << Looks{{A(Condition::Stalled)}, {}, {A(Condition::Stalled)}}
        << QStringList{u"A has stalled"_s, u"|"_s, u"|"_s, u"A has stalled"_s, u"|"_s};
}

void TestAlerts::eachChangeToldOnce()
{
    using Looks = std::vector<std::vector<ClientAlerts::Seen>>;
    QFETCH(Looks, looks);
    QFETCH(QStringList, told);
    // One object sees all looks of a row, since it must remember the earlier ones; a new one for
    // each row keeps rows apart.
    ClientAlerts alerts;
    QStringList texts;
    // The bar ties each sentence to its look; without it, one told a look too late would still
    // compare equal.
    for (const auto& look : looks)
        texts << Texts(alerts.Look(look)) << u"|"_s;
    QCOMPARE(texts, told);
}

void TestAlerts::aBurstIsOneNotice()
{
    AlertBatcher batcher;
    const TDateTime t0 = 46000;
    // TDateTime counts in days, so a second is a fraction of one.
    const TDateTime second = 1 / SecondsPerDay;
    batcher.Add({{AlertKind::Stalled, u"/a/"_s, u"A"_s}}, t0);
    batcher.Add({{AlertKind::NotAnswering, u"/b/"_s, u"B"_s}}, t0 + second);
    QVERIFY(!batcher.Due(t0 + 2.9 * second));
    // The wait runs from the first change: the second came a second later and does not prolong it.
    const std::optional<AlertNotice> burst = batcher.Due(t0 + 3 * second);
    QVERIFY(burst);
    QCOMPARE(burst->summary, u"2 changes among the SETI clients"_s);
    QCOMPARE(burst->body, u"A has stalled\nB is not answering"_s);
    // Due hands a burst over once; after that the batcher is empty until the next Add.
    QVERIFY(!batcher.Due(t0 + 10 * second));

    batcher.Add({{AlertKind::Recovered, u"/a/"_s, u"A"_s}}, t0 + 20 * second);
    const std::optional<AlertNotice> single = batcher.Due(t0 + 23 * second);
    QVERIFY(single);
    QCOMPARE(single->summary, u"A is working again"_s);
}

void TestAlerts::theTraySummary()
{
    const ClientsSummary well = ClientsSummary::Of({Condition::Working, Condition::NotRead});
    QVERIFY(well.AllWell());
    // The client not yet read counts in the total of 2 but in none of the three groups, and does
    // not spoil AllWell.
    QCOMPARE(well.Hint(0.875), u"2 clients: 1 working, 0 stalled, 0 failing; 0.88 WU/hour"_s);
    const ClientsSummary ill = ClientsSummary::Of(
        {Condition::Stalled, Condition::NotAnswering, Condition::Failing, Condition::Working});
    QVERIFY(!ill.AllWell());
    // NotAnswering and Failing are counted together as failing, hence 1 + 1 + 2 = 4.
    QCOMPARE(ill.Hint(2), u"4 clients: 1 working, 1 stalled, 2 failing; 2.00 WU/hour"_s);
    QCOMPARE(ClientsSummary::Of({Condition::Working}).Hint(1),
             u"1 client: 1 working, 0 stalled, 0 failing; 1.00 WU/hour"_s);
}

void TestAlerts::conditionAsTheIconShowsIt()
{
    // As a restart leaves it: figures of a client stalled long ago, nothing read since.
    ClientSample sample;
    sample.SampleState = 2;
    sample.StartTime = 46000;
    // Without a ReadAt the first flag has no effect, yet the second still gives NotAnswering.
    QCOMPARE(ConditionOf(sample, true, false), Condition::NotRead);
    QCOMPARE(ConditionOf(sample, true, true), Condition::NotAnswering);
    sample.ReadAt = 46000.5;
    sample.SampleState = 0;
    sample.ReadFailure = u"Permission denied"_s;
    sample.FailedReadings = 1;
    // A single failed reading is not enough for Failing; the second one is.
    QCOMPARE(ConditionOf(sample, false, false), Condition::NotRead);
    sample.FailedReadings = 2;
    QCOMPARE(ConditionOf(sample, false, false), Condition::Failing);
    sample.SampleState = 2;
    // With SampleState 2 the failure text and count still set above are ignored.
    QCOMPARE(ConditionOf(sample, false, false), Condition::Working);
    QCOMPARE(ConditionOf(sample, true, false), Condition::Stalled);
    // With both flags set, NotAnswering wins over Stalled.
    QCOMPARE(ConditionOf(sample, true, true), Condition::NotAnswering);
    sample.SampleState = 0;
    // Repeated failed readings outrank both flags once SampleState is 0.
    QCOMPARE(ConditionOf(sample, true, true), Condition::Failing);
}

// Runs the slots under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
