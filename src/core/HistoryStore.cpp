/*
 * Keeps samples, finished work units and hourly sums in an SQLite file through Qt's SQL classes.
 * Open checks the file, brings its tables up to date and hands the open connection to a store,
 * which finds it again by name in Qt's registry; the store therefore belongs to the thread that
 * opened it. WritePass adds a pass and Prune folds old samples into hourly rows, each in one
 * transaction. The readers take times in Unix seconds, since included and until excluded, and
 * ExportCsv is built on two of them.
 */
#include "HistoryStore.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {
// Figures are kept as integers, which SQLite stores in as few bytes as they need: a year of
// a thousand clients stays small.
qint64 Ppm(double fraction)
{
    // Rounded to the nearest millionth: 0.1234567 is stored as 123457 and read back as 0.123457.
    return std::llround(fraction * 1e6);
}
qint64 Milliseconds(double seconds)
{
    return std::llround(seconds * 1e3);
}

// What each version adds to the one before; a file is brought up to date one step at a time.
const char* const Migrations[] = {
    // 1: clients, their samples and their finished work units.
    "CREATE TABLE clients(id INTEGER PRIMARY KEY, location TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL);"
    "CREATE TABLE samples(taken INTEGER NOT NULL, client INTEGER NOT NULL,"
    " progress_ppm INTEGER NOT NULL, cpu_ms INTEGER NOT NULL, good INTEGER NOT NULL,"
    " PRIMARY KEY(taken, client)) WITHOUT ROWID;"
    "CREATE TABLE work_units(id INTEGER PRIMARY KEY, client INTEGER NOT NULL,"
    " name TEXT NOT NULL, started INTEGER NOT NULL, finished INTEGER NOT NULL,"
    " cpu_ms INTEGER NOT NULL, wall_ms INTEGER NOT NULL);"
    "CREATE INDEX work_units_by_end ON work_units(finished)",
    // 2: hourly figures, for samples older than two days.
    "CREATE TABLE hourly(hour INTEGER NOT NULL, client INTEGER NOT NULL,"
    " samples INTEGER NOT NULL, good INTEGER NOT NULL, progress_ppm INTEGER NOT NULL,"
    " cpu_ms INTEGER NOT NULL, PRIMARY KEY(hour, client)) WITHOUT ROWID",
};
// Migrations[n] takes a file from version n to n + 1, so a new step needs a higher SchemaVersion.
// Editing an old step does not reach files that are already past it.
static_assert(std::size(Migrations) == HistoryStore::SchemaVersion);

// Qt's registry of connections is shared by the whole process, and adding a second one under a
// name in use would replace the first. The counter is atomic so that stores opened on different
// threads still get different names.
QString NewConnectionName()
{
    static std::atomic<int> next{0};
    return u"vantorel-history-%1"_s.arg(++next);
}

// The SQLite driver runs one statement per call, hence the split. It cuts at every semicolon, so
// none may stand inside a literal or a trigger body. On a failure the statements before it stay in
// effect unless the caller rolls back.
bool Exec(QSqlDatabase& db, const QString& statements)
{
    for (const QString& statement : statements.split(u';', Qt::SkipEmptyParts)) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return false;
        query.finish();
    }
    return true;
}

std::optional<qint64> Scalar(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next())
        return std::nullopt;
    const qint64 value = query.value(0).toLongLong();
    query.finish();
    return value;
}

// Brings the file up to SchemaVersion, each step in a transaction of its own.
bool Migrate(QSqlDatabase& db)
{
    const std::optional<qint64> version = Scalar(db, u"PRAGMA user_version"_s);
    // A file of a later version is refused, which makes Open set it aside like an unreadable one.
    if (!version || *version > HistoryStore::SchemaVersion)
        return false;
    // A newly created file has version 0 and takes every step; a file at version 1 starts with
    // Migrations[1].
    for (qint64 step = *version; step < HistoryStore::SchemaVersion; ++step) {
        if (!db.transaction())
            return false;
        if (!Exec(db, QString::fromLatin1(Migrations[step])) ||
            !Exec(db, u"PRAGMA user_version = %1"_s.arg(step + 1)) || !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return true;
}

// Whether the file's pages are sound; false for a file that is not a database at all.
bool Sound(QSqlDatabase& db)
{
    QSqlQuery check(db);
    const bool ok = check.exec(u"PRAGMA quick_check"_s) && check.next() &&
                    check.value(0).toString() == u"ok"_s;
    check.finish(); // a statement left open would hold a transaction
    return ok;
}

// Opens the file and checks it; the connection is removed again when that fails.
bool OpenChecked(const QString& connection, const QString& path)
{
    {
        // The inner block ends the life of db before removeDatabase, which expects no handle to
        // the connection to be left. On success the return skips the removal and the connection
        // stays open in the registry.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        // The order matters: the check comes before anything is changed in the file, and the
        // journal mode is set before Migrate because SQLite cannot switch to WAL inside a
        // transaction.
        if (db.open() && Sound(db) &&
            Exec(db, u"PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL"_s) && Migrate(db))
            return true;
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return false;
}

QString IsoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// A CSV field: quoted when it holds a quote, a comma or a line break, quotes doubled.
QString CsvField(const QString& text)
{
    // A plain field goes out as it is; a "b" becomes "a ""b""".
    if (!text.contains(u'"') && !text.contains(u',') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', u"\"\""_s) + u'"';
}
} // namespace

HistoryStore::HistoryStore(QString connection) : m_connection(std::move(connection)) {}

HistoryStore::~HistoryStore()
{
    // The false keeps Qt from opening the connection just to close it. The temporary handle is
    // gone by the end of the statement, before the connection is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const QString& path, QString* told)
{
    const QString connection = NewConnectionName();
    if (OpenChecked(connection, path))
        return std::unique_ptr<HistoryStore>(new HistoryStore(connection));
    // Kept aside whole, with its journal, for whoever wants to look into it; never deleted.
    const QString aside =
        path + u".damaged-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    // With no file at the path the failure has another cause, such as a missing folder, and there
    // is nothing to set aside. QFile::rename does not overwrite, so an aside name already taken
    // also ends in null.
    if (!QFile::exists(path) || !QFile::rename(path, aside))
        return nullptr;
    // The -wal file may hold commits not yet copied into the database, so it has to go along with
    // it. Either file may be absent, which is why the results are not looked at.
    for (const QString& journal : {u"-wal"_s, u"-shm"_s})
        QFile::rename(path + journal, aside + journal);
    // The same name can be used again because the failed attempt removed its connection.
    if (!OpenChecked(connection, path))
        return nullptr;
    if (told)
        *told = u"The history could not be read, so it was kept aside as %1 and a new one "
                u"started."_s.arg(aside);
    return std::unique_ptr<HistoryStore>(new HistoryStore(connection));
}

// Builds a file with the first step alone, which a later Open then takes through the remaining
// ones. It fails where the tables already exist.
bool HistoryStore::CreateFirstVersion(const QString& path)
{
    const QString connection = NewConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        ok = db.open() && Exec(db, QString::fromLatin1(Migrations[0])) &&
             Exec(db, u"PRAGMA user_version = 1"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

std::optional<qint64> HistoryStore::ClientId(const QString& location, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery upsert(db);
    // Inserts a new location, or renames a known one if the name differs; an unchanged name costs
    // no write. Since Samples reads names from clients, a rename also shows on the samples taken
    // before it. The id is looked up separately because an upsert that changes nothing gives none.
    upsert.prepare(u"INSERT INTO clients(location, name) VALUES(?, ?)"
                   u" ON CONFLICT(location) DO UPDATE SET name = excluded.name"
                   u" WHERE name <> excluded.name"_s);
    upsert.addBindValue(location);
    upsert.addBindValue(name);
    QSqlQuery find(db);
    find.prepare(u"SELECT id FROM clients WHERE location = ?"_s);
    find.addBindValue(location);
    if (!upsert.exec() || !find.exec() || !find.next())
        return std::nullopt;
    return find.value(0).toLongLong();
}

bool HistoryStore::WritePass(const std::vector<HistorySample>& samples,
                             const std::vector<FinishedWorkUnit>& finished)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    QSqlQuery sample(db);
    // The key is time and client, so a second sample of a client in the same second replaces the
    // first. Work units have no such key: one passed in twice is stored twice.
    sample.prepare(u"INSERT OR REPLACE INTO samples(taken, client, progress_ppm, cpu_ms, good)"
                   u" VALUES(?, ?, ?, ?, ?)"_s);
    QSqlQuery unit(db);
    unit.prepare(u"INSERT INTO work_units(client, name, started, finished, cpu_ms, wall_ms)"
                 u" VALUES(?, ?, ?, ?, ?, ?)"_s);
    bool ok = true;
    for (const HistorySample& s : samples) {
        const std::optional<qint64> client = ClientId(s.location, s.name);
        if (!(ok = client.has_value()))
            break;
        // Each exec starts the count of bound positions again, so the statement is prepared once
        // and the values are added in the order of its question marks.
        sample.addBindValue(s.taken);
        sample.addBindValue(*client);
        sample.addBindValue(Ppm(s.progress));
        sample.addBindValue(Milliseconds(s.cpuSeconds));
        sample.addBindValue(int(s.good));
        if (!(ok = sample.exec()))
            break;
    }
    // After a failed sample this loops over an empty list and goes straight to the rollback, so a
    // pass is stored whole or not at all.
    for (const FinishedWorkUnit& u : ok ? finished : std::vector<FinishedWorkUnit>()) {
        const std::optional<qint64> client = ClientId(u.location, u.name);
        if (!(ok = client.has_value()))
            break;
        unit.addBindValue(*client);
        unit.addBindValue(u.name);
        unit.addBindValue(u.started);
        unit.addBindValue(u.finished);
        unit.addBindValue(Milliseconds(u.cpuSeconds));
        unit.addBindValue(Milliseconds(u.wallSeconds));
        if (!(ok = unit.exec()))
            break;
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

bool HistoryStore::Prune(qint64 now)
{
    // Whole hours only: an hour is summed up once, when all its samples are old enough.
    const qint64 cutoff = (now - KeepSamplesSeconds) / 3600 * 3600;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    QSqlQuery sum(db);
    // MAX(taken) is not used by the outer query but must stay: SQLite then takes progress_ppm and
    // cpu_ms from the row with that maximum, the last sample of the hour. WHERE true keeps the
    // parser from reading ON CONFLICT as a join condition. If the hour has a row already, the
    // counts are added and the last figures replaced: 3 samples and 1 more give 4.
    sum.prepare(u"INSERT INTO hourly(hour, client, samples, good, progress_ppm, cpu_ms)"
                u" SELECT hour, client, n, g, progress_ppm, cpu_ms FROM ("
                u"  SELECT taken / 3600 * 3600 AS hour, client, COUNT(*) AS n, SUM(good) AS g,"
                u"   MAX(taken), progress_ppm, cpu_ms"
                u"  FROM samples WHERE taken < ? GROUP BY hour, client) WHERE true"
                u" ON CONFLICT(hour, client) DO UPDATE SET samples = samples + excluded.samples,"
                u"  good = good + excluded.good, progress_ppm = excluded.progress_ppm,"
                u"  cpu_ms = excluded.cpu_ms"_s);
    // Both statements need the same cutoff. If now less the time kept is 100000, the cutoff is
    // 97200: a sample taken at 97199 is summed into hour 93600 and dropped, one at 97200 stays.
    sum.addBindValue(cutoff);
    QSqlQuery drop(db);
    drop.prepare(u"DELETE FROM samples WHERE taken < ?"_s);
    drop.addBindValue(cutoff);
    // Summing and deleting are committed together; samples summed but not deleted would be counted
    // again at the next call.
    if (sum.exec() && drop.exec() && db.commit())
        return true;
    db.rollback();
    return false;
}

std::vector<HistorySample> HistoryStore::Samples(qint64 since, qint64 until) const
{
    std::vector<HistorySample> found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT c.location, c.name, s.taken, s.progress_ppm, s.cpu_ms, s.good"
                  u" FROM samples s JOIN clients c ON c.id = s.client"
                  u" WHERE s.taken >= ? AND s.taken < ? ORDER BY s.taken, c.location"_s);
    query.addBindValue(since);
    query.addBindValue(until);
    // A failed query gives an empty list, which the caller cannot tell from a span without
    // samples.
    if (!query.exec())
        return found;
    while (query.next())
        found.push_back({query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toLongLong(), query.value(3).toLongLong() / 1e6,
                         query.value(4).toLongLong() / 1e3, query.value(5).toInt() != 0});
    return found;
}

std::vector<FinishedWorkUnit> HistoryStore::WorkUnits(qint64 since, qint64 until) const
{
    std::vector<FinishedWorkUnit> found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The name is the one stored with the unit, not the client's present one. Units are chosen by
    // their end, so one that started before since is included.
    query.prepare(u"SELECT c.location, w.name, w.started, w.finished, w.cpu_ms, w.wall_ms"
                  u" FROM work_units w JOIN clients c ON c.id = w.client"
                  u" WHERE w.finished >= ? AND w.finished < ? ORDER BY w.finished, w.id"_s);
    query.addBindValue(since);
    query.addBindValue(until);
    if (!query.exec())
        return found;
    while (query.next())
        found.push_back({query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toLongLong(), query.value(3).toLongLong(),
                         query.value(4).toLongLong() / 1e3, query.value(5).toLongLong() / 1e3});
    return found;
}

std::vector<HourlyFigures> HistoryStore::Hourly(qint64 since, qint64 until) const
{
    std::vector<HourlyFigures> found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The range is tested against the start of the hour: with since at 3700, the hour that began
    // at 3600 is left out. Progress and CPU time are those of the hour's last sample, not
    // averages.
    query.prepare(u"SELECT c.location, h.hour, h.samples, h.good, h.progress_ppm, h.cpu_ms"
                  u" FROM hourly h JOIN clients c ON c.id = h.client"
                  u" WHERE h.hour >= ? AND h.hour < ? ORDER BY h.hour, c.location"_s);
    query.addBindValue(since);
    query.addBindValue(until);
    if (!query.exec())
        return found;
    while (query.next())
        found.push_back({query.value(0).toString(), query.value(1).toLongLong(),
                         query.value(2).toInt(), query.value(3).toInt(),
                         query.value(4).toLongLong() / 1e6, query.value(5).toLongLong() / 1e3});
    return found;
}

bool HistoryStore::ExportCsv(QIODevice& out, qint64 since, qint64 until) const
{
    QStringList lines{u"kind,client,location,start,end,cpu_seconds,wall_seconds,progress,good"_s};
    // Both kinds of line must fill the nine columns of the header in its order, with an empty
    // string where a column does not apply.
    const auto row = [&](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvField(field);
        lines << quoted.join(u',');
    };
    for (const FinishedWorkUnit& u : WorkUnits(since, until))
        row({u"work unit"_s, u.name, u.location, IsoTime(u.started), IsoTime(u.finished),
             QString::number(u.cpuSeconds, 'f', 3), QString::number(u.wallSeconds, 'f', 3),
             QString(), QString()});
    // Samples that Prune has folded into hourly rows no longer appear here.
    for (const HistorySample& s : Samples(since, until))
        row({u"sample"_s, s.name, s.location, IsoTime(s.taken), QString(),
             QString::number(s.cpuSeconds, 'f', 3), QString(), QString::number(s.progress, 'f', 6),
             s.good ? u"1"_s : u"0"_s});
    const QByteArray text = (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
    // The device must already be open for writing and is left open; a partial write counts as a
    // failure.
    return out.write(text) == text.size();
}
