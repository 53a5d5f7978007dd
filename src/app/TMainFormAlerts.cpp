// The main window's watch over its clients: desktop notifications of the changes the user chose,
// and the tray icon that shows them all.
#include "TMainForm.h"

#include "AlertKeeper.h"
#include "AppWindows.h"
#include "ClientTrayIcon.h"
#include "DesktopNotifications.h"
#include "Statistics.h"
#include "TOptionsPage.h"
#include "TSplashScnForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

void TMainForm::BuildAlerts()
{
    NotifyListBox = TabOptions->NotifyListBox;
    TrayCheckBox = TabOptions->TrayCheckBox;
    m_alerts = new AlertKeeper(
        Services.Now, [this](const AlertNotice& notice) { NotifyDesktop(notice); }, this);

    Notifications = new DesktopNotifications(this);
    connect(Notifications, &DesktopNotifications::availabilityChanged, TabOptions,
            &TOptionsPage::SetNotificationServiceAvailable);
    TabOptions->SetNotificationServiceAvailable(Services.Notify != nullptr);
    if (!Services.Notify)
        Notifications->Probe();
    // The tray is asked for at every pass (WatchClients), the first of which waits for the
    // window's first paint: the first question to the desktop's tray is a round trip on its bus.
}

void TMainForm::MakeTrayIcon()
{
    TrayIcon = new ClientTrayIcon(this);
    connect(TrayIcon, &ClientTrayIcon::showRequested, this, &TMainForm::ShowFromTray);
    connect(TrayIcon, &ClientTrayIcon::resampleRequested, this, [this] {
        if (!m_closed)
            Timer1Timer(RefreshButton);
    });
    connect(TrayIcon, &ClientTrayIcon::exitRequested, this, &TMainForm::ExitButtonClick);
}

void TMainForm::WatchClients()
{
    if (m_closed)
        return;
    const TDateTime now = Services.Now();
    const double interval = Timer1->interval() / 1000.0;
    std::vector<ClientAlerts::Seen> seen;
    std::vector<ClientCondition> conditions;
    seen.reserve(size_t(Clients.ClientCount()));
    conditions.reserve(size_t(Clients.ClientCount()));
    for (int row = 1; row <= Clients.ClientCount(); ++row) {
        const ClientSample& sample = *Clients.Sample(row);
        // Stalled as the last reading found it: just before a pass's reads come in, a client
        // read less often than the stall time would look stalled however it works.
        const bool stalled =
            Statistics::IsStalled(sample.LastChangeTime, sample.ReadAt, StallTrackBar->value());
        const ClientCondition condition =
            ConditionOf(sample, stalled, Statistics::NotAnsweringSince(sample, now, interval) != 0);
        conditions.push_back(condition);
        // A computer's finished tasks are told one by one, as its readings found them.
        seen.push_back({Clients.Cell(ClientTable::LocationColumn, row),
                        Clients.Cell(ClientTable::NameColumn, row), condition,
                        sample.Kind == ClientKind::BoincComputer ? 0 : sample.WorkUnitsSeen});
    }
    // A tray host may start or stop while the program runs.
    TabOptions->SetTrayAvailable(ClientTrayIcon::TrayAvailable());
    m_alerts->Look(seen, TabOptions->NotifyEvents());
    const double workUnitsPerHour = Statistics::TotalWorkUnitsPerHour(Clients, RealTimeBasis());
    if (!TrayIcon)
        MakeTrayIcon();
    TrayIcon->Show(ClientsSummary::Of(conditions), workUnitsPerHour);
    PublishMetrics(conditions, workUnitsPerHour);
}

void TMainForm::TellDueAlerts()
{
    m_alerts->TellDue();
}

void TMainForm::NotifyDesktop(const AlertNotice& notice)
{
    if (Services.Notify)
        Services.Notify(notice);
    else if (Notifications->IsAvailable())
        Notifications->Show(notice.summary, notice.body);
}

void TMainForm::ShowFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::GoToTray()
{
    hide();
    // The splash screen, ending, shows the window: it must not bring it back from the tray.
    if (SplashScnForm)
        SplashScnForm->MainWindow = nullptr;
}

void TMainForm::ExitButtonClick()
{
    m_exiting = true;
    close();
    m_exiting = false; // the window stays when its settings could not be saved
}

bool TMainForm::ClosesToTray() const
{
    return !m_exiting && !m_quitting && TrayCheckBox->isChecked() && TrayCheckBox->isEnabled() &&
           TrayIcon && TrayIcon->Icon->isVisible();
}
