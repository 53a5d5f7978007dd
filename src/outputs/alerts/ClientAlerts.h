#pragma once

#include "DateTime.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// How a client stands, as the grid's icon shows it.
enum class ClientCondition
{
    NotRead, // no reading asked for has come back yet
    Working,
    Stalled,
    Failing,
    NotAnswering,
    // A BOINC task at rest (waiting, ready to start, uploading, ready to report, aborted), or a
    // task slot's folder with no task in it: nothing to compute, nothing wrong.
    Idle,
    Suspended,       // a BOINC task, or a whole computer, suspended
    OutOfWork,       // a BOINC computer with no task left to compute
    PasswordRefused, // a BOINC computer that refuses the password, or wants one not given
    TaskError,       // a BOINC task that ended in error
    DeadlineAtRisk   // a BOINC task that will not be done by its deadline at the rate observed
};

struct ClientSample;

// A client's condition as its grid icon shows it: not answering before stalled, failed readings
// before both, though only from the second in a row. Until this run's first reading comes back a
// client is not read, unless that reading is overdue: figures kept from before a restart would tell
// of stalls long over.
// A BOINC computer's condition comes from its standing, a task's from its state: a task is
// stalled only while it runs.
ClientCondition ConditionOf(const ClientSample& sample, bool stalled, bool notAnswering);
// "Working", "Stalled", "Not answering", "Out of work", ... as a row's hint says it.
QString ConditionWords(ClientCondition condition);

// What the tray tells of all clients at once: whether every one is well, and the counts.
struct ClientsSummary
{
    int working = 0;
    int stalled = 0;
    int failing = 0; // cannot be read, or not answering
    int waiting = 0; // not read yet
    int resting = 0; // idle, suspended or out of work: nothing wrong, nothing computed
    bool AllWell() const { return stalled == 0 && failing == 0; }
    // "4 clients: 3 working, 1 stalled, 0 failing; 0.88 WU/hour"
    QString Hint(double workUnitsPerHour) const;
    static ClientsSummary Of(const std::vector<ClientCondition>& conditions);
};

enum class AlertKind
{
    Stalled,
    Failing,
    NotAnswering,
    Recovered,
    WorkUnitFinished,
    TaskError, // a BOINC task ended in error, or was aborted
    DeadlineAtRisk,
    OutOfWork,
    Suspended,
    PasswordRefused
};

// The kinds the user chose to be told of, one bit per kind.
using AlertKinds = unsigned;
constexpr AlertKinds AlertBit(AlertKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}
// Trouble is told unless the user says otherwise; good news only when asked for.
constexpr AlertKinds DefaultAlertKinds =
    AlertBit(AlertKind::Stalled) | AlertBit(AlertKind::Failing) |
    AlertBit(AlertKind::NotAnswering) | AlertBit(AlertKind::TaskError) |
    AlertBit(AlertKind::DeadlineAtRisk) | AlertBit(AlertKind::OutOfWork) |
    AlertBit(AlertKind::PasswordRefused);
constexpr AlertKinds AllAlertKinds = (1u << 10) - 1;
// The kinds an earlier version knew: a choice it stored says nothing of the others.
constexpr AlertKinds FirstAlertKinds = (1u << 5) - 1;

struct ClientAlert
{
    AlertKind kind;
    QString location;
    QString name;
    QString detail =
        QString(); // what a BOINC task's alert adds: "task t2 (Vantorel test): exit status 42"
};

// Tells what changed about the clients since the last look: each change of condition once, for
// as long as the new condition lasts, and each finished work unit. A client first seen in
// trouble is told at once; one first seen working is not.
class ClientAlerts
{
public:
    struct Seen
    {
        QString location;
        QString name;
        ClientCondition condition = ClientCondition::NotRead;
        int workUnits = 0;
    };

    std::vector<ClientAlert> Look(const std::vector<Seen>& clients);

    // The conditions told and still standing, by location, as they are to be kept for the next
    // run; Restore gives them back then, so that what still stands is not told again.
    QHash<QString, int> Standing() const;
    void Restore(const QHash<QString, int>& standing);

private:
    struct Last
    {
        ClientCondition condition;
        int workUnits;
    };
    QHash<QString, Last> m_last;
    // Conditions kept from the last run, for clients not seen yet in this one: a BOINC task's
    // row comes only with its computer's first reading.
    QHash<QString, ClientCondition> m_restored;
};

// What one desktop notification says.
struct AlertNotice
{
    QString summary;
    QString body;
};

// Holds alerts for a few seconds from the first of a burst, so that many arriving together (a
// server gone, with all its clients) make one notice instead of a flood.
class AlertBatcher
{
public:
    static constexpr double GroupSeconds = 3;

    void Add(const std::vector<ClientAlert>& alerts, TDateTime now);
    // The notice due at now, if the burst's time is up.
    std::optional<AlertNotice> Due(TDateTime now);
    // When the held burst falls due; 0 when none is held.
    TDateTime DueAt() const { return m_held.empty() ? 0 : m_since + GroupSeconds / SecondsPerDay; }

    static AlertNotice NoticeOf(const std::vector<ClientAlert>& alerts);
    static QString Sentence(const ClientAlert& alert);

private:
    std::vector<ClientAlert> m_held;
    TDateTime m_since = 0;
};
