#pragma once

#include "DateTime.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;

class QIODevice;

// What a client's observation needs to go on after a restart as if there had been none.
struct ResumeFigures
{
    TDateTime StartTime = 0;
    TDateTime LastChangeTime = 0;
    std::int32_t WorkUnitsSeen = 0;
    double CpuSeconds = 0;
    double RealSeconds = 0;
    double Progress = 0;
    double StartProgress = 0;
    std::uint8_t SampleState = 0;

    bool operator==(const ResumeFigures& other) const;
    bool operator!=(const ResumeFigures& other) const { return !(*this == other); }
};

// One client at one pass. The history knows a client by its location.
struct HistoryEntry
{
    QString location;
    QString name;
    ResumeFigures figures;
};

// How a work unit ended: a classic client's always finish; a BOINC task may end in error, or
// be aborted. Stored as these numbers.
enum class WorkUnitOutcome
{
    Finished = 0,
    Error = 1,
    Aborted = 2
};

// A work unit a client finished, or a BOINC task that ended. Times are Unix seconds.
struct FinishedWorkUnit
{
    FinishedWorkUnit() = default;
    FinishedWorkUnit(QString location_, QString name_, qint64 started_, qint64 finished_,
                     double cpuSeconds_, double wallSeconds_)
        : location(std::move(location_)), name(std::move(name_)), started(started_),
          finished(finished_), cpuSeconds(cpuSeconds_), wallSeconds(wallSeconds_)
    {
    }

    QString location; // the client's, or the BOINC computer's
    QString name;     // the client's, or the computer's
    qint64 started = 0;
    qint64 finished = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0; // a BOINC task's run time, as its client counts it
    // A BOINC task's: its name, its project's name and address, and how it ended.
    QString task;
    QString project;
    QString projectUrl;
    WorkUnitOutcome outcome = WorkUnitOutcome::Finished;
    int exitStatus = 0;
};

// One sampling pass as it is kept: every client's figures at the pass's time.
struct HistoryPass
{
    qint64 taken = 0; // Unix seconds
    std::vector<HistoryEntry> clients;
    std::vector<FinishedWorkUnit> finished;
    // The conditions told of the clients, when they changed since the last pass: kept, so that
    // a condition that still stands after a restart is not told again.
    std::optional<QHash<QString, int>> told = std::nullopt;
    // False for the figures taken as the program stops: they are the clients' last figures, but
    // no pass the Graph drew.
    bool kept = true;
};

// One client's sample as it reads back: the figures the pages draw, kept at a pass.
struct HistorySample
{
    QString location;
    QString name;
    qint64 taken = 0;
    double progress = 0;   // 0 to 1
    double cpuSeconds = 0; // of the work unit in progress
    double realSeconds = 0;
    bool good = false; // the last reading succeeded
};

// A client's samples of one hour, kept once the samples themselves are pruned.
struct HourlyFigures
{
    QString location;
    qint64 hour = 0; // Unix seconds of the hour's start
    int samples = 0;
    int goodSamples = 0;
    double lastProgress = 0;
    double lastCpuSeconds = 0;
};

// The program's history in an SQLite file: every pass for two days, then hourly figures per
// client, every finished work unit, and each client's last figures. A pass is one row holding
// every client, so that a thousand clients cost one write. Versioned: an older file is brought
// up to date when it is opened. One object per thread; it is not shared between threads.
class HistoryStore
{
public:
    static constexpr int SchemaVersion = 3;
    static constexpr qint64 KeepSamplesSeconds = 48 * 3600;

    // Where the program keeps its history: the user's data folder for it.
    static QString DefaultPath();

    // Opens the history at path, making it and its folder when there is none. A file that
    // cannot be opened, or fails its check, is moved aside as path.damaged-TIME and a new one
    // started; told then holds a sentence for the user. Null only when no history can be kept
    // there at all (told says so too). The full check reads the whole file; without it only a
    // file that is no database at all is found out, which is what a quick look at start needs.
    static std::unique_ptr<HistoryStore> Open(const QString& path, QString* told = nullptr,
                                              bool fullCheck = true);
    // Opens the history only to read it, beside a program that may be writing it: nothing is
    // moved, made or brought up to date. Null, with the reason in failure, when it cannot.
    static std::unique_ptr<HistoryStore> OpenToRead(const QString& path, QString* failure);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // One sampling pass, in one transaction: a kill loses at most the pass being written.
    bool WritePass(const HistoryPass& pass);
    // Turns the passes taken before now - KeepSamplesSeconds into hourly figures, whole hours
    // only.
    bool Prune(qint64 now);
    // Deletes every figure of the clients whose locations are not in keep.
    bool ForgetClientsExcept(const QStringList& keep);

    // Each client's figures at its last pass, removed clients included.
    std::vector<HistoryEntry> Latest() const;
    // The time of the count-th newest pass (the oldest of the newest count), or of the oldest
    // if there are fewer; 0 when there is none.
    qint64 StartOfLastPasses(int count) const;
    // Every client of every pass taken in [since, until), by time, then location.
    std::vector<HistorySample> Samples(qint64 since, qint64 until) const;
    // Hands take every sample of [since, until) in the order Samples gives, without holding
    // them all; stops when take returns false.
    bool ForEachSample(qint64 since, qint64 until,
                       const std::function<bool(const HistorySample&)>& take) const;
    std::vector<FinishedWorkUnit> WorkUnits(qint64 since, qint64 until) const;
    // The BOINC tasks that ended in [since, until): only they name a task.
    std::vector<FinishedWorkUnit> TaskEnds(qint64 since, qint64 until) const;
    // Per location, the BOINC tasks that ended in error or were aborted, ever.
    QHash<QString, int> FailedTaskCounts() const;
    // The conditions told of the clients as the last pass that changed them kept them.
    QHash<QString, int> Told() const;
    std::vector<HourlyFigures> Hourly(qint64 since, qint64 until) const;

    // The work units finished and the samples taken in [since, until) as CSV (RFC 4180, UTF-8,
    // times in ISO 8601 UTC): one row per work unit, then one per sample. A sample's wall
    // seconds are the real time its work unit is estimated to take.
    bool ExportCsv(QIODevice& out, qint64 since, qint64 until) const;

    // "finished", "error" or "aborted", as the CSV export and the History page say it.
    static QString OutcomeWord(WorkUnitOutcome outcome);

    // The first version's tables, for the test of bringing such a file up to date.
    static bool CreateFirstVersion(const QString& path);

private:
    explicit HistoryStore(QString connection);
    std::optional<qint64> ClientId(const QString& location, const QString& name);
    bool WriteLatest();
    bool WriteTold(const QHash<QString, int>& told);
    std::vector<FinishedWorkUnit> ReadWorkUnits(qint64 since, qint64 until, bool tasksOnly) const;
    QHash<qint64, ResumeFigures> ReadLatest() const;
    // Location and name of every client id; ids of forgotten clients are missing.
    QHash<qint64, std::pair<QString, QString>> Clients() const;

    QString m_connection;
    QHash<QString, qint64> m_ids;
    QHash<qint64, QString> m_names;
    QHash<qint64, ResumeFigures> m_latest; // each client's last figures, as in the file
    // The two statements that give a client its id, made once: a pass that meets a thousand new
    // clients would otherwise compile them two thousand times.
    std::unique_ptr<QSqlQuery> m_upsertClient;
    std::unique_ptr<QSqlQuery> m_findClient;
};
