/*
 * Gathers the changes ClientAlerts finds and the queued task alerts, and passes them through
 * AlertBatcher to the notify callback. Look fills the batch; TellDue empties it or arms the
 * single-shot timer to ask again. Restore and ToldChange share m_toldKept, the conditions as last
 * kept.
 */
#include "AlertKeeper.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

AlertKeeper::AlertKeeper(Clock now, Notify notify, QObject* parent)
    : QObject(parent), m_now(std::move(now)), m_notify(std::move(notify)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AlertKeeper::TellDue);
}

void AlertKeeper::AddTaskAlerts(std::vector<ClientAlert> alerts)
{
    m_taskAlerts.insert(m_taskAlerts.end(), std::make_move_iterator(alerts.begin()),
                        std::make_move_iterator(alerts.end()));
}

void AlertKeeper::Look(const std::vector<ClientAlerts::Seen>& seen, AlertKinds chosen)
{
    std::vector<ClientAlert> told = m_alerts.Look(seen);
    told.insert(told.end(), std::make_move_iterator(m_taskAlerts.begin()),
                std::make_move_iterator(m_taskAlerts.end()));
    m_taskAlerts.clear();
    // Filtered only after ClientAlerts has recorded the conditions, so choosing a kind later does
    // not tell what already stood.
    told.erase(std::remove_if(
                   told.begin(), told.end(),
                   [chosen](const ClientAlert& alert) { return !(chosen & AlertBit(alert.kind)); }),
               told.end());
    if (told.empty())
        return;
    m_batch.Add(told, m_now());
    // A running timer already waits for this burst.
    if (!m_timer->isActive())
        TellDue();
}

void AlertKeeper::TellDue()
{
    const TDateTime now = m_now();
    if (const std::optional<AlertNotice> notice = m_batch.Due(now)) {
        if (m_notify)
            m_notify(*notice);
        return;
    }
    if (const TDateTime due = m_batch.DueAt(); due != 0) {
        // Rounded up so the timer does not fire early; the clamp limits the wait to one group
        // length if the clock is set back.
        const double ms = std::ceil((due - now) * SecondsPerDay * 1000);
        m_timer->start(int(std::clamp(ms, 1.0, AlertBatcher::GroupSeconds * 1000)));
    }
}

void AlertKeeper::Restore(const QHash<QString, int>& told)
{
    m_toldKept = told;
    m_alerts.Restore(told);
}

std::optional<QHash<QString, int>> AlertKeeper::ToldChange()
{
    QHash<QString, int> standing = m_alerts.Standing();
    if (standing == m_toldKept)
        return std::nullopt;
    m_toldKept = standing;
    return standing;
}
