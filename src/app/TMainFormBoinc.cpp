// The main window's BOINC computers: each reading taken into its tasks' rows, and what it told
// kept for the history and the alerts.
#include "TMainForm.h"

#include "AlertKeeper.h"

void TMainForm::TakeComputerReading(ClientSample& computer)
{
    BoincWatch::Taken taken = m_boinc.TakeReading(Clients, computer, Services.Now());
    m_taskEnds.insert(m_taskEnds.end(), std::make_move_iterator(taken.ended.begin()),
                      std::make_move_iterator(taken.ended.end()));
    m_alerts->AddTaskAlerts(std::move(taken.alerts));
}
