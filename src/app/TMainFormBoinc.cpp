// The main window's BOINC computers: each reading taken into its tasks' rows, and what it told
// kept for the history and the alerts.
#include "TMainForm.h"

#include "AlertKeeper.h"

void TMainForm::TakeComputerReading(ClientSample& computer)
{
    BoincWatch::Taken taken = m_boinc.TakeReading(Clients, computer, Services.Now());
    m_history.AddTaskEnds(std::move(taken.ended));
    m_alerts->AddTaskAlerts(std::move(taken.alerts));
}
