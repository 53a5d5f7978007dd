/*
 * Turns readings of the clients into what the user is told. ConditionOf ranks one client's record
 * into a condition; ClientsSummary counts such conditions, while ClientAlerts::Look compares them
 * with the look before and gives the differences as alerts. AlertBatcher gathers alerts and hands
 * them out as one notice. Look and the batcher keep state between calls, and the batcher takes the
 * time from its caller.
 */
#include "ClientAlerts.h"

#include "ClientSample.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Empty for Working and NotRead, so Look also uses it to ask whether a client was in trouble
// before.
std::optional<AlertKind> KindOf(ClientCondition condition)
{
    switch (condition) {
    case ClientCondition::Stalled:
        return AlertKind::Stalled;
    case ClientCondition::Failing:
        return AlertKind::Failing;
    case ClientCondition::NotAnswering:
        return AlertKind::NotAnswering;
    default:
        return std::nullopt;
    }
}
} // namespace

ClientCondition ConditionOf(const ClientSample& sample, bool stalled, bool notAnswering)
{
    if (sample.ReadAt == 0)
        return notAnswering ? ClientCondition::NotAnswering : ClientCondition::NotRead;
    // One failed reading alone is no word yet: a file caught while its client rewrote it, or a
    // task slot between two tasks, reads well again at the next pass.
    if (sample.SampleState != 2)
        return sample.FailedReadings >= 2 ? ClientCondition::Failing : ClientCondition::NotRead;
    // Reached only when the last reading was good: two failed readings stay Failing even while a
    // further read is overdue.
    if (notAnswering)
        return ClientCondition::NotAnswering;
    return stalled ? ClientCondition::Stalled : ClientCondition::Working;
}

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
            ++summary.failing;
            break;
        case ClientCondition::NotRead:
            ++summary.waiting;
            break;
        }
    }
    return summary;
}

QString ClientsSummary::Hint(double workUnitsPerHour) const
{
    // Each condition lands in exactly one counter, so the sum is the number of clients. Waiting
    // ones show only in this total: three working and one waiting read "4 clients: 3 working, 0
    // stalled, 0 failing".
    const int all = working + stalled + failing + waiting;
    return u"%1 %2: %3 working, %4 stalled, %5 failing; %6 WU/hour"_s.arg(all)
        .arg(all == 1 ? u"client"_s : u"clients"_s)
        .arg(working)
        .arg(stalled)
        .arg(failing)
        .arg(QString::asprintf("%.2f", workUnitsPerHour));
}

std::vector<ClientAlert> ClientAlerts::Look(const std::vector<Seen>& clients)
{
    std::vector<ClientAlert> alerts;
    // Built afresh while m_last stays untouched: two entries with one location are both compared
    // with the earlier look, and the later entry is the one remembered.
    QHash<QString, Last> now;
    now.reserve(qsizetype(clients.size()));
    for (const Seen& client : clients) {
        const auto last = m_last.constFind(client.location);
        const bool known = last != m_last.cend();
        // Until its first reading comes back a client keeps the condition it had.
        const ClientCondition condition = client.condition == ClientCondition::NotRead && known
                                              ? last->condition
                                              : client.condition;
        const ClientCondition before = known ? last->condition : ClientCondition::NotRead;
        // Failing, then NotRead, then Working gives a single Recovered, at the last step, because
        // the NotRead look carried Failing over. NotRead to Working gives nothing.
        if (condition != before) {
            if (const std::optional<AlertKind> kind = KindOf(condition))
                alerts.push_back({*kind, client.location, client.name});
            else if (condition == ClientCondition::Working && KindOf(before))
                alerts.push_back({AlertKind::Recovered, client.location, client.name});
        }
        // A rise from 5 to 8 gives one alert, not three. A fall gives none, but the lower count
        // becomes the base for the next look.
        if (known && client.workUnits > last->workUnits)
            alerts.push_back({AlertKind::WorkUnitFinished, client.location, client.name});
        now.insert(client.location, {condition, client.workUnits});
    }
    // A removed client is forgotten: added again, it is a new client.
    m_last = std::move(now);
    return alerts;
}

void AlertBatcher::Add(const std::vector<ClientAlert>& alerts, TDateTime now)
{
    if (alerts.empty())
        return;
    // Only the first alert of a burst sets the time, so later ones cannot put the notice off:
    // alerts added at 0 s and 2 s both fall due at 3 s.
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
    // Built before the clearing, which lets the next Add start a new burst.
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
        return u"%1 finished a work unit"_s.arg(alert.name);
    }
    return {};
}

AlertNotice AlertBatcher::NoticeOf(const std::vector<ClientAlert>& alerts)
{
    // A lone alert has its sentence as the summary and the client's location as the body.
    if (alerts.size() == 1)
        return {Sentence(alerts.front()), alerts.front().location};
    QStringList lines;
    constexpr size_t Listed = 8;
    for (size_t i = 0; i < std::min(Listed, alerts.size()); ++i)
        lines << Sentence(alerts[i]);
    // Ten alerts give eight sentences and "and 2 more"; the summary still counts all ten.
    if (alerts.size() > Listed)
        lines << u"and %1 more"_s.arg(alerts.size() - Listed);
    return {u"%1 changes among the SETI clients"_s.arg(alerts.size()), lines.join(u'\n')};
}
