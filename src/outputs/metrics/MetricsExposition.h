#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// One client's figures as Prometheus reads them. Figures a client does not have (no valid rate,
// no good reading yet) are left out rather than given as 0.
struct ClientMetrics
{
    QString name;
    QString computer;
    QString location; // as PublicLocation gives it
    double progress = 0;
    double cpuSeconds = 0;
    std::int32_t workUnitsFinished = 0;
    double secondsPerWorkUnit = 0; // 0: no valid figures
    bool stalled = false;
    bool failing = false;
    bool notAnswering = false;
    double lastGoodReadingAge = -1; // seconds; negative: no good reading this run
};

// A BOINC computer's view: whether it answers, and its tasks by state ("running", ...).
struct BoincComputerMetrics
{
    QString computer;
    bool answering = false;
    std::vector<std::pair<QString, int>> tasksByState;
};

// The tasks of one project on one computer that ended while the program watched.
struct BoincProjectMetrics
{
    QString computer;
    QString project;
    int finished = 0;
    int failed = 0; // in error, or aborted
};

// A running task, known by its computer, project and slot: a series per task name would grow
// without end.
struct BoincTaskMetrics
{
    QString computer;
    QString project;
    int slot = -1;
    double progress = 0;
};

// Everything one scrape shows: taken on the main thread after a pass, then only read.
struct MetricsSnapshot
{
    std::vector<ClientMetrics> clients;
    std::vector<BoincComputerMetrics> boincComputers;
    std::vector<BoincProjectMetrics> boincProjects;
    std::vector<BoincTaskMetrics> boincTasks;
    double workUnitsPerSecond = 0;
    std::int64_t samplesTaken = 0;
    double passSeconds = -1; // negative: no pass has ended yet
};

// The Prometheus text exposition format, version 0.0.4.
namespace MetricsExposition {

inline constexpr char ContentType[] = "text/plain; version=0.0.4; charset=utf-8";

QByteArray Text(const MetricsSnapshot& snapshot);

// A label value as the format writes it between quotes: backslash, quote and line feed escaped.
QByteArray EscapeLabelValue(const QString& value);

// A location fit to be shown to whoever scrapes: a user name or password written into it (as in
// smb://user:secret@server/share or boinc://user:key@host) is left out.
QString PublicLocation(const QString& location);

} // namespace MetricsExposition
