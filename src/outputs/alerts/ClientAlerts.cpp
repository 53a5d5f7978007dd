/*
 * Decides what condition each client is in and which changes of condition are worth telling.
 * ConditionOf reduces a sample to one ClientCondition, which ClientsSummary counts and
 * ClientAlerts::Look compares with the one remembered for the same location. The resulting alerts
 * are held by AlertBatcher until their burst is due, then become one notice. Conditions carried
 * over from an earlier run wait in m_restored until their client is seen again, so Restore has to
 * come before the first Look to have its effect.
 */
#include "ClientAlerts.h"

#include "ClientSample.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A task's error is told from its end, once, whether or not a reading ever showed its row.
std::optional<AlertKind> KindOf(ClientCondition condition)
{
    switch (condition) {
    case ClientCondition::Stalled:
        return AlertKind::Stalled;
    case ClientCondition::Failing:
        return AlertKind::Failing;
    case ClientCondition::NotAnswering:
        return AlertKind::NotAnswering;
    case ClientCondition::DeadlineAtRisk:
        return AlertKind::DeadlineAtRisk;
    case ClientCondition::OutOfWork:
        return AlertKind::OutOfWork;
    case ClientCondition::Suspended:
        return AlertKind::Suspended;
    case ClientCondition::PasswordRefused:
        return AlertKind::PasswordRefused;
    // Without a kind a condition is neither alerted nor listed by Standing, and leaving it for
    // Working does not count as a recovery.
    default:
        return std::nullopt;
    }
}

// The first match wins, so the order ranks the conditions: a failed reading hides what the
// computer last said of itself, and a suspended computer is not also reported as out of work.
ClientCondition ComputerCondition(const ClientSample& sample, bool notAnswering)
{
    using Failure = BoincComputerReading::Failure;
    if (sample.ReadAt == 0)
        return notAnswering ? ClientCondition::NotAnswering : ClientCondition::NotRead;
    if (sample.SampleState != 2) {
        // A refused password is a definite reply, so it is told at the first failure, while other
        // failures wait for a second.
        if (sample.Standing.failure == Failure::PasswordRefused)
            return ClientCondition::PasswordRefused;
        // One reading lost is no word yet: a reply lost on a lossy link comes at the next.
        return sample.FailedReadings >= 2 ? ClientCondition::NotAnswering
                                          : ClientCondition::NotRead;
    }
    if (notAnswering)
        return ClientCondition::NotAnswering;
    if (sample.Standing.suspendReasons != 0)
        return ClientCondition::Suspended;
    return sample.Standing.outOfWork ? ClientCondition::OutOfWork : ClientCondition::Working;
}

ClientCondition TaskCondition(const BoincTaskView& task, bool stalled)
{
    switch (task.state) {
    case BoincTaskState::Error:
    case BoincTaskState::UploadFailed:
        return ClientCondition::TaskError;
    case BoincTaskState::SuspendedByUser:
    case BoincTaskState::SuspendedByClient:
        return ClientCondition::Suspended;
    // Only a running task can stall; one that waits makes no progress anyway. Stalled outranks a
    // deadline at risk.
    case BoincTaskState::Running:
        if (stalled)
            return ClientCondition::Stalled;
        return task.deadlineAtRisk ? ClientCondition::DeadlineAtRisk : ClientCondition::Working;
    default:
        return task.deadlineAtRisk ? ClientCondition::DeadlineAtRisk : ClientCondition::Idle;
    }
}
} // namespace

QString ConditionWords(ClientCondition condition)
{
    // With no default, a compiler can warn when a new condition has no words; a value outside the
    // enumeration falls through to the empty text.
    switch (condition) {
    case ClientCondition::NotRead:
        return u"Not read yet"_s;
    case ClientCondition::Working:
        return u"Working"_s;
    case ClientCondition::Stalled:
        return u"Stalled"_s;
    case ClientCondition::Failing:
        return u"Cannot be read"_s;
    case ClientCondition::NotAnswering:
        return u"Not answering"_s;
    case ClientCondition::Idle:
        return u"Idle"_s;
    case ClientCondition::Suspended:
        return u"Suspended"_s;
    case ClientCondition::OutOfWork:
        return u"Out of work"_s;
    case ClientCondition::PasswordRefused:
        return u"Password refused"_s;
    case ClientCondition::TaskError:
        return u"Error"_s;
    case ClientCondition::DeadlineAtRisk:
        return u"Deadline at risk"_s;
    }
    return QString();
}

ClientCondition ConditionOf(const ClientSample& sample, bool stalled, bool notAnswering)
{
    if (sample.Kind == ClientKind::BoincComputer)
        return ComputerCondition(sample, notAnswering);
    // A task of a computer that does not answer now is as it was last seen: no word of it.
    if (sample.Kind == ClientKind::BoincTask)
        return sample.FailedReadings > 0 ? ClientCondition::NotRead
                                         : TaskCondition(sample.TaskView, stalled);
    if (sample.ReadAt == 0)
        return notAnswering ? ClientCondition::NotAnswering : ClientCondition::NotRead;
    // One failed reading alone is no word yet: a file caught while its client rewrote it, or a
    // task slot between two tasks, reads well again at the next pass.
    if (sample.SampleState != 2) {
        // An idle slot is an expected state, so it is reported at once, however many readings have
        // failed.
        if (sample.SlotIdle)
            return ClientCondition::Idle;
        return sample.FailedReadings >= 2 ? ClientCondition::Failing : ClientCondition::NotRead;
    }
    // Tested before stalled, because a client that does not answer shows old progress and may look
    // stalled as well.
    if (notAnswering)
        return ClientCondition::NotAnswering;
    return stalled ? ClientCondition::Stalled : ClientCondition::Working;
}

// Each condition handled here adds to exactly one counter, so the counters together give the
// number of clients. A deadline at risk counts as stalled.
ClientsSummary ClientsSummary::Of(const std::vector<ClientCondition>& conditions)
{
    ClientsSummary summary;
    for (const ClientCondition condition : conditions) {
        switch (condition) {
        case ClientCondition::Working:
            ++summary.working;
            break;
        case ClientCondition::Stalled:
            ++summary.stalled;
            break;
        case ClientCondition::Failing:
        case ClientCondition::NotAnswering:
        case ClientCondition::PasswordRefused:
        case ClientCondition::TaskError:
            ++summary.failing;
            break;
        case ClientCondition::DeadlineAtRisk:
            ++summary.stalled;
            break;
        case ClientCondition::NotRead:
            ++summary.waiting;
            break;
        case ClientCondition::Idle:
        case ClientCondition::Suspended:
        case ClientCondition::OutOfWork:
            ++summary.resting;
            break;
        }
    }
    return summary;
}

QString ClientsSummary::Hint(double workUnitsPerHour) const
{
    // Waiting clients are in the total but not named: three working and one not yet read give "4
    // clients: 3 working, 0 stalled, 0 failing".
    const int all = working + stalled + failing + waiting + resting;
    // Idle BOINC tasks and computers out of work are only named when there are some.
    return u"%1 %2: %3 working, %4 stalled, %5 failing%6; %7 WU/hour"_s.arg(all)
        .arg(all == 1 ? u"client"_s : u"clients"_s)
        .arg(working)
        .arg(stalled)
        .arg(failing)
        .arg(resting > 0 ? u", %1 idle"_s.arg(resting) : QString())
        .arg(QString::asprintf("%.2f", workUnitsPerHour));
}

// Compares every client with m_last, keyed by location, and builds the next m_last in a separate
// map. A client seen for the first time starts from NotRead, so one already stalled is told at
// once, while one already working is not called recovered.
std::vector<ClientAlert> ClientAlerts::Look(const std::vector<Seen>& clients)
{
    std::vector<ClientAlert> alerts;
    QHash<QString, Last> now;
    now.reserve(qsizetype(clients.size()));
    for (const Seen& client : clients) {
        const auto last = m_last.constFind(client.location);
        bool known = last != m_last.cend();
        ClientCondition before = known ? last->condition : ClientCondition::NotRead;
        // A condition told in the last run is not told again while it stands.
        if (!known && !m_restored.isEmpty()) {
            if (const auto restored = m_restored.constFind(client.location);
                restored != m_restored.cend()) {
                before = *restored;
                // Taken out once used: from here on m_last carries the condition, and a leftover
                // entry would override it in Standing.
                m_restored.erase(restored);
                if (client.condition == ClientCondition::NotRead) {
                    // Not read yet, so the restored condition is carried into m_last; the next
                    // look then compares with it, and Standing still lists it.
                    now.insert(client.location, {before, client.workUnits});
                    continue;
                }
            }
        }
        // Until its first reading comes back a client keeps the condition it had.
        const ClientCondition condition =
            client.condition == ClientCondition::NotRead && known ? before : client.condition;
        // Stalled to Working gives Recovered and Idle to Working gives nothing. Stalled to Idle is
        // silent too, and a later Working is then no recovery, as Idle has become the condition
        // before.
        if (condition != before) {
            if (const std::optional<AlertKind> kind = KindOf(condition))
                alerts.push_back({*kind, client.location, client.name, QString()});
            else if (condition == ClientCondition::Working && KindOf(before))
                alerts.push_back({AlertKind::Recovered, client.location, client.name, QString()});
        }
        // The first look only sets the count to compare with. A rise from 4 to 7 gives one alert,
        // and a fall just becomes the new base.
        if (known && client.workUnits > last->workUnits)
            alerts.push_back(
                {AlertKind::WorkUnitFinished, client.location, client.name, QString()});
        now.insert(client.location, {condition, client.workUnits});
    }
    // A removed client is forgotten: added again, it is a new client.
    m_last = std::move(now);
    return alerts;
}

// The conditions are returned as plain ints for keeping, so renumbering ClientCondition would
// change what kept values mean on Restore.
QHash<QString, int> ClientAlerts::Standing() const
{
    QHash<QString, int> standing;
    for (auto it = m_last.cbegin(); it != m_last.cend(); ++it)
        if (KindOf(it->condition))
            standing.insert(it.key(), int(it->condition));
    // Kept from the last run and not seen again yet: still standing as far as is known.
    for (auto it = m_restored.cbegin(); it != m_restored.cend(); ++it)
        standing.insert(it.key(), int(*it));
    return standing;
}

void ClientAlerts::Restore(const QHash<QString, int>& standing)
{
    // Numbers outside the range are dropped before the cast. DeadlineAtRisk is the upper limit, so
    // a condition added after it would not be restored until the limit is moved.
    for (auto it = standing.cbegin(); it != standing.cend(); ++it)
        if (it.value() >= 0 && it.value() <= int(ClientCondition::DeadlineAtRisk))
            m_restored.insert(it.key(), ClientCondition(it.value()));
}

void AlertBatcher::Add(const std::vector<ClientAlert>& alerts, TDateTime now)
{
    if (alerts.empty())
        return;
    // Only the first alert of a burst sets the time; later ones join it without putting the notice
    // off.
    if (m_held.empty())
        m_since = now;
    m_held.insert(m_held.end(), alerts.begin(), alerts.end());
}

std::optional<AlertNotice> AlertBatcher::Due(TDateTime now)
{
    // In whole milliseconds: day fractions do not add up exactly.
    if (m_held.empty() ||
        std::llround((now - m_since) * SecondsPerDay * 1000) < GroupSeconds * 1000)
        return std::nullopt;
    // Built before the list is cleared, so the next Add starts a new burst with its own time.
    const AlertNotice notice = NoticeOf(m_held);
    m_held.clear();
    return notice;
}

QString AlertBatcher::Sentence(const ClientAlert& alert)
{
    switch (alert.kind) {
    case AlertKind::Stalled:
        return u"%1 has stalled"_s.arg(alert.name);
    case AlertKind::Failing:
        return u"%1 cannot be read"_s.arg(alert.name);
    case AlertKind::NotAnswering:
        return u"%1 is not answering"_s.arg(alert.name);
    case AlertKind::Recovered:
        return u"%1 is working again"_s.arg(alert.name);
    case AlertKind::WorkUnitFinished:
        // Alerts made by ClientAlerts::Look have an empty detail and take the shorter sentence.
        return alert.detail.isEmpty() ? u"%1 finished a work unit"_s.arg(alert.name)
                                      : u"%1 finished %2"_s.arg(alert.name, alert.detail);
    case AlertKind::TaskError:
        // Both texts go into one arg() call, so a "%2" inside a client's name is not taken for a
        // placeholder.
        return u"%1: %2"_s.arg(alert.name, alert.detail);
    case AlertKind::DeadlineAtRisk:
        return u"%1 may miss its deadline"_s.arg(alert.name);
    case AlertKind::OutOfWork:
        return u"%1 is out of work"_s.arg(alert.name);
    case AlertKind::Suspended:
        return u"%1 is suspended"_s.arg(alert.name);
    case AlertKind::PasswordRefused:
        return u"%1 refuses the password"_s.arg(alert.name);
    }
    return {};
}

AlertNotice AlertBatcher::NoticeOf(const std::vector<ClientAlert>& alerts)
{
    // A single alert becomes the title itself, with the client's location below it.
    if (alerts.size() == 1)
        return {Sentence(alerts.front()), alerts.front().location};
    QStringList lines;
    constexpr size_t Listed = 8;
    for (size_t i = 0; i < std::min(Listed, alerts.size()); ++i)
        lines << Sentence(alerts[i]);
    // Ten alerts give eight sentences and "and 2 more", under a title that counts all ten.
    if (alerts.size() > Listed)
        lines << u"and %1 more"_s.arg(alerts.size() - Listed);
    return {u"%1 changes among the SETI clients"_s.arg(alerts.size()), lines.join(u'\n')};
}
