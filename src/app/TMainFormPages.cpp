// The main window's page refreshes and the Options and About handlers.
#include "TMainForm.h"

#include "AppWindows.h"
#include "SettingsStore.h"
#include "TByTimePage.h"
#include "TClientsPage.h"
#include "TDebugForm.h"
#include "TGraphPage.h"
#include "THistoryPage.h"
#include "TOptionsPage.h"
#include "TTotalsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

// The result points to the table and to this window, so it must not outlive them; the pages get a
// fresh one for each refresh.
PageFigures TMainForm::Figures() const
{
    PageFigures figures;
    figures.table = &Clients;
    figures.RealTime = RealTimeBasis();
    figures.Now = Services.Now();
    figures.StallMinutes = StallTrackBar->value();
    figures.SortOptions = SortRadioGroup->ItemIndex();
    figures.Computer = [this](int row) { return ComputerOf(row); };
    return figures;
}

QString TMainForm::ComputerOf(int row) const
{
    // A BOINC computer is known by the name the user gave it; its tasks sit right below it.
    for (int up = row; up >= 1; --up) {
        const std::shared_ptr<ClientSample>& sample = Clients.Sample(up);
        if (!sample || sample->Kind == ClientKind::Client)
            break;
        if (sample->Kind == ClientKind::BoincComputer)
            return Clients.Cell(ClientTable::NameColumn, up);
    }
    return m_locations.ComputerOf(Clients.Cell(ClientTable::LocationColumn, row));
}

void TMainForm::TabSetiClientsEnter()
{
    TabSetiClients->Refresh(Figures());
}

void TMainForm::TabPageOneEnter()
{
    TabPageOne->Refresh(Figures());
}

void TMainForm::TabTotalsEnter(QObject* /*sender*/)
{
    // Working out the total also writes it to the status bar.
    const double total = TotalWorkUnitsPerHour();
    TabTotals->Refresh(Figures(), total, [this] { return NextRandom(); });
}

// The last argument is false only when the Graph page itself is the sender; the timer and a page
// change both give true. With no clients the total is 0 and the status bar keeps its text.
void TMainForm::TabGraphEnter(QObject* sender)
{
    const double total = Clients.ClientCount() > 0 ? TotalWorkUnitsPerHour() : 0.0;
    TabGraph->Refresh(Figures(), total, sender != static_cast<QObject*>(TabGraph));
}

// The Graph and History pages need their own calls, because RefreshShowingPage handles only pages
// 0 to 2 and ignores the others.
void TMainForm::PageControl1Change(int index)
{
    // Options and About show nothing that changes; the Graph page takes a point on the change.
    if (index == 3)
        TabGraphEnter(PageControl1);
    else if (PageControl1->widget(index) == TabHistory)
        TabHistoryEnter();
    else
        RefreshShowingPage(PageControl1);
}

void TMainForm::TimeRadioGroupClick()
{
    // The button names the basis now in use, and the figures on the showing page are worked out
    // again on it.
    RealButton->setText(RealTimeBasis() ? u"Real Ti&me"_s : u"CPU Ti&me"_s);
    RefreshShowingPage(TimeRadioGroup);
}

void TMainForm::RealButtonClick()
{
    TimeRadioGroup->SetItemIndex(TimeRadioGroup->ItemIndex() == 0 ? 1 : 0);
}

void TMainForm::StallTrackBarChange(int position)
{
    StallTimeLabel->setText(QString::number(position) + u" Minutes"_s);
}

void TMainForm::Button1Click()
{
    ShowMessage(u"Real Time values may be very inaccurate until several samples are gathered"_s);
}

void TMainForm::URLLabelClick()
{
    // The address comes from the settings file: only web addresses are handed to the desktop,
    // never a local file or a program.
    const QUrl url(SettingsStore::WebPageAddress(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web =
        url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
    // OpenUrl is not called at all for a refused address; a refusal and a failed start of the
    // browser give the same message.
    if (!web || !Services.OpenUrl(url))
        ShowMessage(u"Could not load Internet Browser"_s);
}

void TMainForm::debugButtonClick()
{
    if (DebugForm)
        DebugForm->show();
}
