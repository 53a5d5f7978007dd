/*
 * Builds the main window and runs its life from first sample to close. The constructor makes the
 * pages, the status bar and the timers, connects them, and ends in FormCreate, which sets
 * defaults, loads the stored settings over them and has sampling begin. Timer1 then starts the
 * sampling passes and Timer2 the shorter ticks between them, with the client table as the state
 * the pages share. FormClose undoes this in order: timers stop, settings are saved, the last
 * figures are recorded, and the history writer and the dispatcher are stopped. The outside world
 * is reached through MainFormServices, whose functions can be replaced.
 */
#include "TMainForm.h"

#include "AppWindows.h"
#include "BoincComputers.h"
#include "ClientDisplays.h"
#include "ClientIconDelegate.h"
#include "ClientLocations.h"
#include "ClientTableModel.h"
#include "Colors.h"
#include "DebugSwitch.h"
#include "HistoryWriter.h"
#include "IntervalMeter.h"
#include "LocalFileName.h"
#include "LoginPrompter.h"
#include "MetricsBoard.h"
#include "MetricsServer.h"
#include "NetworkShares.h"
#include "PageWidgets.h"
#include "PathExpansion.h"
#include "SettingsStore.h"
#include "Statistics.h"
#include "TAboutPage.h"
#include "TByTimePage.h"
#include "TClientsPage.h"
#include "TGraphPage.h"
#include "THistoryPage.h"
#include "TOKRightDlg.h"
#include "TOptionsPage.h"
#include "TSetiPanel.h"
#include "TTotalsPage.h"
#include "TaskStateFile.h"
#include "TerminationSignals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
// Runs a placement function whenever the watched widget is resized.
class ResizeWatcher : public QObject
{
public:
    // The parent owns the watcher. Making the watched widget the parent, as BuildFrame does, keeps
    // the placement function from outliving the widget it measures.
    ResizeWatcher(std::function<void()> place, QObject* parent)
        : QObject(parent), m_place(std::move(place))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt gives a widget its new size before it sends the resize event, so the placement
        // function already reads the new width and height.
        if (event->type() == QEvent::Resize)
            m_place();
        // False lets the event go on to the widget itself; true would swallow it, and every other
        // event with it.
        return false;
    }

private:
    std::function<void()> m_place;
};
} // namespace

// Fills the services with the real dialogs, network and files. The lambdas hold the readers by
// shared pointer, so these live as long as any copy of a function that uses them.
MainFormServices MainFormServices::Real()
{
    MainFormServices services;
    services.ChooseFile = &TOKRightDlg::OpenFileDialog;
    services.ShowMessage = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, u"Vantorel"_s, text, QMessageBox::Ok);
    };
    services.ExecDialog = [](QDialog* dialog) { return dialog->exec(); };
    services.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.HistoryPath = HistoryStore::DefaultPath();
    services.ChooseSaveFile = [](QWidget* parent, const QString& suggested) {
        return QFileDialog::getSaveFileName(parent, u"Export History"_s, suggested,
                                            u"CSV files (*.csv);;All files (*)"_s);
    };
    services.Confirm = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, u"Vantorel"_s, question) == QMessageBox::Yes;
    };
    // One SMB client for every share: it serves each server apart.
    const std::shared_ptr<NetworkShares> network = NetworkShares::CreateSmb();
    // The same object goes to the locations, to the computer functions and to Services.Boinc, so
    // the password prompt the form sets on it later serves all of them.
    const auto boinc = std::make_shared<BoincComputers>(BoincComputers::ThisComputersPassword());
    const auto locations = std::make_shared<ClientLocations>(network, boinc);
    services.Reader = [locations](const QString& path) { return locations->ReadFile(path); };
    services.DirectoryHoldsClient = [locations](const QString& directory) {
        return locations->HoldsClient(directory);
    };
    services.ReadComputer = [boinc](const QString& location) {
        return boinc->ReadComputer(location);
    };
    services.CheckComputer = [boinc](const QString& location,
                                     const std::function<bool()>& cancelled) {
        return boinc->Check(location, cancelled);
    };
    services.Network = network;
    services.Boinc = boinc;
    return services;
}

// The order of the steps matters: the frame makes the widgets that the status bar and the
// connections use, and FormCreate comes last because the values it sets already travel through the
// connected handlers.
TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent), Services(std::move(services))
{
    setObjectName(u"MainForm"_s);
    setWindowTitle(u"Vantorel"_s);
    PageWidgets::UseDesignFont(this);
    setMinimumSize(420, 320);
    resize(540, 320);
    // There may be no primary screen, and then the window system chooses the place. On a free area
    // of 1920 by 1080 the centres are (959, 539) and (269, 159), so the window goes to (690, 380).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Clients.Now = Services.Now;
    Clients.ClientColors = &SettingsStore::ClientColorReader;
    BuildFrame();
    BuildStatusBar();
    // The edit handler takes no row and works on the current one, so the panel's row is made
    // current first. It is looked up by sample at the moment of the request, as rows may have
    // moved since the panel was made.
    Clients.MakeSampleDisplays = [this](ClientSample& sample) -> std::unique_ptr<CellObject> {
        return std::make_unique<ClientDisplays>(sample, [this](TSetiPanel* panel) {
            Clients.SetCurrentRow(Clients.RowOfSample(panel->Sample));
            ClientEditButtonClick();
        });
    };
    Clients.MakeStatusLabel = [] { return std::make_unique<StatusLabelObject>(); };
    ConnectHandlers();
    if (Services.Network || Services.Boinc) {
        // The prompter becomes a child of this window and goes with it. The prompts handed out
        // below hold only a guarded pointer to it, so a question that arrives later finds it gone
        // and gets no login.
        auto* prompter =
            new LoginPrompter(Dispatcher.Link(), this, Services.ShowMessage, Services.Confirm);
        if (Services.Network)
            Services.Network->SetLoginPrompt(prompter->Prompt());
        if (Services.Boinc)
            Services.Boinc->SetPasswordPrompt(prompter->BoincPrompt());
    }

    // A termination signal takes the same way out as the Exit button, and so does the end of the
    // session below.
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::terminationRequested, this,
            &TMainForm::ExitButtonClick);
    // Logging out: the session asks the program to save its data before it is ended.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::ExitButtonClick);
    // Catches a quit that never went through the window's close event. After an ordinary close,
    // FormClose finds m_closed set and returns at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_quitting = true; // the loop has ended: nothing can stay open any more
        FormClose();
    });

    FormCreate();
}

// Shutdown and Stop are called here as well as in FormClose, for a form that is destroyed without
// having been closed.
TMainForm::~TMainForm()
{
    Dispatcher.Shutdown();
    m_history.Stop();
    // The pages show the table: empty it while they are all still there, then let them go
    // before the table itself, so that no view ever asks a table that is gone.
    Clients.RemoveAllRows();
    // Left to Qt, the pages would be deleted by the base class's destructor, which runs only after
    // this class's members, the table among them, are destroyed.
    delete centralWidget();
}

// Several functions stored here read Timer1 or TickCount, and Timer1 is made only near the end.
// They may be stored early but must not be called before this method is through.
void TMainForm::BuildFrame()
{
    auto* central = new QWidget(this);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->setUsesScrollButtons(false);
    TabSetiClients = new TClientsPage(
        Clients, [this](int row) { return IsStalled(Clients.Sample(row)->LastChangeTime); },
        [this] { return TickCount; });
    // The interval is kept in milliseconds and wanted in seconds: 30000 becomes 30.0. A row
    // without a sample answers with a zero time.
    TabSetiClients->IconDelegate->NotAnsweringSince = [this](int row) {
        const auto& sample = Clients.Sample(row);
        return sample ? Statistics::NotAnsweringSince(*sample, Services.Now(),
                                                      Timer1->interval() / 1000.0)
                      : TDateTime(0);
    };
    TabSetiClients->Model->Computer = [this](int row) { return ComputerOf(row); };
    TabPageOne = new TByTimePage;
    TabTotals = new TTotalsPage;
    TabGraph = new TGraphPage;
    TabHistory = new THistoryPage;
    // Asked anew at each call, so a changed colour shows without any message to the page. Client
    // rows count from 1, rows without a colour are left out, and where two rows share a location
    // the later row's colour stands.
    TabHistory->ClientColors = [this] {
        QHash<QString, QColor> colors;
        for (int row = 1; row <= Clients.ClientCount(); ++row) {
            const auto& sample = Clients.Sample(row);
            if (sample && sample->GraphColor != clNone)
                colors.insert(Clients.Cell(ClientTable::LocationColumn, row),
                              ToQColor(sample->GraphColor));
        }
        return colors;
    };
    TabOptions = new TOptionsPage;
    TabAbout = new TAboutPage;
    PageControl1->addTab(TabSetiClients, u"SETI &Clients"_s);
    PageControl1->addTab(TabPageOne, u"&By Time"_s);
    PageControl1->addTab(TabTotals, u"&Total Work"_s);
    PageControl1->addTab(TabGraph, u"&Graph"_s);
    PageControl1->addTab(TabHistory, u"&History"_s);
    PageControl1->addTab(TabOptions, u"&Options"_s);
    PageControl1->addTab(TabAbout, u"Abo&ut"_s);
    // Tool tips go by position, counted from 0 in the order of the addTab calls: 3 is the graph
    // and 6 the about page. A page put in between shifts them.
    PageControl1->setTabToolTip(3, u"Graphs"_s);
    PageControl1->setTabToolTip(4, u"Finished work units"_s);
    PageControl1->setTabToolTip(5, u"Options Page"_s);
    PageControl1->setTabToolTip(6, u"The About Page"_s);
    // Chosen before currentChanged is connected, so PageControl1Change does not run for it.
    PageControl1->setCurrentWidget(TabAbout);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(u"Panel2"_s);
    Panel2->setFixedHeight(34);
    auto makeButton = [this](const QString& name, const QString& caption, const QString& hint,
                             int width) {
        auto* button = new QPushButton(caption, Panel2);
        button->setObjectName(name);
        button->setToolTip(hint);
        button->resize(width, 25);
        return button;
    };
    RealButton = makeButton(u"RealButton"_s, u"CPU Ti&me"_s, QString(), 75);
    RefreshButton = makeButton(u"RefreshButton"_s, u"&ReSample"_s,
                               u"Press to read the state files again"_s, 75);
    debugButton = makeButton(u"debugButton"_s, u"Debug &Window"_s, QString(), 99);
    ExitButton = makeButton(u"ExitButton"_s, u"E&xit"_s, u"Good Bye"_s, 75);

    setCentralWidget(central);
    // Places everything by hand, with no layout. In an area of 540 by 297 the tabs get a height of
    // 263 and the button panel, 34 high, starts right below at 263.
    auto placeFrame = [this, central] {
        const int w = central->width();
        const int h = central->height();
        PageControl1->setGeometry(0, 0, w, h - Panel2->height());
        Panel2->setGeometry(0, h - Panel2->height(), w, Panel2->height());
        RealButton->move(8, 5);
        RefreshButton->move(88, 5);
        // Right-anchored: the designed places keep their distance from the right edge.
        debugButton->move(w - (540 - 336), 5);
        // 540 is the designed width and 448 the button's place in it, so it stays 92 pixels from
        // the right edge: at a width of 800 it moves to 708.
        ExitButton->move(w - (540 - 448), 5);
    };
    central->installEventFilter(new ResizeWatcher(placeFrame, central));

    // These are shortcuts to widgets that the options page owns. They must be set before
    // ConnectHandlers and FormCreate, which use them.
    TimerTrackBar = TabOptions->TimerTrackBar;
    LEDLabel = TabOptions->LEDLabel;
    PauseButton = TabOptions->PauseButton;
    OverlapCheckBox = TabOptions->OverlapCheckBox;
    TimeRadioGroup = TabOptions->TimeRadioGroup;
    SortRadioGroup = TabOptions->SortRadioGroup;
    StallTrackBar = TabOptions->StallTrackBar;
    StallTimeLabel = TabOptions->StallTimeLabel;
    SaveCheckBox = TabOptions->SaveCheckBox;
    BuildAlerts();
    BuildMetrics();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(u"Timer2"_s);
    // Single shot: one start brings one refresh. The check of m_closed covers a timeout that comes
    // after the window has closed.
    m_samplerRefresh = new QTimer(this);
    m_samplerRefresh->setSingleShot(true);
    m_samplerRefresh->setInterval(SamplerRefreshDelay);
    connect(m_samplerRefresh, &QTimer::timeout, this, [this] {
        if (!m_closed) {
            RefreshShowingPage(Timer1);
            WatchClients();
        }
    });
}

void TMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(19 + 4);
    // A stretch of 0 pins the panel to its width; with any other value the width is only a minimum
    // and the panel takes a share of the free space.
    auto panel = [bar](const QString& name, const QString& text, int width, int stretch) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(name);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(width);
        if (stretch == 0)
            label->setFixedWidth(width);
        bar->addWidget(label, stretch);
        return label;
    };
    StatusPanel0 = panel(u"StatusBar1Panel0"_s, u"Clients: 0"_s, 70, 0);
    // The second function gives the number of ticks in one sampling interval, in whole numbers:
    // 30000 / 500 is 60. Timer2's interval must not be 0 when it is called, and FormCreate sets it
    // to 500.
    StatusPanel1 =
        new IntervalMeter([this] { return TickCount; },
                          [this] { return Timer1->interval() / Timer2->interval(); }, bar);
    bar->addWidget(StatusPanel1);
    StatusPanel2 = panel(u"StatusBar1Panel2"_s, u"Updates: 0"_s, 110, 0);
    // The last panel runs to the bar's end, so its text is never cut at the designed 50 pixels.
    StatusPanel3 = panel(u"StatusBar1Panel3"_s, u"Total WU/hour: 0.0"_s, 50, 1);
}

void TMainForm::ConnectHandlers()
{
    connect(&Clients, &ClientTable::clientCountChanged, this, [this] {
        // A BOINC computer is one client however many tasks it holds.
        StatusPanel0->setText(u"Clients: "_s + QString::number(Clients.ListedCount()));
        // The designed 70 pixels hold three digits; the panel grows for more.
        const int needed = StatusPanel0->fontMetrics().horizontalAdvance(StatusPanel0->text()) +
                           2 * StatusPanel0->frameWidth() + 2 * StatusPanel0->margin() + 6;
        // With text 80 pixels wide, a frame of 1 and no margin, 80 + 2 + 6 gives 88. Short texts
        // fall back to 70, so the panel also shrinks again when clients are removed.
        StatusPanel0->setFixedWidth(std::max(70, needed));
    });
    // Timer1Timer is told who called: the timer here, the ReSample button below, or the form
    // itself for the first pass in BeginSampling.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    connect(Timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);
    connect(RefreshButton, &QPushButton::clicked, this, [this] { Timer1Timer(RefreshButton); });
    connect(ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
    connect(RealButton, &QPushButton::clicked, this, &TMainForm::RealButtonClick);
    connect(debugButton, &QPushButton::clicked, this, &TMainForm::debugButtonClick);
    connect(PauseButton, &QPushButton::clicked, this, &TMainForm::PauseButtonClick);
    connect(TimerTrackBar, &QSlider::valueChanged, this, &TMainForm::TimerTrackBarChange);
    connect(StallTrackBar, &QSlider::valueChanged, this, &TMainForm::StallTrackBarChange);
    connect(TimeRadioGroup, &TRadioGroup::clicked, this, &TMainForm::TimeRadioGroupClick);
    connect(TabOptions->Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(TabAbout, &TAboutPage::urlClicked, this, &TMainForm::URLLabelClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::PageControl1Change);

    connect(TabSetiClients, &TClientsPage::refreshRequested, this, &TMainForm::TabSetiClientsEnter);
    // A double click on the blank row adds a client there; on a client, edits it.
    connect(TabSetiClients, &TClientsPage::gridDoubleClicked, this, [this] {
        // The table's last row is the blank one, so a current row of RowCount() - 1 means that no
        // client was hit.
        if (Clients.CurrentRow() == Clients.RowCount() - 1)
            ClientBrowseButtonClick(TabSetiClients->ClientStringGrid);
        else
            ClientEditButtonClick();
    });
    connect(TabSetiClients->ClientBrowseButton, &QPushButton::clicked, this,
            [this] { ClientBrowseButtonClick(TabSetiClients->ClientBrowseButton); });
    connect(TabSetiClients->ClientEditButton, &QPushButton::clicked, this,
            &TMainForm::ClientEditButtonClick);
    connect(TabSetiClients->ClientDelButton, &QPushButton::clicked, this,
            &TMainForm::ClientDelButtonClick);
    connect(TabSetiClients->ClientSearhButton, &QPushButton::clicked, this,
            &TMainForm::ClientSearhButtonClick);
    connect(TabPageOne, &TByTimePage::refreshRequested, this, &TMainForm::TabPageOneEnter);
    connect(TabTotals, &TTotalsPage::refreshRequested, this, [this] { TabTotalsEnter(TabTotals); });
    connect(TabHistory, &THistoryPage::exportRequested, this, &TMainForm::ExportHistoryClick);
    connect(TabHistory, &THistoryPage::forgetRequested, this,
            &TMainForm::ForgetRemovedClientsClick);
    connect(TabGraph, &TGraphPage::layoutRequested, this, [this] { TabGraphEnter(TabGraph); });
}

// Sets each default first and loads the settings after, so a value missing from the settings file
// simply leaves its default in place.
void TMainForm::FormCreate()
{
    debugButton->setVisible(DebugSwitch);
    m_random.seed(static_cast<std::minstd_rand::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    TickCount = 0;
    SampleCount = 0;
    SamplerCount = 0;
    TimeRadioGroup->SetItemIndex(0);
    SortRadioGroup->SetItemIndex(0);
    Timer1->stop();
    Timer2->stop();
    Timer1->setInterval(30000);
    Timer2->setInterval(500);
    TimerTrackBar->setValue(30);
    StallTrackBar->setValue(5);
    // The column takes what is left of the window's width: 540 - 207 - 25 makes 308 pixels.
    TabSetiClients->ClientStringGrid->setColumnWidth(5, width() - 207 - 25);

    LoadSettings();
    // A StartSampling service decides when the first pass runs. The call may therefore come after
    // the window has closed, which BeginSampling checks for.
    if (Services.StartSampling)
        Services.StartSampling(this, [this] { BeginSampling(); });
    else
        BeginSampling();
}

void TMainForm::BeginSampling()
{
    // Closed before its first paint: nothing is left to sample for.
    if (m_quitting || m_closed)
        return;
    ResumeHistory();
    // One pass runs at once, whatever the interval, so the clients are read even when the timers
    // below stay stopped.
    Timer1Timer(this);
    // A stored interval below a second leaves sampling stopped rather than running flat out.
    if (TimerTrackBar->value() != 0) {
        Timer1->start();
        Timer2->start();
    }
}

// Each option is optional and is applied only when stored. Setting a widget also fires its
// connected handler, just as if the user had moved it.
void TMainForm::LoadSettings()
{
    const QString unreadable = SettingsStore::SetAsideUnreadableFile();
    if (!unreadable.isEmpty()) {
        // Whether the file may be overwritten is read from the wording of the message, so this
        // phrase must match the one SettingsStore uses. While the unreadable file is still in its
        // place, FormClose saves nothing and so leaves it as it is.
        m_settingsWritable = !unreadable.contains(u"could not be set aside"_s);
        // The constructor is still running, so the message waits for the event loop. With the form
        // as context, it is dropped if the form goes first.
        QTimer::singleShot(0, this, [this, unreadable] { ShowMessage(unreadable); });
        return;
    }
    const StoredOptions options = SettingsStore::LoadOptions();
    if (options.SampleInterval) {
        const qint32 interval = *options.SampleInterval;
        if (interval >= 1000)
            Timer1->setInterval(interval);
        // The slider counts whole seconds from 0 to 300: 45500 shows as 45 and 400000 as 300. A
        // stored 500 becomes 0, which BeginSampling takes as "do not start".
        TimerTrackBar->setValue(std::clamp(interval / 1000, 0, 300));
    }
    if (options.SampleIntervalWarn)
        OverlapCheckBox->setChecked(*options.SampleIntervalWarn);
    if (options.SortOptions)
        SortRadioGroup->SetItemIndex(*options.SortOptions);
    if (options.TimeOptions)
        TimeRadioGroup->SetItemIndex(*options.TimeOptions);
    if (options.StallTime)
        StallTrackBar->setValue(std::clamp(*options.StallTime, 0, 30));
    if (options.NotifyEvents) {
        // Kinds the version that stored the choice did not know keep their defaults.
        const unsigned known =
            options.NotifyEventsKnown ? unsigned(*options.NotifyEventsKnown) : FirstAlertKinds;
        // With stored 0001, known 0011, defaults 0111 and all kinds 1111, the first part gives
        // 0001 and the second 0100, so 0101 is set: the choice holds for the two known kinds and
        // the defaults for the rest.
        TabOptions->SetNotifyEvents(
            ((unsigned(*options.NotifyEvents) & known) | (DefaultAlertKinds & ~known)) &
            AllAlertKinds);
    }
    if (options.KeepInTray)
        TrayCheckBox->setChecked(*options.KeepInTray);
    ServeStoredMetrics(options.MetricsServe, options.MetricsAddress);
    // A place no longer on any screen is moved back onto one.
    if (options.WindowPlacement)
        restoreGeometry(*options.WindowPlacement);
    QStringList leftOut;
    std::vector<ClientTable::NewClient> stored;
    for (StoredClient& client : SettingsStore::LoadClients(&leftOut))
        stored.push_back({std::move(client.name), std::move(client.path), client.color});
    Clients.AddClientRows(stored);
    if (!leftOut.isEmpty()) {
        // The copy is made now because a later save writes the clients from the table, where the
        // left-out ones are missing.
        const QString copy = SettingsStore::KeepCopyOfFile();
        // Both texts go into one arg call, so a "%2" inside a client's name is not taken for the
        // second placeholder.
        const QString text =
            u"The stored location of %1 is not valid text, so it was left out; the settings file "
            "as it was is kept as %2."_s.arg(leftOut.join(u", "_s), copy);
        QTimer::singleShot(0, this, [this, text] { ShowMessage(text); });
    }
}

// The tray comes first: going there only hides the window, so nothing is saved or stopped. An
// ignored event also keeps the window open when FormClose could not save.
void TMainForm::closeEvent(QCloseEvent* event)
{
    if (ClosesToTray()) {
        GoToTray();
        event->ignore();
        return;
    }
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

// Returns whether the window may go. It can be called again at any time, as the close event and
// the end of the event loop may both come here; only the first successful call does the work.
bool TMainForm::FormClose()
{
    if (m_closed)
        return true;
    // Remembered so that a failed save restarts the timers only if they ran before; paused
    // sampling stays paused.
    const bool timersRan = Timer1->isActive();
    Timer1->stop();
    Timer2->stop();
    if (SaveCheckBox->isChecked() && m_settingsWritable) {
        OptionsToSave options;
        options.SampleInterval = Timer1->interval();
        options.SampleIntervalWarn = OverlapCheckBox->isChecked();
        options.SortOptions = SortRadioGroup->ItemIndex();
        options.TimeOptions = TimeRadioGroup->ItemIndex();
        options.StallTime = StallTrackBar->value();
        options.NotifyEvents = qint32(TabOptions->NotifyEvents());
        // Stored beside the choice so that LoadSettings can tell a kind the user switched off from
        // one that did not exist yet.
        options.NotifyEventsKnown = qint32(AllAlertKinds);
        options.KeepInTray = TrayCheckBox->isChecked();
        options.MetricsServe = m_metrics.chosenServe;
        options.MetricsAddress = m_metrics.chosenAddress;
        options.WindowPlacement = saveGeometry();
        const QString failure = SettingsStore::SaveOptionsAndClients(options, Clients);
        // Closing now would lose the changes without a word: the window stays, as it was.
        if (!failure.isEmpty() && !m_quitting) {
            // While quitting this branch is skipped and the close goes on without the save, as no
            // window could show the message any more.
            if (timersRan) {
                Timer1->start();
                Timer2->start();
            }
            ShowMessage(failure);
            return false;
        }
    }
    // Set before the rest is taken down, so a delayed refresh does nothing and a second call
    // returns at the top.
    m_closed = true;
    StopMetrics();
    // The figures the last samplers brought are kept too; what the writer was handed is
    // written before it goes.
    RecordPass(true);
    m_history.Stop();
    // Samplers still at work are released; their results are dropped.
    Dispatcher.Shutdown();
    // Sent last, when the timers, the history writer and the dispatcher have all stopped, so a
    // listener may let the form go.
    emit closed();
    return true;
}

void TMainForm::ShowMessage(const QString& text)
{
    Services.ShowMessage(this, text);
}

int TMainForm::NextRandom()
{
    // The mask keeps the low 31 bits, so the result fits an int and is never negative.
    return static_cast<int>(m_random() & 0x7FFFFFFF);
}
