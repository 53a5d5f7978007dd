#pragma once

#include "ClientAlerts.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

// The main window's alerts: what each look at the clients found changed, and the BOINC tasks'
// ends since the last, told as one desktop notice per burst of the kinds the user chose; and the
// conditions told, kept with the history so that one still standing after a restart is not told
// again. Main thread only.
class AlertKeeper : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<TDateTime()>;
    using Notify = std::function<void(const AlertNotice& notice)>;
    AlertKeeper(Clock now, Notify notify, QObject* parent = nullptr);

    // Alerts of tasks a computer's reading found ended, told with the next look.
    void AddTaskAlerts(std::vector<ClientAlert> alerts);
    // A look at every client: its changes of the chosen kinds are told, a burst at a time.
    void Look(const std::vector<ClientAlerts::Seen>& seen, AlertKinds chosen);

    // Shows the notice of the held burst if its time has come (the keeper's timer asks too).
    void TellDue();

    // The conditions told as the history kept them at the last run.
    void Restore(const QHash<QString, int>& told);
    // The conditions told now, when they changed since the history last kept them.
    std::optional<QHash<QString, int>> ToldChange();

private:
    Clock m_now;
    Notify m_notify;
    ClientAlerts m_alerts;
    AlertBatcher m_batch;
    QTimer* m_timer;
    std::vector<ClientAlert> m_taskAlerts;
    QHash<QString, int> m_toldKept;
};
