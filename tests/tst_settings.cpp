// The settings store: layout, defaults, round trips and damaged input.
#include "ClientTable.h"
#include "SettingsStore.h"
#include "TRegistry.h"
#include "TestSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_settings = std::make_unique<TestSettings>(); }
    void cleanup() { m_settings.reset(); }

    void emptyStoreGivesNothing();
    void saveWritesOptionsAndReplacesClients();
    void clientsRoundTrip();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void keyNamesIgnoreCase();
    void loadSkipsClientsWithoutPath();
    void wrongTypesAreIgnored();
    void unreadableFileIsSetAside();
    void searchOptionsRoundTrip();

private:
    void WriteFile(const QByteArray& text) { QVERIFY(m_settings->Write(text)); }
    std::unique_ptr<TestSettings> m_settings;
};

void TestSettingsStore::emptyStoreGivesNothing()
{
    const StoredOptions options = SettingsStore::LoadOptions();
    QVERIFY(!options.SampleInterval && !options.SampleIntervalWarn && !options.SortOptions &&
            !options.TimeOptions && !options.StallTime);
    QVERIFY(SettingsStore::LoadClients().empty());
    QCOMPARE(SettingsStore::ReadClientColor(u"x"_s), clNone);
    QVERIFY(SettingsStore::SetAsideUnreadableFile().isEmpty());
    QVERIFY(!QFileInfo::exists(m_settings->FileName())); // reading writes nothing
}

void TestSettingsStore::saveWritesOptionsAndReplacesClients()
{
    ClientTable table;
    table.AddClientRow(u"Old"_s, u"/old/"_s);
    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table);
    QCOMPARE(table.ClientCount(), 0); // rows are deleted as they are written

    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table); // now with no clients
    const StoredOptions options = SettingsStore::LoadOptions();
    QCOMPARE(*options.SampleInterval, 30000);
    QCOMPARE(*options.SampleIntervalWarn, false);
    QCOMPARE(*options.SortOptions, 0);
    QCOMPARE(*options.TimeOptions, 0);
    QCOMPARE(*options.StallTime, 5);
    TRegistry registry;
    QVERIFY(!registry.KeyExists(TRegistry::KeyPath({u"Clients"_s})));
}

void TestSettingsStore::clientsRoundTrip()
{
    ClientTable table;
    table.AddClientRow(u"Zeta"_s, u"/z/"_s);
    table.AddClientRow(u"Alpha"_s, u"smb://pc7/seti/"_s);
    table.Sample(1)->GraphColor = 0x00FF8000;
    OptionsToSave saved;
    saved.SampleInterval = 45000;
    saved.SampleIntervalWarn = true;
    saved.SortOptions = 2;
    saved.TimeOptions = 1;
    saved.StallTime = 12;
    SettingsStore::SaveOptionsAndClients(saved, table);
    {
        TRegistry r;
        qWarning("open %d", r.OpenKey(TRegistry::KeyPath({u"Clients"_s}), false));
        qWarning("names %s", qPrintable(r.GetKeyNames().join(u',')));
        qWarning("open2 %d", r.OpenKey(TRegistry::KeyPath({u"Clients"_s, u"Zeta"_s}), false));
        qWarning("exists %d", r.ValueExists(u"Path"_s));
        try {
            qWarning("path %s", qPrintable(r.ReadString(u"Path"_s)));
        } catch (std::exception& e) {
            qWarning("E %s", e.what());
        }
    }

    const StoredOptions options = SettingsStore::LoadOptions();
    QCOMPARE(*options.SampleInterval, 45000);
    QCOMPARE(*options.SampleIntervalWarn, true);
    QCOMPARE(*options.SortOptions, 2);
    QCOMPARE(*options.TimeOptions, 1);
    QCOMPARE(*options.StallTime, 12);
    const auto clients = SettingsStore::LoadClients();
    QCOMPARE(clients.size(), size_t(2));
    // The store lists its keys in its own order, not in the order saved.
    QCOMPARE(clients[0].name, u"Alpha"_s);
    QCOMPARE(clients[0].path, u"smb://pc7/seti/"_s);
    QCOMPARE(clients[1].name, u"Zeta"_s);
    QCOMPARE(SettingsStore::ReadClientColor(u"Zeta"_s), 0x00FF8000);
    QCOMPARE(SettingsStore::ReadClientColor(u"Alpha"_s), clNone); // saved as 0x1FFFFFFF
}

void TestSettingsStore::namesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << u"a/b"_s;
    QTest::newRow("backslash") << u"a\\b"_s;
    QTest::newRow("percent codes") << u"100%2F%5C%"_s;
    QTest::newRow("spaces and unicode") << u"Büro PC ☂"_s;
    QTest::newRow("ini specials") << u"[x]=;#,\"y\""_s;
    QTest::newRow("General") << u"General"_s;
}

void TestSettingsStore::namesRoundTrip()
{
    QFETCH(QString, name);
    ClientTable table;
    table.AddClientRow(name, u"/c/"_s);
    table.Sample(1)->GraphColor = 0x123456;
    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table);
    const auto clients = SettingsStore::LoadClients();
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(clients[0].name, name);
    QCOMPARE(clients[0].path, u"/c/"_s);
    QCOMPARE(SettingsStore::ReadClientColor(name), 0x123456);
}

void TestSettingsStore::keyNamesIgnoreCase()
{
    ClientTable table;
    table.AddClientRow(u"MixedCase"_s, u"/m/"_s);
    table.Sample(1)->GraphColor = 7;
    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table);
    QCOMPARE(SettingsStore::ReadClientColor(u"mixedcase"_s), 7);
    TRegistry registry;
    QVERIFY(registry.OpenKey(u"\\SOFTWARE\\quillmarsh\\VANTOREL\\clients"_s, false));
}

void TestSettingsStore::loadSkipsClientsWithoutPath()
{
    WriteFile("[Clients]\nNoPath\\Color=5\nGood\\Path=/g/\nname\\Path=/n/\n");
    const auto clients = SettingsStore::LoadClients();
    QCOMPARE(clients.size(), size_t(2));
    QCOMPARE(clients[0].name, u"Good"_s);
    QCOMPARE(clients[1].name, u"name"_s);
    // "Name" is always taken by the header row: that client comes in as "name 1".
    ClientTable table;
    for (const auto& client : clients)
        table.AddClientRow(client.name, client.path);
    QCOMPARE(table.Cell(1, 2), u"name 1"_s);
}

void TestSettingsStore::wrongTypesAreIgnored()
{
    WriteFile("[General]\nSampleInterval=fast\nStallTime=7\nSampleIntervalWarn=maybe\n"
              "[Clients]\nA\\Path=/a/\nA\\Color=red\n");
    const StoredOptions options = SettingsStore::LoadOptions();
    QVERIFY(!options.SampleInterval);
    QVERIFY(!options.SampleIntervalWarn);
    QCOMPARE(*options.StallTime, 7);
    QCOMPARE(SettingsStore::ReadClientColor(u"A"_s), clNone);
}

void TestSettingsStore::unreadableFileIsSetAside()
{
    // A damaged file: a section header that never closes.
    WriteFile("[General\nStallTime=7\n");
    const QString message = SettingsStore::SetAsideUnreadableFile();
    QVERIFY2(message.contains(u"was kept as "_s), qPrintable(message));
    QVERIFY(!QFileInfo::exists(m_settings->FileName()));
    const QString keptAs = message.section(u"kept as "_s, 1).section(u" and Vantorel"_s, 0, 0);
    QFile kept(keptAs);
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(keptAs));
    QCOMPARE(kept.readAll(), QByteArray("[General\nStallTime=7\n")); // untouched
    QVERIFY(SettingsStore::SetAsideUnreadableFile().isEmpty());      // told once

    // A file the user may not read.
    WriteFile("[General]\nStallTime=7\n");
    QFile::setPermissions(m_settings->FileName(), QFileDevice::WriteOwner);
    if (QFile(m_settings->FileName()).open(QIODevice::ReadOnly))
        return; // root reads it anyway
    QVERIFY(SettingsStore::SetAsideUnreadableFile().contains(u"was kept as "_s));
    QVERIFY(!QFileInfo::exists(m_settings->FileName()));
}

void TestSettingsStore::searchOptionsRoundTrip()
{
    QVERIFY(!SettingsStore::LoadSearchOptions().ThreadCount);
    SettingsStore::SaveSearchOptions(9, u"user_info.sah"_s, true);
    const SearchOptions options = SettingsStore::LoadSearchOptions();
    QCOMPARE(*options.ThreadCount, 9);
    QCOMPARE(*options.SearchFileName, u"user_info.sah"_s);
    QCOMPARE(*options.StopSearchOnFind, true);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings.moc"
