// The client table: row layout, naming rules, lookups and deletion.
#include "ClientTable.h"
#include "TypedLocation.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Counts the display objects alive, to see them made and released with their rows.
struct Counted : CellObject
{
    explicit Counted(int& alive) : m_alive(alive) { ++m_alive; }
    // The table holds these through CellObject pointers; the base's virtual destructor is what
    // lets the count fall when a row lets go of one.
    ~Counted() override { --m_alive; }
    int& m_alive;
};

// Runs from 1 to ClientCount(), which leaves out the header in row 0 and the blank row after the
// last client.
QStringList Names(const ClientTable& table)
{
    QStringList names;
    for (int row = 1; row <= table.ClientCount(); ++row)
        names << table.Cell(ClientTable::NameColumn, row);
    return names;
}
} // namespace

// Tests ClientTable by itself, without a form or a sampler. The clock, the colours and the display
// objects are functions assigned to the table, so a test puts in fixed values or counting objects,
// and signals are recorded with QSignalSpy. Rows are the header at 0, the clients from 1, and one
// blank row at the end; cells are addressed column first, then row.
class TestClientTable : public QObject
{
    Q_OBJECT
private slots:
    void startsWithHeaderAndBlankRow();
    void defaultNames_data();
    void defaultNames();
    void nameLookupIncludesHeaderAndBlankRows();
    void pathLookupUsesTheDirectoryPart();
    void sameDirectory_data();
    void sameDirectory();
    void addedRowHasFreshRecordAndBecomesCurrent();
    void rowsAddedAtOnceAreNamedInTurn();
    void freedDefaultNamesAreGivenAgain();
    void deleteMovesRowsUp();
    void deleteOutsideClientRowsOnlyUpdatesCount();
    void deletedRecordOutlivesItsHolder();
    void typedLocations_data();
    void typedLocations();
};

void TestClientTable::startsWithHeaderAndBlankRow()
{
    ClientTable table;
    // The header and the blank row are there even without clients, so the row count is the number
    // of clients plus 2.
    QCOMPARE(table.RowCount(), 2);
    QCOMPARE(table.ClientCount(), 0);
    QCOMPARE(table.Cell(1, 0), u"Name"_s);
    QCOMPARE(table.Cell(5, 0), u"Location"_s);
    QCOMPARE(table.Cell(1, 1), QString());
    QVERIFY(!table.Sample(1));
}

void TestClientTable::defaultNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("directories");
    QTest::addColumn<QStringList>("expected");
    // An empty name asks for a default one. The first clash appends 1, the next 2.
    QTest::newRow("local defaults")
        << QStringList{{}, {}, {}} << QStringList{u"/a/"_s, u"/b/"_s, u"/c/"_s}
        << QStringList{u"Client 1"_s, u"Client 1 1"_s, u"Client 1 2"_s};
    // For a share the server's name is the default, in the letter case typed. "pc7" still clashes
    // with "PC7" and gets a number.
    QTest::newRow("server names") << QStringList{{}, {}}
                                  << QStringList{u"smb://PC7/share/seti/"_s, u"smb://pc7/other/"_s}
                                  << QStringList{u"PC7"_s, u"pc7 1"_s};
    QTest::newRow("server without share")
        << QStringList{{}} << QStringList{u"smb://lonely"_s} << QStringList{u"lonely"_s};
    // The header cell's text "Name" counts as a used name, so even the first client cannot have
    // it.
    QTest::newRow("header name is taken")
        << QStringList{u"name"_s} << QStringList{u"/a/"_s} << QStringList{u"name 1"_s};
    QTest::newRow("case-insensitive clash")
        << QStringList{u"Box"_s, u"BOX"_s} << QStringList{u"/a/"_s, u"/b/"_s}
        << QStringList{u"Box"_s, u"BOX 1"_s};
}

void TestClientTable::defaultNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, directories);
    QFETCH(QStringList, expected);
    ClientTable table;
    for (qsizetype i = 0; i < names.size(); ++i)
        table.AddClientRow(names.at(i), directories.at(i));
    QCOMPARE(Names(table), expected);
    QCOMPARE(table.RowCount(), static_cast<int>(expected.size()) + 2);
}

// The edit command's refusals rest on this lookup: with the header and blank rows included,
// neither "Name" nor an empty name is ever free.
void TestClientTable::nameLookupIncludesHeaderAndBlankRows()
{
    ClientTable table;
    QVERIFY(table.ClientNameUsed(u"NAME"_s)); // header row
    QVERIFY(table.ClientNameUsed(QString())); // blank row
    table.AddClientRow(u"Alpha"_s, u"/a/"_s);
    QVERIFY(table.ClientNameUsed(u"alpha"_s));
    QVERIFY(!table.ClientNameUsed(u"Beta"_s));
}

void TestClientTable::sameDirectory_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("same");
    QTest::newRow("local case twins") << "/data/Client_X/"
                                      << "/data/client_x/" << false;
    QTest::newRow("local, same bytes") << "/data/Client_X/"
                                       << "/data/Client_X/state.sah" << true;
    // Scheme and host are compared without regard to case, unlike the share and the path in the
    // next row.
    QTest::newRow("smb scheme and host") << "smb://Files:445/pub/c/"
                                         << "SMB://files:445/pub/c/" << true;
    QTest::newRow("smb share and path as written") << "smb://files/pub/Client/"
                                                   << "smb://files/PUB/client/" << false;
    QTest::newRow("smb escapes decoded") << "smb://files/pub/a%20b/"
                                         << "smb://files/pub/a b/" << true;
    // Decoding is done once: "%2541" becomes "%41", and a second pass would wrongly make it "A".
    QTest::newRow("smb escaped percent is no escape") << "smb://files/pub/%2541/"
                                                      << "smb://files/pub/A/" << false;
}

// Which locations name a directory that is already a client.
void TestClientTable::sameDirectory()
{
    QFETCH(QString, listed);
    QFETCH(QString, asked);
    ClientTable table;
    table.AddClientRow(u"A"_s, listed);
    // QTEST compares the result with the current data row's value in column "same".
    QTEST(table.ClientPathUsed(asked), "same");
}

void TestClientTable::pathLookupUsesTheDirectoryPart()
{
    ClientTable table;
    table.AddClientRow(u"A"_s, u"/clients/one/"_s);
    QVERIFY(table.ClientPathUsed(u"/clients/one/state.sah"_s));
    QVERIFY(table.ClientPathUsed(u"/clients/one/"_s));
    // Directories are told apart by their bytes: another letter case is another directory.
    QVERIFY(!table.ClientPathUsed(u"/CLIENTS/One/x"_s));
    QVERIFY(table.ClientPathUsed(u"/clients/two/../one/x"_s)); // expanded before comparing
    // A directory without its final '/' tests the one above it.
    QVERIFY(!table.ClientPathUsed(u"/clients/one"_s));
    // The same question as above now gets the opposite answer, because the directory part of
    // "/clients/one" is "/clients/", which has just been listed.
    table.AddClientRow(u"B"_s, u"/clients/"_s);
    QVERIFY(table.ClientPathUsed(u"/clients/one"_s));
    // Relative names are made absolute against the current directory.
    table.AddClientRow(u"C"_s, QDir::currentPath() + u"/rel/"_s);
    QVERIFY(table.ClientPathUsed(u"rel/user_info.sah"_s));
}

void TestClientTable::addedRowHasFreshRecordAndBecomesCurrent()
{
    ClientTable table;
    // A fixed clock makes the record's change time exact enough to compare.
    table.Now = [] { return 45000.5; };
    // ClientColors returns a lookup from name to colour, with clNone for a name that has no colour
    // stored.
    table.ClientColors = [] {
        return [](const QString& name) { return name == u"Red"_s ? 0xFF : clNone; };
    };
    int displays = 0;
    table.MakeSampleDisplays = [&](ClientSample&) { return std::make_unique<Counted>(displays); };
    QSignalSpy counts(&table, &ClientTable::clientCountChanged);
    table.AddClientRow(u"Red"_s, u"/r/"_s);
    QCOMPARE(table.CurrentRow(), 1);
    const auto& sample = table.Sample(1);
    QVERIFY(sample);
    QCOMPARE(sample->GraphColor, 0xFF);
    QCOMPARE(sample->LastChangeTime, 45000.5);
    // A new record has its change time set, but start time and state stay 0 as nothing has been
    // read yet.
    QCOMPARE(sample->StartTime, 0.0);
    QCOMPARE(int(sample->SampleState), 0);
    QCOMPARE(displays, 1);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.at(0).at(0).toInt(), 1);
    QCOMPARE(table.RowOfSample(sample.get()), 1);
    QCOMPARE(table.NameOfSample(sample.get()), u"Red"_s);
    QCOMPARE(table.RowOfSample(nullptr), -1); // nothing matches the blank row's empty slot
}

// A default name is the first free one, also after names were let go of (deleted or renamed).
void TestClientTable::freedDefaultNamesAreGivenAgain()
{
    ClientTable table;
    // Gives "Client 1", "Client 1 1", "Client 1 2" and "Client 1 3" in rows 1 to 4.
    for (int i = 0; i < 4; ++i)
        table.AddClientRow(QString(), u"/c%1/"_s.arg(i));
    table.SetCell(ClientTable::NameColumn, 3, u"Renamed"_s); // "Client 1 2" is free again
    table.AddClientRow(QString(), u"/c4/"_s);
    QCOMPARE(table.Cell(ClientTable::NameColumn, 5), u"Client 1 2"_s);
    // Deleting row 2 frees a number below others still in use, and the search has to find this gap
    // before going on to higher ones.
    table.SetCurrentRow(2); // "Client 1 1"
    table.ClientDelButtonClick();
    table.AddClientRow(QString(), u"/c5/"_s);
    QCOMPARE(table.Cell(ClientTable::NameColumn, table.ClientCount()), u"Client 1 1"_s);
    table.AddClientRow(QString(), u"/c6/"_s);
    // The names up to "Client 1 3" are all in use again, so the next number is 4.
    QCOMPARE(table.Cell(ClientTable::NameColumn, table.ClientCount()), u"Client 1 4"_s);
}

void TestClientTable::rowsAddedAtOnceAreNamedInTurn()
{
    ClientTable table;
    table.AddClientRow(u"Old"_s, u"/old/"_s);
    // The colour belongs to a name the table makes up itself, so it can be found only if the
    // lookup comes after the naming.
    table.ClientColors = [] {
        return [](const QString& name) { return name == u"Client 1"_s ? 7 : clNone; };
    };
    QSignalSpy about(&table, &ClientTable::rowsAboutToBeInserted);
    QSignalSpy inserted(&table, &ClientTable::rowsInserted);
    QSignalSpy current(&table, &ClientTable::currentRowChanged);
    QSignalSpy counts(&table, &ClientTable::clientCountChanged);
    // Each entry holds a name, a directory and an optional colour. A colour given here is used as
    // it is; without one the name is looked up.
    table.AddClientRows({{u"A"_s, u"/a/"_s, std::nullopt},
                         {u"a"_s, u"/a2/"_s, TColor(5)},
                         {{}, u"/c/"_s, std::nullopt},
                         {{}, u"/d/"_s, std::nullopt},
                         {u"old"_s, u"/e/"_s, std::nullopt}});
    // Each name is made unique against the rows before it, those of the same batch included.
    QCOMPARE(Names(table),
             (QStringList{u"Old"_s, u"A"_s, u"a 1"_s, u"Client 1"_s, u"Client 1 1"_s, u"old 1"_s}));
    QCOMPARE(table.Sample(3)->GraphColor, TColor(5));
    QCOMPARE(table.Sample(4)->GraphColor, TColor(7));
    QCOMPARE(table.Cell(5, 6), u"/e/"_s);
    QCOMPARE(table.Cell(1, 7), QString()); // the blank row stays last
    // The views hear of them once, and only the last becomes current.
    QCOMPARE(about.size(), 1);
    // First and last new row, counted as table rows: "Old" is row 1, so five more clients fill
    // rows 2 to 6.
    QCOMPARE(about.at(0), (QVariantList{2, 6}));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(current.size(), 1);
    QCOMPARE(table.CurrentRow(), 6);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.at(0).at(0).toInt(), 6);

    // An empty batch adds nothing and sends no count either.
    table.AddClientRows({});
    QCOMPARE(counts.size(), 1);
}

void TestClientTable::deleteMovesRowsUp()
{
    ClientTable table;
    int displays = 0;
    int labels = 0;
    table.MakeSampleDisplays = [&](ClientSample&) { return std::make_unique<Counted>(displays); };
    table.MakeStatusLabel = [&] { return std::make_unique<Counted>(labels); };
    table.AddClientRow(u"A"_s, u"/a/"_s);
    table.AddClientRow(u"B"_s, u"/b/"_s);
    table.AddClientRow(u"C"_s, u"/c/"_s);
    // The addresses are kept to show that the third client's record and label themselves move up
    // to row 2, and are not made anew.
    const ClientSample* third = table.Sample(3).get();
    const CellObject* thirdLabel = table.StatusLabel(3);
    table.SetCurrentRow(2);
    QSignalSpy counts(&table, &ClientTable::clientCountChanged);
    table.ClientDelButtonClick();
    QCOMPARE(table.RowCount(), 4);
    QCOMPARE(Names(table), (QStringList{u"A"_s, u"C"_s}));
    QCOMPARE(table.Cell(5, 2), u"/c/"_s);
    QCOMPARE(table.Sample(2).get(), third);
    QCOMPARE(table.StatusLabel(2), thirdLabel);
    // Three were made and the deleted row released its one, so 2 remain.
    QCOMPARE(displays, 2);
    QCOMPARE(labels, 2);
    QCOMPARE(counts.at(0).at(0).toInt(), 2);
    QCOMPARE(table.Cell(1, 3), QString()); // the blank row stays blank

    // The rows move up after each deletion, so deleting row 1 twice removes both remaining
    // clients.
    table.SetCurrentRow(1);
    table.ClientDelButtonClick();
    table.SetCurrentRow(1);
    table.ClientDelButtonClick();
    QCOMPARE(table.RowCount(), 2);
    QCOMPARE(table.Cell(1, 1), QString());
    QVERIFY(!table.Sample(1));
    QCOMPARE(displays, 0);
}

void TestClientTable::deleteOutsideClientRowsOnlyUpdatesCount()
{
    ClientTable table;
    table.AddClientRow(u"A"_s, u"/a/"_s);
    QSignalSpy counts(&table, &ClientTable::clientCountChanged);
    table.SetCurrentRow(2); // the blank row
    table.ClientDelButtonClick();
    table.SetCurrentRow(0);
    // Neither the blank row nor the header can be deleted, but each call still announces the
    // count, hence two signals for an unchanged table.
    table.ClientDelButtonClick();
    QCOMPARE(table.ClientCount(), 1);
    QCOMPARE(counts.size(), 2);
}

void TestClientTable::deletedRecordOutlivesItsHolder()
{
    ClientTable table;
    int displays = 0;
    table.MakeSampleDisplays = [&](ClientSample&) { return std::make_unique<Counted>(displays); };
    table.AddClientRow(u"A"_s, u"/a/"_s);
    std::shared_ptr<ClientSample> held = table.Sample(1); // as a running sampler holds it
    table.SetCurrentRow(1);
    table.ClientDelButtonClick();
    // The flag lets a holder of the record see that its client is gone, as the shared pointer
    // alone would keep the record looking alive.
    QVERIFY(held->Deleted);
    QVERIFY(!held->Displays);
    QCOMPARE(displays, 0); // the views went with the row; the record waits for its holder
}

// What a location typed or pasted into "Add Client" names, before anything is looked at.
void TestClientTable::typedLocations_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("location"); // or the refusal
    // The kinds are stored as plain ints, matching the column's type, and typedLocations() casts
    // the result in the same way.
    const int folder = TypedLocation::Folder;
    const int share = TypedLocation::Share;
    const int computer = TypedLocation::Computer;
    const int refused = TypedLocation::Refused;
    QTest::newRow("host and port")
        << u"127.0.0.1:31601"_s << computer << u"boinc://127.0.0.1:31601/"_s;
    // A single word without a slash is taken as a computer's name, and port 31416 is filled in.
    QTest::newRow("host alone") << u"cruncher"_s << computer << u"boinc://cruncher:31416/"_s;
    QTest::newRow("IPv6") << u"[::1]:31602"_s << computer << u"boinc://[::1]:31602/"_s;
    QTest::newRow("scheme, no slash")
        << u"boinc://lab7:4000"_s << computer << u"boinc://lab7:4000/"_s;
    // Blanks and quotes are stripped, and the slot is dropped: the location names the whole
    // computer.
    QTest::newRow("a slot, quoted")
        << u" \"boinc://lab7/slot/3/\" "_s << computer << u"boinc://lab7:31416/"_s;
    QTest::newRow("share") << u"smb://nas/seti/client1"_s << share << u"smb://nas/seti/client1/"_s;
    // The doubled slash is joined and the final one removed, while a share keeps or gains its
    // final slash.
    QTest::newRow("folder") << u"/srv/seti//client1/"_s << folder << u"/srv/seti/client1"_s;
    QTest::newRow("file URL") << u"file:///srv/seti/client%201"_s << folder
                              << u"/srv/seti/client 1"_s;
    QTest::newRow("empty") << u"  "_s << refused
                           << u"Type a client's location, or pick one of its files with Browse."_s;
    QTest::newRow("relative folder") << u"seti/client1"_s << refused
                                     << u"\"seti/client1\" is no location: give a folder, an "
                                        u"smb:// address or a BOINC computer's HOST:PORT."_s;
    // Port numbers end at 65535, so the text is refused as a whole and not cut to its host.
    QTest::newRow("bad port") << u"cruncher:99999"_s << refused
                              << u"\"cruncher:99999\" is no location: give a folder, an smb:// "
                                 u"address or a BOINC computer's HOST:PORT."_s;
    QTest::newRow("no host") << u"boinc:///slot/1/"_s << refused
                             << u"\"boinc:///slot/1/\" names no BOINC computer: give "
                                u"boinc://HOST:PORT/."_s;
}

void TestClientTable::typedLocations()
{
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(QString, location);
    const TypedLocation found = TypedLocation::Of(typed);
    QCOMPARE(int(found.kind), kind);
    // One column serves both outcomes: the refusal's text for a refused input, the location for
    // the rest.
    QCOMPARE(kind == TypedLocation::Refused ? found.refusal : found.location, location);
}

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestClientTable)
#include "tst_clienttable.moc"
