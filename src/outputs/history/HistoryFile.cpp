#include "HistoryFile.h"

#include "HistoryStore.h"

#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <iterator>

using namespace Qt::StringLiterals;

namespace HistoryFile {
namespace {
// What each version adds to the one before; a file is brought up to date one step at a time.
const char* const Migrations[] = {
    // 1: clients (an id is never given twice: passes may still hold a forgotten one), their
    // passes, their last figures and their finished work units.
    "CREATE TABLE clients(id INTEGER PRIMARY KEY AUTOINCREMENT, location TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL);"
    "CREATE TABLE passes(taken INTEGER PRIMARY KEY, figures BLOB NOT NULL);"
    "CREATE TABLE latest(id INTEGER PRIMARY KEY CHECK(id = 1), figures BLOB NOT NULL);"
    "CREATE TABLE work_units(id INTEGER PRIMARY KEY, client INTEGER NOT NULL,"
    " name TEXT NOT NULL, started INTEGER NOT NULL, finished INTEGER NOT NULL,"
    " cpu_ms INTEGER NOT NULL, wall_ms INTEGER NOT NULL);"
    "CREATE INDEX work_units_by_end ON work_units(finished)",
    // 2: hourly figures, for passes older than two days.
    "CREATE TABLE hours(hour INTEGER PRIMARY KEY, figures BLOB NOT NULL)",
    // 3: BOINC tasks: a work unit's task, project and outcome; the conditions told.
    "ALTER TABLE work_units ADD COLUMN task TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE work_units ADD COLUMN project TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE work_units ADD COLUMN project_url TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE work_units ADD COLUMN outcome INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE work_units ADD COLUMN exit_status INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE told(location TEXT PRIMARY KEY, condition INTEGER NOT NULL)",
};
static_assert(std::size(Migrations) == HistoryStore::SchemaVersion);
} // namespace

QString NewConnectionName()
{
    static std::atomic<int> next{0};
    return u"vantorel-history-%1"_s.arg(++next);
}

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

bool Migrate(QSqlDatabase& db)
{
    const std::optional<qint64> version = Scalar(db, u"PRAGMA user_version"_s);
    if (!version || *version > HistoryStore::SchemaVersion)
        return false;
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

bool Sound(QSqlDatabase& db, bool fullCheck)
{
    QSqlQuery check(db);
    const bool ok = fullCheck ? check.exec(u"PRAGMA quick_check"_s) && check.next() &&
                                    check.value(0).toString() == u"ok"_s
                              : check.exec(u"SELECT COUNT(*) FROM sqlite_schema"_s) && check.next();
    check.finish(); // a statement left open would hold a transaction
    return ok;
}

QSqlDatabase AddConnection(const QString& connection, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
    db.setDatabaseName(path);
    // The window writing while an export of the command line reads: each waits its turn.
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=500"_s);
    return db;
}

bool OpenChecked(const QString& connection, const QString& path, bool fullCheck)
{
    {
        QSqlDatabase db = AddConnection(connection, path);
        if (db.open() && Sound(db, fullCheck) &&
            Exec(db, u"PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL"_s) && Migrate(db))
            return true;
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return false;
}

bool MakeFirstVersion(QSqlDatabase& db)
{
    return Exec(db, QString::fromLatin1(Migrations[0])) && Exec(db, u"PRAGMA user_version = 1"_s);
}
} // namespace HistoryFile
