#pragma once

#include "BoincWatch.h"
#include "ClientAlerts.h"
#include "ClientTable.h"
#include "GetSamples.h"
#include "HistoryKeeper.h"
#include "MainThreadDispatcher.h"
#include "MetricsPublisher.h"
#include "MountedLocations.h"
#include "PageFigures.h"
#include "SamplerQueue.h"
#include "TypedLocation.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <random>

class AlertKeeper;
class BoincComputers;
struct BoincComputerCheck;
class ClientTrayIcon;
class DesktopNotifications;
class HistoryStore;
class IntervalMeter;
struct MetricsSnapshot;
class NetworkShares;
class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class TAboutPage;
class TByTimePage;
class TClientsPage;
class TGraphPage;
class THistoryPage;
class TOptionsPage;
class TRadioGroup;
class TTotalsPage;
class TerminationSignals;

// What the main window reaches outside itself. The defaults are the real services; tests replace
// them (a fixed clock, a scripted reader, recorded messages, a chosen file).
struct MainFormServices
{
    Clock Now = SystemNow;
    StateFileReader Reader = ReadStateFile;
    // Tells whether a local client's file is as it was at its last read, which then need not
    // be read again.
    StateFileProbe Probe = StampFile;
    // The file-open dialog of "Add Client"'s Browse; an empty result means cancelled.
    std::function<QString(QWidget* parent, const QString& startFolder)> ChooseFile;
    // A modal message box with one OK button.
    std::function<void(QWidget* parent, const QString& text)> ShowMessage;
    // Runs the edit dialog modally; returns its result.
    std::function<int(QDialog* dialog)> ExecDialog;
    std::function<bool(const QUrl& url)> OpenUrl;
    // Whether a directory holds a client's user_info.sah. Runs on a background thread: a dead
    // mount can keep it waiting for minutes.
    std::function<bool(const QString& directory)> DirectoryHoldsClient;
    // The network layer behind Reader and DirectoryHoldsClient for smb:// paths, if any: the
    // window answers its questions for share logins.
    std::shared_ptr<NetworkShares> Network;
    // The same for boinc:// locations: the window answers their clients' password questions.
    std::shared_ptr<BoincComputers> Boinc;
    // Reads a BOINC computer (boinc://HOST[:PORT]/). Runs on a background thread.
    ComputerReader ReadComputer;
    // Looks at a BOINC computer the user typed: that a client answers and lets us in (asking
    // for its password until cancelled() turns true), and its name. A background thread.
    std::function<BoincComputerCheck(const QString& location,
                                     const std::function<bool()>& cancelled)>
        CheckComputer;
    // The history file; empty keeps no history.
    QString HistoryPath;
    // The save dialog of "Export..."; an empty result means cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> ChooseSaveFile;
    // A modal question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& question)> Confirm;
    // Shows a notice on the desktop; empty, the desktop's notification service is asked.
    std::function<void(const AlertNotice& notice)> Notify;
    // Starts the sampling (the history's reopening and the first pass) for the window; empty,
    // it starts at once. The program waits for the window's first paint, so that the work never
    // keeps the window from showing.
    std::function<void(QWidget* window, std::function<void()> start)> StartSampling;
    static MainFormServices Real();
};

// The main window: six pages, the button strip, the status bar and the two timers. It owns the
// client table. Creating it loads the settings and the clients, then starts the sampling as its
// services say; closing it saves them when "Save options on exit" is checked.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(MainFormServices services = MainFormServices::Real(),
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Declared first: destroyed last, after everything its pending routines could touch.
    MainThreadDispatcher Dispatcher;
    ClientTable Clients;
    MainFormServices Services;

    QTabWidget* PageControl1;
    TClientsPage* TabSetiClients;
    TByTimePage* TabPageOne;
    TTotalsPage* TabTotals;
    TGraphPage* TabGraph;
    THistoryPage* TabHistory;
    TOptionsPage* TabOptions;
    TAboutPage* TabAbout;
    QWidget* Panel2;
    QPushButton* RealButton;
    QPushButton* RefreshButton;
    QPushButton* debugButton;
    QPushButton* ExitButton;
    QLabel* StatusPanel0;
    IntervalMeter* StatusPanel1;
    QLabel* StatusPanel2;
    QLabel* StatusPanel3;
    QTimer* Timer1;
    QTimer* Timer2;

    // The Options page's controls, reached from here as the design does.
    QSlider* TimerTrackBar;
    QLabel* LEDLabel;
    QPushButton* PauseButton;
    QCheckBox* OverlapCheckBox;
    TRadioGroup* TimeRadioGroup;
    TRadioGroup* SortRadioGroup;
    QSlider* StallTrackBar;
    QLabel* StallTimeLabel;
    QCheckBox* SaveCheckBox;
    QListWidget* NotifyListBox;
    QCheckBox* TrayCheckBox;
    QPushButton* MetricsButton;

    // Made at the first pass.
    ClientTrayIcon* TrayIcon = nullptr;
    DesktopNotifications* Notifications;

    qint32 TickCount = 0;
    qint32 SampleCount = 0;
    qint32 SamplerCount = 0;

    // A client is never sampled by more than this many samplers at once: a sampler stuck on a
    // dead file system must not make every pass add another thread.
    static constexpr int MaxSamplersPerClient = 3;

    // Sampling cycle.
    void Timer1Timer(QObject* sender);
    void SamplerDone(TThread* sampler);
    void Timer2Timer();
    void PauseButtonClick();
    void TimerTrackBarChange(int position);

    // Statistics on the current time basis.
    bool RealTimeBasis() const;
    double LargestSecondsPerWorkUnit() const;
    // Also writes "Total WU/hour: %3.2f" into the status bar.
    double TotalWorkUnitsPerHour();
    bool IsStalled(TDateTime t) const;

    // Page refreshes.
    void TabSetiClientsEnter();
    void TabPageOneEnter();
    void TabTotalsEnter(QObject* sender);
    void TabGraphEnter(QObject* sender);
    void PageControl1Change(int index);
    void TabHistoryEnter();
    void TimeRadioGroupClick();
    void RealButtonClick();
    void StallTrackBarChange(int position);

    // Client commands.
    void ClientBrowseButtonClick(QObject* sender);
    void ClientEditButtonClick();
    void ClientDelButtonClick();
    // Opens the search window modally.
    void ClientSearhButtonClick();

    // History.
    void ExportHistoryClick(QDate from, QDate to);
    void ForgetRemovedClientsClick();

    // Options and About.
    void Button1Click();
    void URLLabelClick();
    void debugButtonClick();

    // Looks at every client's condition: tells the changes the user chose, and shows all of
    // them in the tray.
    void WatchClients();
    // Shows the notice of the held burst of changes if its time has come.
    void TellDueAlerts();
    // A notice on the desktop, where notifications can be shown.
    void NotifyDesktop(const AlertNotice& notice);
    void ShowFromTray();

    // Serves the clients' figures to Prometheus at address ("127.0.0.1:9737") for this run, in
    // place of any address served before; the failure, if any, as a sentence for the user.
    QString ServeMetrics(const QString& address);
    void StopMetrics();
    // The port served, 0 when none.
    quint16 MetricsPort() const;
    void MetricsButtonClick();

    // Ends the program, even when closing the window would keep it in the tray.
    void ExitButtonClick();
    bool HasClosed() const { return m_closed; }

signals:
    // FormClose has run; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFrame();
    void BuildStatusBar();
    void BuildAlerts();
    void MakeTrayIcon();
    void BuildMetrics();
    // Serves as the stored options say; a failure is told once the window runs.
    void ServeStoredMetrics(std::optional<bool> serve, std::optional<QString> address);
    // Leaves a snapshot of every client's figures for the server, when serving.
    void PublishMetrics(const std::vector<ClientCondition>& conditions, double workUnitsPerHour);
    void PublishBoinc(MetricsSnapshot& snapshot, int row, ClientCondition condition) const;
    // Times a sampling pass from its start to its last reader's end.
    void PassStarted(int samplersBefore);
    void PassEnded();
    // Whether closing the window now leaves the program running in the tray.
    bool ClosesToTray() const;
    void GoToTray();
    void ConnectHandlers();
    void FormCreate();
    void BeginSampling();
    void LoadSettings();
    // Gives the clients the figures and the Graph the lines they had when the program last
    // stopped, and starts the history's writer.
    void ResumeHistory();
    void ReplayGraph(const HistoryStore& store);
    // Hands the figures of this pass to the history; stopping, only as the clients' last.
    void RecordPass(bool stopping = false);
    void LoadWorkUnits();
    // Stops the timers and saves; false when the settings could not be written and the window
    // stays open (the user has been told where).
    bool FormClose();
    void RefreshShowingPage(QObject* sender);
    void ScheduleSamplerRefresh();
    void ShowMessage(const QString& text);
    PageFigures Figures() const;
    int NextRandom();
    // The computer that holds a client row's files, empty for this computer; a BOINC
    // computer's and its tasks' is the name the user gave the computer.
    QString ComputerOf(int row) const;
    // The name a client added by hand is given: a BOINC computer's own, with its port when
    // another client has that name or when the computer gave none.
    QString ComputerName(const LocationCheck& found) const;
    // The file systems as the last sampling pass found them.
    MountedLocations m_locations;

    TerminationSignals* m_signals = nullptr;
    SamplerQueue m_samplerQueue{Services.Now};
    std::minstd_rand m_random;
    bool m_closed = false;
    bool m_quitting = false;
    bool m_exiting = false;
    bool m_samplerRefreshPending = false;
    QTimer* m_samplerRefresh = nullptr;
    static constexpr int SamplerRefreshDelay = 250; // ms
    // False when an unreadable settings file could not be set aside: it must not be overwritten.
    bool m_settingsWritable = true;

    // The BOINC computers' tasks as their readings found them; the ends of tasks go to the
    // history's keeper, and the alerts of them to the alerts' keeper.
    BoincWatch m_boinc;
    void TakeComputerReading(ClientSample& computer);

    AlertKeeper* m_alerts = nullptr;

    MetricsPublisher m_metrics;
    QElapsedTimer m_passClock;
    double m_passSeconds = -1; // the last pass's, in seconds; negative before one has ended

    HistoryKeeper m_history;
    bool m_historyTold = false;
    // The History page's work units are read once, when it is first shown.
    enum class UnitsState
    {
        NotLoaded,
        Loading,
        Shown
    };
    UnitsState m_unitsState = UnitsState::NotLoaded;
    std::vector<FinishedWorkUnit> m_unitsWhileLoading;
};
