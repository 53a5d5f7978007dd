#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// One sample of one client, as the history keeps it. Times are Unix seconds.
struct HistorySample
{
    QString location; // the client's directory: what the history knows a client by
    QString name;     // the client's name when the sample was taken
    qint64 taken = 0;
    double progress = 0;   // 0 to 1
    double cpuSeconds = 0; // of the work unit in progress
    bool good = false;     // the reading succeeded
};

// A work unit a client finished.
struct FinishedWorkUnit
{
    QString location;
    QString name;
    qint64 started = 0;
    qint64 finished = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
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

// The program's history in an SQLite file: every sample for two days, then hourly figures per
// client, and every finished work unit. Versioned: an older file is brought up to date when it is
// opened. One object per thread; it is not shared between threads.
class HistoryStore
{
public:
    static constexpr int SchemaVersion = 2;
    static constexpr qint64 KeepSamplesSeconds = 48 * 3600;

    // Opens the history at path, making it when there is none. A file that cannot be opened, or
    // fails its check, is moved aside as path.damaged-TIME and a new one started; told then
    // holds a sentence for the user. Null only when no history can be kept there at all.
    static std::unique_ptr<HistoryStore> Open(const QString& path, QString* told = nullptr);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // One sampling pass, in one transaction: a kill loses at most the pass being written.
    bool WritePass(const std::vector<HistorySample>& samples,
                   const std::vector<FinishedWorkUnit>& finished);
    // Turns the samples taken before now - KeepSamplesSeconds into hourly figures.
    bool Prune(qint64 now);

    std::vector<HistorySample> Samples(qint64 since, qint64 until) const;
    std::vector<FinishedWorkUnit> WorkUnits(qint64 since, qint64 until) const;
    std::vector<HourlyFigures> Hourly(qint64 since, qint64 until) const;

    // The work units finished and the samples taken in [since, until) as CSV (RFC 4180, UTF-8,
    // times in ISO 8601 UTC): one row per work unit, then one per sample.
    bool ExportCsv(QIODevice& out, qint64 since, qint64 until) const;

    // The first version's tables, for the test of bringing such a file up to date.
    static bool CreateFirstVersion(const QString& path);

private:
    explicit HistoryStore(QString connection);
    std::optional<qint64> ClientId(const QString& location, const QString& name);

    QString m_connection;
};
