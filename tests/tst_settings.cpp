// The settings store: layout, defaults, round trips and damaged input.
#include "ClientTable.h"
#include "SettingsStore.h"
#include "TRegistry.h"
#include "TestSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the settings store through real files and checks what comes back. Every test gets its own
// TestSettings object, made before it and destroyed after it, so no test builds on what another
// saved. Tests either save from a ClientTable and load again, or write raw file text and see how
// loading copes with it. Saving empties the table, so expected values are compared with the store
// afterwards, not with the table. Functions ending in _data supply rows, and the test of the same
// name runs once for each row.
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
    void notOurSettingsAreSetAside_data();
    void notOurSettingsAreSetAside();
    void namesDifferingInCaseKeepTheirOwnValues();
    void pathThatIsNotUtf8IsLeftOut();
    void searchOptionsRoundTrip();
    void searchServers_data();
    void searchServers();

private:
    // A failed QVERIFY normally returns only from the function it stands in, here this helper. The
    // calling test would carry on after a failed write, though the failure is still recorded.
    void WriteFile(const QByteArray& text) { QVERIFY(m_settings->Write(text)); }
    std::unique_ptr<TestSettings> m_settings;
};

void TestSettingsStore::emptyStoreGivesNothing()
{
    const StoredOptions options = SettingsStore::LoadOptions();
    QVERIFY(!options.SampleInterval && !options.SampleIntervalWarn && !options.SortOptions &&
            !options.TimeOptions && !options.StallTime);
    QVERIFY(SettingsStore::LoadClients().empty());
    // A name that was never stored gives clNone, the same answer as for a colour that cannot be
    // read.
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

    // The first save stored "Old" and emptied the table, so this save has no rows to write. It
    // must still remove the earlier client, or a deleted client would come back at the next load.
    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table); // now with no clients
    const StoredOptions options = SettingsStore::LoadOptions();
    QCOMPARE(*options.SampleInterval, 30000);
    QCOMPARE(*options.SampleIntervalWarn, false);
    QCOMPARE(*options.SortOptions, 0);
    QCOMPARE(*options.TimeOptions, 0);
    QCOMPARE(*options.StallTime, 5);
    TRegistry registry;
    // The whole Clients key has to be gone, not just the entry for "Old".
    QVERIFY(!registry.KeyExists(TRegistry::KeyPath({u"Clients"_s})));
}

void TestSettingsStore::clientsRoundTrip()
{
    ClientTable table;
    table.AddClientRow(u"Zeta"_s, u"/z/"_s);
    table.AddClientRow(u"Alpha"_s, u"smb://pc7/seti/"_s);
    // Row 0 is the header, so Sample(1) belongs to the first client added, "Zeta". "Alpha" keeps
    // its default colour, which lets one save cover both a chosen and an unset colour.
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
    // Client names become key names, so these rows use characters that separate keys or have a
    // meaning in an ini file. The "percent codes" name already looks escaped: if it were decoded
    // once too often, 100%2F%5C% would come back with a slash and a backslash in it.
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
    // The colour is looked up by name, so this shows that the lookup escapes the name in the same
    // way as the save did.
    QCOMPARE(SettingsStore::ReadClientColor(name), 0x123456);
}

void TestSettingsStore::keyNamesIgnoreCase()
{
    ClientTable table;
    table.AddClientRow(u"MixedCase"_s, u"/m/"_s);
    table.Sample(1)->GraphColor = 7;
    SettingsStore::SaveOptionsAndClients(OptionsToSave(), table);
    // Saved as "MixedCase" and read as "mixedcase": both spellings must reach the same entry.
    QCOMPARE(SettingsStore::ReadClientColor(u"mixedcase"_s), 7);
    TRegistry registry;
    QVERIFY(registry.OpenKey(u"\\SOFTWARE\\quillmarsh\\VANTOREL\\clients"_s, false));
}

void TestSettingsStore::loadSkipsClientsWithoutPath()
{
    // Each doubled backslash is one in the file, where it divides the client's name from the
    // value's name. NoPath has a colour but no path and is dropped, leaving two of the three
    // clients.
    WriteFile("[Clients]\nNoPath\\Color=5\nGood\\Path=/g/\nname\\Path=/n/\n");
    const auto clients = SettingsStore::LoadClients();
    QCOMPARE(clients.size(), size_t(2));
    QCOMPARE(clients[0].name, u"Good"_s);
    QCOMPARE(clients[1].name, u"name"_s);
    // "Name" is always taken by the header row: that client comes in as "name 1".
    ClientTable table;
    for (const auto& client : clients)
        table.AddClientRow(client.name, client.path);
    // Row 2 is the second client, below the header and "Good". The clash is found ignoring case,
    // since "name" differs from the header's "Name" only in its first letter.
    QCOMPARE(table.Cell(1, 2), u"name 1"_s);
}

void TestSettingsStore::wrongTypesAreIgnored()
{
    WriteFile("[General]\nSampleInterval=fast\nStallTime=7\nSampleIntervalWarn=maybe\n"
              "[Clients]\nA\\Path=/a/\nA\\Color=red\n");
    const StoredOptions options = SettingsStore::LoadOptions();
    QVERIFY(!options.SampleInterval);
    QVERIFY(!options.SampleIntervalWarn);
    // One bad value does not spoil its neighbours: StallTime stands between two unusable entries
    // and is still read.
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
    // Cuts the path out of the message: first everything after "kept as ", then only what comes
    // before " and Vantorel". Rewording either phrase in the message breaks this step, even if the
    // file was kept correctly.
    const QString keptAs = message.section(u"kept as "_s, 1).section(u" and Vantorel"_s, 0, 0);
    QFile kept(keptAs);
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(keptAs));
    QCOMPARE(kept.readAll(), QByteArray("[General\nStallTime=7\n")); // untouched
    QVERIFY(SettingsStore::SetAsideUnreadableFile().isEmpty());      // told once

    // A file the user may not read.
    WriteFile("[General]\nStallTime=7\n");
    // Leaves only write permission for the owner, so the content is sound but opening it for
    // reading is refused.
    QFile::setPermissions(m_settings->FileName(), QFileDevice::WriteOwner);
    if (QFile(m_settings->FileName()).open(QIODevice::ReadOnly))
        return; // root reads it anyway
    QVERIFY(SettingsStore::SetAsideUnreadableFile().contains(u"was kept as "_s));
    // Setting a file aside has to work even when its content cannot be read.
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

void TestSettingsStore::searchServers_data()
{
    QTest::addColumn<QString>("stored");
    // What survives loading, in stored order. Pieces are split at semicolons and trimmed, and
    // those that fail the check are dropped without affecting the rest. Ports must lie in 1 to
    // 65535, so nas:0 and nas:65536 in the last row fall just outside at either end.
    QTest::addColumn<QStringList>("loaded");
    QTest::newRow("names, addresses, ports")
        << u"nas; 192.168.1.20:4445;[fe80::1]:445;[::1];files.example.org"_s
        << QStringList{u"nas"_s, u"192.168.1.20:4445"_s, u"[fe80::1]:445"_s, u"[::1]"_s,
                       u"files.example.org"_s};
    // The first spelling wins. The second piece differs only in case, the third is empty, and the
    // last matches once its trailing space is trimmed, so four pieces give one name.
    QTest::newRow("each once, case ignored") << u"NAS;nas;;nas "_s << QStringList{u"NAS"_s};
    // Whatever would change the URL's server, share or login is not a server name.
    QTest::newRow("not names")
        << u"a/b;evil@nas;nas/share;two words;nas:0;nas:65536;nas:+1;nas:;:445;fe80::1;a..b;-x;"
           u"[nas];nas#1;..;nas\\share"_s
        << QStringList{};
}

void TestSettingsStore::searchServers()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, loaded);
    QVERIFY(SettingsStore::LoadSearchServers().isEmpty());
    {
        // The inner scope ends this object's life before the list is loaded, so the load does not
        // run while the key is still held open here.
        TRegistry registry;
        QVERIFY(registry.OpenKey(TRegistry::MainKey(), true));
        registry.WriteString(u"SearchServers"_s, stored);
    }
    QCOMPARE(SettingsStore::LoadSearchServers(), loaded);
    // Saving replaces the list written above, and "b:139" before "a" shows that the order is kept
    // rather than sorted.
    SettingsStore::SaveSearchServers({u"b:139"_s, u"a"_s});
    QCOMPARE(SettingsStore::LoadSearchServers(), (QStringList{u"b:139"_s, u"a"_s}));
}

void TestSettingsStore::notOurSettingsAreSetAside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("setAside");
    QByteArray random(4096, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    quint32 seed = 12345;
    for (char& c : random) {
        // The unsigned product wraps modulo 2^32 by design. Bits 16 to 23 are used because the low
        // bits of such a generator repeat quickly: the first seed becomes 3554416254, which gives
        // the byte 0xDC.
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    QTest::newRow("random bytes") << random << true;
    QTest::newRow("text that is not settings")
        << QByteArray("Dear diary,\ntoday I ran four clients.\n") << true;
    // The length is given because the text would otherwise end at the NUL. 10 bytes of header
    // line, 11 of "StallTime=7" and the NUL make 22, so the final newline is left out.
    QTest::newRow("NUL inside a value") << QByteArray("[General]\nStallTime=7\0\n", 22) << true;
    QTest::newRow("hand-edited, with comments and blanks")
        << QByteArray("; mine\n\n[General]\r\nStallTime = 7\r\n# end\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Qt's reader takes almost anything as settings; what is not ours is kept, not overwritten.
void TestSettingsStore::notOurSettingsAreSetAside()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, setAside);
    WriteFile(text);
    const QString message = SettingsStore::SetAsideUnreadableFile();
    QCOMPARE(message.contains(u"was kept as "_s), setAside);
    // A file that is accepted must stay where it is, and one that is set aside must be gone from
    // its old name.
    QCOMPARE(QFileInfo::exists(m_settings->FileName()), !setAside);
}

void TestSettingsStore::namesDifferingInCaseKeepTheirOwnValues()
{
    WriteFile("[Clients]\nFoo\\Path=/one/\nFoo\\Color=1\nfoo\\Path=/two/\nfoo\\Color=2\n"
              "FOO\\Path=/three/\nFOO\\Color=3\n");
    const auto stored = SettingsStore::LoadClients();
    QCOMPARE(stored.size(), size_t(3));
    ClientTable table;
    QStringList paths;
    for (const StoredClient& client : stored) {
        // The order of the three clients is not assumed, so the path tells which colour to expect:
        // 1 for /one/, 2 for /two/, otherwise 3. A lookup by name could not do this, as it ignores
        // case.
        QCOMPARE(client.color, client.path == u"/one/"_s ? 1 : client.path == u"/two/"_s ? 2 : 3);
        table.AddClientRow(client.name, client.path, client.color);
        paths << client.path;
    }
    paths.sort();
    QCOMPARE(paths, (QStringList{u"/one/"_s, u"/three/"_s, u"/two/"_s}));
    // The table does not accept names that differ only in case, so the second and third rows get a
    // number added, whichever spelling was loaded first.
    QVERIFY(table.Cell(1, 2).endsWith(u" 1"_s) && table.Cell(1, 3).endsWith(u" 2"_s));
    // Table rows run one ahead of the vector because of the header: row 2 is stored[1].
    QCOMPARE(table.Sample(2)->GraphColor, stored[1].color); // its own colour, not a new name's

    // Saved and loaded again: three clients, three directories, none lost.
    QVERIFY(SettingsStore::SaveOptionsAndClients(OptionsToSave(), table).isEmpty());
    const auto again = SettingsStore::LoadClients();
    QCOMPARE(again.size(), size_t(3));
    QStringList reloaded;
    for (const StoredClient& client : again)
        reloaded << client.path;
    reloaded.sort();
    QCOMPARE(reloaded, paths);
}

void TestSettingsStore::pathThatIsNotUtf8IsLeftOut()
{
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this path cannot be turned into text
    // without loss.
    WriteFile("[Clients]\nA\\Path=/data/\xff\xfe/\nB\\Path=/b/\n");
    QStringList leftOut;
    const auto clients = SettingsStore::LoadClients(&leftOut);
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(clients[0].name, u"B"_s);
    // The caller learns by name which clients were left out, so the loss is not silent.
    QCOMPARE(leftOut, QStringList{u"A"_s});
    // The file as it was is kept byte for byte.
    const QString copy = SettingsStore::KeepCopyOfFile();
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().contains("/data/\xff\xfe/"));
}

// Runs the tests without a GUI application object, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings.moc"
