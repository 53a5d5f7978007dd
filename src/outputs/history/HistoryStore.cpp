/*
 * Keeps the clients' history in an SQLite file, reached through a named connection that lives as
 * long as the store. WritePass is the main way in: it turns locations into ids, packs a whole pass
 * into one blob and keeps m_latest, the copy in memory of the single latest row, in step with the
 * file. Prune later folds old passes into hourly sums. The readers unpack the blobs and name their
 * ids through Clients, which leaves out forgotten ones. Where a transaction that changed the
 * cached ids or m_latest is undone, those are dropped or read again.
 */
#include "HistoryStore.h"

#include "HistoryCodec.h"
#include "HistoryFile.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

using namespace Qt::StringLiterals;

using namespace HistoryCodec;
using namespace HistoryFile;

// The connection must already be open and its schema up to date, as ReadLatest queries it at once.
HistoryStore::HistoryStore(QString connection) : m_connection(std::move(connection))
{
    m_latest = ReadLatest();
}

HistoryStore::~HistoryStore()
{
    // Statements first: a connection still in use is not removed.
    m_upsertClient.reset();
    m_findClient.reset();
    // Passing false fetches the connection without opening it again. The temporary handle is gone
    // by the end of the statement, so none is left when the connection is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history.sqlite"_s;
}

// Tries the file as it is, and if that fails moves it aside and starts a new one at the same path.
// Null means that neither worked. told is written only when there is something to tell, so it
// stays as it was after a plain success. The connection name can serve twice because OpenChecked
// removes the connection when it fails.
std::unique_ptr<HistoryStore> HistoryStore::Open(const QString& path, QString* told, bool fullCheck)
{
    const QString connection = NewConnectionName();
    const auto cannotKeep = [&] {
        if (told)
            *told = u"The history cannot be kept in %1, so the figures of this session will "
                    u"not be kept."_s.arg(QDir::toNativeSeparators(path));
        return nullptr;
    };
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return cannotKeep();
    if (OpenChecked(connection, path, fullCheck))
        return std::unique_ptr<HistoryStore>(new HistoryStore(connection));
    // Kept aside whole, with its journal, for whoever wants to look into it; never deleted.
    const QString aside =
        path + u".damaged-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    // A link leading nowhere (to itself, say) is set aside as itself: the name is what matters.
    const QFileInfo found(path);
    // With nothing at path there is nothing to set aside, and the fault lies elsewhere, such as in
    // a folder that cannot be written. exists() follows links, so a dangling one is noticed only
    // through isSymLink().
    if ((!found.exists() && !found.isSymLink()) ||
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return cannotKeep();
    // A journal left behind under the old name would be taken for the new file's own. Either may
    // be absent, so a failed rename is not an error here.
    for (const QString& journal : {u"-wal"_s, u"-shm"_s})
        QFile::rename(path + journal, aside + journal);
    if (!OpenChecked(connection, path, true))
        return cannotKeep();
    if (told)
        *told = u"The history could not be read, so it was kept aside as %1 and a new one "
                u"started."_s.arg(aside);
    return std::unique_ptr<HistoryStore>(new HistoryStore(connection));
}

// Opens without migrating or changing the journal mode, so the schema must already match exactly,
// neither older nor newer. On failure the result is null and the sentence for the user goes to
// failure.
std::unique_ptr<HistoryStore> HistoryStore::OpenToRead(const QString& path, QString* failure)
{
    const QString connection = NewConnectionName();
    QString problem;
    {
        QSqlDatabase db = AddConnection(connection, path);
        if (!db.open() || !Sound(db, false)) {
            // A version that cannot be read comes back as nullopt, which also differs from
            // SchemaVersion and ends in the second message.
            problem = u"The history at %1 cannot be read."_s.arg(QDir::toNativeSeparators(path));
        } else if (Scalar(db, u"PRAGMA user_version"_s) != SchemaVersion) {
            problem =
                u"The history at %1 was kept by another version of Vantorel; starting "
                u"this version once brings it up to date."_s.arg(QDir::toNativeSeparators(path));
        }
        // The connection stays open under its name, and the store finds it again by that name
        // after db is gone.
        if (problem.isEmpty())
            return std::unique_ptr<HistoryStore>(new HistoryStore(connection));
        db.close();
    }
    // The block above has ended and taken db with it; Qt wants no handle left on a connection
    // being removed.
    QSqlDatabase::removeDatabase(connection);
    if (failure)
        *failure = problem;
    return nullptr;
}

// Makes a file at schema version 1 and closes it, so that a later Open has to take it through the
// migrations.
bool HistoryStore::CreateFirstVersion(const QString& path)
{
    const QString connection = NewConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = AddConnection(connection, path);
        ok = db.open() && MakeFirstVersion(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Doubles are compared exactly, which works because WriteLatest stores their bits and not a
// rounded form. WritePass uses this to skip rewriting the latest row when no client has moved; a
// NaN would never equal itself and would force the write each time.
bool ResumeFigures::operator==(const ResumeFigures& o) const
{
    return StartTime == o.StartTime && LastChangeTime == o.LastChangeTime &&
           WorkUnitsSeen == o.WorkUnitsSeen && CpuSeconds == o.CpuSeconds &&
           RealSeconds == o.RealSeconds && Progress == o.Progress &&
           StartProgress == o.StartProgress && SampleState == o.SampleState;
}

// Gives the id for a location, adding the client if it is new and renaming it if its name has
// changed. The cache answers only when location and name both match, so a new name always reaches
// the database. A nullopt means a failed statement, and WritePass then undoes its whole
// transaction.
std::optional<qint64> HistoryStore::ClientId(const QString& location, const QString& name)
{
    const auto known = m_ids.constFind(location);
    if (known != m_ids.cend() && m_names.value(*known) == name)
        return *known;
    // Prepared on first use and then kept for the life of the store. The members are set only once
    // both statements are ready, so a failure here leaves them null and the next call tries again.
    if (!m_upsertClient) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        auto upsert = std::make_unique<QSqlQuery>(db);
        auto find = std::make_unique<QSqlQuery>(db);
        if (!upsert->prepare(u"INSERT INTO clients(location, name) VALUES(?, ?)"
                             u" ON CONFLICT(location) DO UPDATE SET name = excluded.name"
                             u" WHERE name <> excluded.name"_s) ||
            !find->prepare(u"SELECT id FROM clients WHERE location = ?"_s))
            return std::nullopt;
        m_upsertClient = std::move(upsert);
        m_findClient = std::move(find);
    }
    QSqlQuery& upsert = *m_upsertClient;
    QSqlQuery& find = *m_findClient;
    upsert.bindValue(0, location);
    upsert.bindValue(1, name);
    find.bindValue(0, location);
    // The id is selected separately because the upsert may touch no row: with an unchanged name
    // its WHERE clause makes it do nothing.
    const bool found = upsert.exec() && find.exec() && find.next();
    const qint64 id = found ? find.value(0).toLongLong() : 0;
    // Both are finished before any return, as a statement left open would stand in the way of
    // ending the transaction.
    upsert.finish();
    find.finish();
    if (!found)
        return std::nullopt;
    // These entries can outlive a transaction that is rolled back, which is why WritePass clears
    // both maps on failure.
    m_ids.insert(location, id);
    m_names.insert(id, name);
    return id;
}

// Replaces the one latest row with all of m_latest, nine numbers a client: id, six doubles, two
// integers. It opens no transaction itself; its callers hold one.
bool HistoryStore::WriteLatest()
{
    // Every client's exact figures in one row: a thousand busy clients cost one write a pass.
    QByteArray blob;
    blob.reserve(m_latest.size() * 64);
    for (auto it = m_latest.cbegin(); it != m_latest.cend(); ++it) {
        const ResumeFigures& f = it.value();
        PutNumber(blob, it.key());
        // This order is the file's format. ReadLatest fills its doubles in the same order, so a
        // change to one without the other would swap figures in files already kept.
        for (const double value : {f.StartTime, f.LastChangeTime, f.CpuSeconds, f.RealSeconds,
                                   f.Progress, f.StartProgress}) {
            // The bits are stored as they are, for an exact round trip. That costs space: 0.0
            // takes one byte, while 0.5 takes nine.
            quint64 bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            PutNumber(blob, qint64(bits));
        }
        PutNumber(blob, f.WorkUnitsSeen);
        PutNumber(blob, f.SampleState);
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"INSERT OR REPLACE INTO latest(id, figures) VALUES(1, ?)"_s);
    query.addBindValue(blob);
    return query.exec();
}

// Reads back what WriteLatest packed. A missing row and a failed query both give an empty hash,
// and a blob cut short loses only the client it was cut in.
QHash<qint64, ResumeFigures> HistoryStore::ReadLatest() const
{
    QHash<qint64, ResumeFigures> latest;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(u"SELECT figures FROM latest WHERE id = 1"_s) || !query.next())
        return latest;
    const QByteArray blob = query.value(0).toByteArray();
    qsizetype at = 0;
    for (;;) {
        // Place 0 is the client's id, 1 to 6 are the doubles' bits, and 7 and 8 are WorkUnitsSeen
        // and SampleState.
        qint64 numbers[9];
        for (qint64& number : numbers)
            if (!TakeNumber(blob, at, number))
                return latest;
        ResumeFigures f;
        double* doubles[] = {&f.StartTime,   &f.LastChangeTime, &f.CpuSeconds,
                             &f.RealSeconds, &f.Progress,       &f.StartProgress};
        for (int i = 0; i < 6; ++i) {
            const auto bits = quint64(numbers[i + 1]);
            std::memcpy(doubles[i], &bits, sizeof bits);
        }
        f.WorkUnitsSeen = std::int32_t(numbers[7]);
        f.SampleState = std::uint8_t(numbers[8]);
        latest.insert(numbers[0], f);
    }
}

// Stores new or renamed clients, the pass, the latest figures, finished units and told conditions
// in one transaction, so that the file holds all of a pass or nothing of it. m_latest is changed
// along the way, before the commit, so every failure after the start has to go through fail.
bool HistoryStore::WritePass(const HistoryPass& pass)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    const auto fail = [&] {
        db.rollback();
        // What was cached inside the undone transaction may not be in the file.
        m_ids.clear();
        m_names.clear();
        // Must follow the rollback, or it would read the undone row back.
        m_latest = ReadLatest();
        return false;
    };
    QByteArray figures;
    figures.reserve(qsizetype(pass.clients.size()) * 16);
    bool changed = false;
    for (const HistoryEntry& entry : pass.clients) {
        const std::optional<qint64> client = ClientId(entry.location, entry.name);
        if (!client)
            return fail();
        const ResumeFigures& f = entry.figures;
        // A client new to m_latest gets a default entry here, which is then compared and
        // overwritten like any other.
        ResumeFigures& kept = m_latest[*client];
        if (kept != f) {
            kept = f;
            changed = true;
        }
        // Five numbers a client, in the order Groups hands them to Prune and ForEachSample. These
        // are rounded, 0.25 being stored as 250000; the exact values go to the latest row.
        PutNumber(figures, *client);
        PutNumber(figures, f.SampleState == 2 ? 1 : 0);
        PutNumber(figures, Ppm(f.Progress));
        PutNumber(figures, Milliseconds(f.CpuSeconds));
        PutNumber(figures, Milliseconds(f.RealSeconds));
    }
    QSqlQuery row(db);
    row.prepare(u"INSERT OR REPLACE INTO passes(taken, figures) VALUES(?, ?)"_s);
    row.addBindValue(pass.taken);
    row.addBindValue(figures);
    // A pass that is not kept still updates the latest row, so a restart resumes from it although
    // it leaves no sample behind.
    if ((pass.kept && !row.exec()) || (changed && !WriteLatest()))
        return fail();
    QSqlQuery unit(db);
    // A null QString is bound as SQL NULL, which the NOT NULL columns would refuse; COALESCE turns
    // it into an empty text.
    unit.prepare(
        u"INSERT INTO work_units(client, name, started, finished, cpu_ms, wall_ms,"
        u" task, project, project_url, outcome, exit_status)"
        u" VALUES(?, ?, ?, ?, ?, ?, COALESCE(?, ''), COALESCE(?, ''), COALESCE(?, ''), ?, ?)"_s);
    for (const FinishedWorkUnit& u : pass.finished) {
        // Looked up again because a unit's client need not be among the pass's clients: the
        // recorder leaves BOINC tasks out of those.
        const std::optional<qint64> client = ClientId(u.location, u.name);
        if (!client)
            return fail();
        // Each exec ends a round of binding, so the next unit's values start again at the first
        // placeholder.
        unit.addBindValue(*client);
        unit.addBindValue(u.name);
        unit.addBindValue(u.started);
        unit.addBindValue(u.finished);
        unit.addBindValue(Milliseconds(u.cpuSeconds));
        unit.addBindValue(Milliseconds(u.wallSeconds));
        unit.addBindValue(u.task);
        unit.addBindValue(u.project);
        unit.addBindValue(u.projectUrl);
        // Stored as the enum's number. ReadWorkUnits knows 1 and 2, and FailedTaskCounts tests for
        // 0, so renumbering the enum would change the meaning of rows already stored.
        unit.addBindValue(int(u.outcome));
        unit.addBindValue(u.exitStatus);
        if (!unit.exec())
            return fail();
    }
    // Without told the stored conditions stay as they are; an empty set clears them.
    if (pass.told && !WriteTold(*pass.told))
        return fail();
    return db.commit() || fail();
}

// Folds passes older than KeepSamplesSeconds into one row an hour, then deletes them. Both happen
// in one transaction, so a failure neither loses a pass nor counts it twice, and the next call
// finds the same passes again.
bool HistoryStore::Prune(qint64 now)
{
    // Whole hours only: an hour is summed up once, when all its passes are old enough.
    const qint64 cutoff = (now - KeepSamplesSeconds) / 3600 * 3600;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    // Per hour, per client: samples, good samples, last progress, last CPU time.
    std::map<qint64, std::map<qint64, std::array<qint64, 4>>> hours;
    QSqlQuery old(db);
    old.setForwardOnly(true);
    // Oldest first, because the loop below lets the last pass read decide an hour's progress and
    // CPU time.
    old.prepare(u"SELECT taken, figures FROM passes WHERE taken < ? ORDER BY taken"_s);
    old.addBindValue(cutoff);
    bool ok = old.exec();
    while (ok && old.next()) {
        // Integer division rounds down to the hour: a pass taken at 7300 is summed under 7200.
        auto& hour = hours[old.value(0).toLongLong() / 3600 * 3600];
        for (const auto& g : Groups(old.value(1).toByteArray())) {
            auto& sum = hour[g[0]];
            // Counts add up while progress and CPU time are replaced: {2, 1, 400000, 9000} and a
            // good reading of 500000 and 12000 give {3, 2, 500000, 12000}. The real seconds in
            // g[4] are not kept.
            sum = {sum[0] + 1, sum[1] + g[1], g[2], g[3]};
        }
    }
    old.finish();
    QSqlQuery existing(db);
    existing.prepare(u"SELECT figures FROM hours WHERE hour = ?"_s);
    QSqlQuery write(db);
    write.prepare(u"INSERT OR REPLACE INTO hours(hour, figures) VALUES(?, ?)"_s);
    for (auto& [hour, clients] : hours) {
        // An hour summed before (a clock set back) takes the new passes in.
        existing.addBindValue(hour);
        if (!(ok = ok && existing.exec()))
            break;
        if (existing.next()) {
            for (const auto& g : Groups(existing.value(0).toByteArray())) {
                // A client found only in the stored hour enters with zero counts and its stored
                // progress and CPU time; one also in the new passes keeps their figures. The
                // stored counts are then added to either, so 10 stored samples and 3 new ones make
                // 13.
                auto& sum = clients.try_emplace(g[0], std::array<qint64, 4>{0, 0, g[3], g[4]})
                                .first->second;
                sum[0] += g[1];
                sum[1] += g[2];
            }
        }
        existing.finish();
        QByteArray figures;
        for (const auto& [client, sum] : clients) {
            // The id and the four sums make up the group of five that Groups expects when Hourly,
            // or a later Prune, reads the row.
            PutNumber(figures, client);
            for (qint64 field : sum)
                PutNumber(figures, field);
        }
        write.addBindValue(hour);
        write.addBindValue(figures);
        if (!(ok = write.exec()))
            break;
    }
    QSqlQuery drop(db);
    // Uses the same cutoff as the SELECT above, so what is deleted is what was summed.
    drop.prepare(u"DELETE FROM passes WHERE taken < ?"_s);
    drop.addBindValue(cutoff);
    if (ok && drop.exec() && db.commit())
        return true;
    db.rollback();
    return false;
}

// Removes every client whose location is not in keep, along with its work units and latest
// figures. An empty keep forgets them all.
bool HistoryStore::ForgetClientsExcept(const QStringList& keep)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    // The temporary table belongs to the connection and outlasts this call, so it may exist
    // already and still hold the last call's locations. Using a table also avoids one bound value
    // per location in the statements below.
    bool ok = query.exec(u"CREATE TEMP TABLE IF NOT EXISTS keep(location TEXT PRIMARY KEY)"_s) &&
              query.exec(u"DELETE FROM temp.keep"_s);
    query.prepare(u"INSERT OR IGNORE INTO temp.keep(location) VALUES(?)"_s);
    for (const QString& location : keep) {
        query.addBindValue(location);
        ok = ok && query.exec();
    }
    // Passes and hours still hold the forgotten ids' numbers; with no client to name, they are
    // never read back, and go with their pass or hour.
    ok = ok && query.exec(u"DELETE FROM work_units WHERE client IN (SELECT id FROM clients"
                          u" WHERE location NOT IN temp.keep)"_s);
    // Has to come after the work units, whose statement finds the forgotten ids through the rows
    // removed here.
    ok = ok && query.exec(u"DELETE FROM clients WHERE location NOT IN temp.keep"_s);
    // A cached id of a forgotten client would let ClientId hand out a number that clients no
    // longer has.
    m_ids.clear();
    m_names.clear();
    // Read on the same connection inside the transaction, so the clients just deleted are already
    // missing and their figures drop out of m_latest before it is written.
    const auto clients = Clients();
    for (auto it = m_latest.begin(); it != m_latest.end();)
        it = clients.contains(it.key()) ? std::next(it) : m_latest.erase(it);
    if (ok && WriteLatest() && db.commit())
        return true;
    db.rollback();
    // The entries erased above are still in the file after the rollback, so they are fetched
    // again.
    m_latest = ReadLatest();
    return false;
}

// Location and name by id, for the readers whose blobs hold ids alone. A failed query gives an
// empty map, just as a file with no clients does.
QHash<qint64, std::pair<QString, QString>> HistoryStore::Clients() const
{
    QHash<qint64, std::pair<QString, QString>> clients;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (query.exec(u"SELECT id, location, name FROM clients"_s))
        while (query.next())
            clients.insert(query.value(0).toLongLong(),
                           {query.value(1).toString(), query.value(2).toString()});
    return clients;
}

// Served from m_latest without reading the blob again; only the names come from the database. The
// order is the hash's, so callers should not rely on it.
std::vector<HistoryEntry> HistoryStore::Latest() const
{
    std::vector<HistoryEntry> found;
    const auto clients = Clients();
    for (auto it = m_latest.cbegin(); it != m_latest.cend(); ++it) {
        const auto client = clients.constFind(it.key());
        if (client != clients.cend())
            found.push_back({client->first, client->second, it.value()});
    }
    return found;
}

// The time of the oldest among the newest count passes: with passes at 100, 200 and 300 and a
// count of 2 it is 200. With fewer passes than count it is the oldest there is, and with none MIN
// yields NULL, which reads as 0.
qint64 HistoryStore::StartOfLastPasses(int count) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(u"SELECT MIN(taken) FROM (SELECT taken FROM passes ORDER BY taken DESC"
                  u" LIMIT ?)"_s);
    query.addBindValue(count);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

// Hands over samples from since up to but not including until, oldest pass first and by location
// within a pass, with one pass unpacked at a time. False means that the query failed or that take
// asked to stop; the caller has to know which.
bool HistoryStore::ForEachSample(qint64 since, qint64 until,
                                 const std::function<bool(const HistorySample&)>& take) const
{
    const auto clients = Clients();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(u"SELECT taken, figures FROM passes WHERE taken >= ? AND taken < ?"
                  u" ORDER BY taken"_s);
    query.addBindValue(since);
    query.addBindValue(until);
    if (!query.exec())
        return false;
    std::vector<HistorySample> pass;
    while (query.next()) {
        const qint64 taken = query.value(0).toLongLong();
        pass.clear();
        // Undoes the scaling of WritePass: 250000 becomes a progress of 0.25, and 1500
        // milliseconds become 1.5 seconds.
        for (const auto& g : Groups(query.value(1).toByteArray())) {
            const auto client = clients.constFind(g[0]);
            if (client != clients.cend())
                pass.push_back({client->first, client->second, taken, g[2] / 1e6, g[3] / 1e3,
                                g[4] / 1e3, g[1] != 0});
        }
        std::sort(pass.begin(), pass.end(),
                  [](const auto& a, const auto& b) { return a.location < b.location; });
        for (const HistorySample& sample : pass)
            if (!take(sample))
                return false;
    }
    return true;
}

// Collects the whole range in memory, so a long one is better taken through ForEachSample. A
// failed query looks the same as an empty range.
std::vector<HistorySample> HistoryStore::Samples(qint64 since, qint64 until) const
{
    std::vector<HistorySample> found;
    ForEachSample(since, until, [&](const HistorySample& sample) {
        found.push_back(sample);
        return true;
    });
    return found;
}

std::vector<FinishedWorkUnit> HistoryStore::WorkUnits(qint64 since, qint64 until) const
{
    return ReadWorkUnits(since, until, false);
}

// Only the units that carry a task name; WorkUnits returns these and the others together.
std::vector<FinishedWorkUnit> HistoryStore::TaskEnds(qint64 since, qint64 until) const
{
    return ReadWorkUnits(since, until, true);
}

// A unit belongs to the range by its end, so one that started before since is included if it
// finished within it. Units ending in the same second keep the order they were stored in. The text
// put in for %1 is fixed here, while the times are bound.
std::vector<FinishedWorkUnit> HistoryStore::ReadWorkUnits(qint64 since, qint64 until,
                                                          bool tasksOnly) const
{
    std::vector<FinishedWorkUnit> found;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(u"SELECT c.location, w.name, w.started, w.finished, w.cpu_ms, w.wall_ms,"
                  u" w.task, w.project, w.project_url, w.outcome, w.exit_status"
                  u" FROM work_units w JOIN clients c ON c.id = w.client"
                  u" WHERE w.finished >= ? AND w.finished < ?%1 ORDER BY w.finished, w.id"_s.arg(
                      tasksOnly ? u" AND w.task <> ''"_s : QString()));
    query.addBindValue(since);
    query.addBindValue(until);
    if (!query.exec())
        return found;
    while (query.next()) {
        FinishedWorkUnit unit;
        unit.location = query.value(0).toString();
        unit.name = query.value(1).toString();
        unit.started = query.value(2).toLongLong();
        unit.finished = query.value(3).toLongLong();
        unit.cpuSeconds = query.value(4).toLongLong() / 1e3;
        unit.wallSeconds = query.value(5).toLongLong() / 1e3;
        unit.task = query.value(6).toString();
        unit.project = query.value(7).toString();
        unit.projectUrl = query.value(8).toString();
        const int outcome = query.value(9).toInt();
        // Any number other than 1 and 2 reads as finished.
        unit.outcome = outcome == 1   ? WorkUnitOutcome::Error
                       : outcome == 2 ? WorkUnitOutcome::Aborted
                                      : WorkUnitOutcome::Finished;
        unit.exitStatus = query.value(10).toInt();
        found.push_back(std::move(unit));
    }
    return found;
}

// Counts every outcome but finished, so aborted tasks as well as errors, over all the units still
// kept. A location without any is absent from the result and not listed with 0.
QHash<QString, int> HistoryStore::FailedTaskCounts() const
{
    QHash<QString, int> counts;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT c.location, COUNT(*) FROM work_units w JOIN clients c"
                    u" ON c.id = w.client WHERE w.outcome <> 0 GROUP BY c.location"_s))
        return counts;
    while (query.next())
        counts.insert(query.value(0).toString(), query.value(1).toInt());
    return counts;
}

// The conditions as the last pass with a told set left them, kept as plain numbers. An empty
// result can also mean a failed query.
QHash<QString, int> HistoryStore::Told() const
{
    QHash<QString, int> told;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT location, condition FROM told"_s))
        return told;
    while (query.next())
        told.insert(query.value(0).toString(), query.value(1).toInt());
    return told;
}

// Replaces the whole table, so conditions that no longer stand disappear. It relies on the
// transaction of WritePass: without one, a failure partway would leave the old set deleted and the
// new one incomplete.
bool HistoryStore::WriteTold(const QHash<QString, int>& told)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(u"DELETE FROM told"_s))
        return false;
    query.prepare(u"INSERT INTO told(location, condition) VALUES(?, ?)"_s);
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        query.addBindValue(it.key());
        query.addBindValue(it.value());
        if (!query.exec())
            return false;
    }
    return true;
}

// The hourly counterpart of Samples, for hours that Prune has summed. An hour is chosen by its
// start, so with since at 7300 the hour of 7200 is left out even though most of it lies in the
// range.
std::vector<HourlyFigures> HistoryStore::Hourly(qint64 since, qint64 until) const
{
    std::vector<HourlyFigures> found;
    const auto clients = Clients();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(u"SELECT hour, figures FROM hours WHERE hour >= ? AND hour < ? ORDER BY hour"_s);
    query.addBindValue(since);
    query.addBindValue(until);
    if (!query.exec())
        return found;
    while (query.next()) {
        const qint64 hour = query.value(0).toLongLong();
        const size_t first = found.size();
        for (const auto& g : Groups(query.value(1).toByteArray())) {
            const auto client = clients.constFind(g[0]);
            if (client != clients.cend())
                found.push_back(
                    {client->first, hour, int(g[1]), int(g[2]), g[3] / 1e6, g[4] / 1e3});
        }
        // Sorts only what this hour added, from first on, so the result stays in order of time and
        // goes by location within each hour.
        std::sort(found.begin() + qsizetype(first), found.end(),
                  [](const auto& a, const auto& b) { return a.location < b.location; });
    }
    return found;
}
