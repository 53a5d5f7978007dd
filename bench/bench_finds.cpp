// Thousands of finds: a drive holding N client folders is searched, its finds shown, handed
// back to the main window and added as clients. Printed: the main thread's time to show the
// finds, to hand them back, and the longest stall of the event loop meanwhile (target: 10,000
// finds in well under 100 ms of main-thread time); then the servers named by hand, read from the
// store and shown as nodes of the search window's tree.
#include "BenchServices.h"
#include "AppWindows.h"
#include "LoopStallMeter.h"
#include "ScriptedShares.h"
#include "ServerNames.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "TMainForm.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {
// The search window opened with count servers named by hand: the longest stall of the event loop
// from its showing until every server is a node of the tree.
bool NamedServersInTheTree(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("server-%1").arg(i);
    SettingsStore::SaveSearchServers(names);
    auto shares = std::make_shared<ScriptedShares>();
    shares->listings[QStringLiteral("smb://")] = {};
    QWidget window;
    SearchServices search;
    search.HostName = [] { return QStringLiteral("seti-box"); };
    search.FixedDrives = [] { return QStringList(); };
    search.Network = shares;
    search.Environment = {[] { return true; }, [] { return QStringList(); }};
    search.ShowMessage = [](QWidget*, const QString&) {};
    search.MountPoints = [] { return QSet<QString>(); };
    // The names are made up: nothing is looked up or asked on any network for them.
    search.ProbeBoinc = [](const QString&, quint16) { return BoincProbe::Answer::Nothing; };
    auto* form = new TSearchForm(&window, search);
    const auto servers = [&] {
        int listed = 0;
        for (QTreeWidgetItemIterator it(form->TreeView1); *it; ++it)
            listed += (*it)->text(0).startsWith(QStringLiteral("smb://server-")) ? 1 : 0;
        return listed;
    };
    LoopStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    form->show();
    while (servers() < count && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int listed = servers();
    const double took = clock.nsecsElapsed() / 1e6;
    delete form;
    if (listed != count) {
        std::fprintf(stderr, "%d of the %d named servers came into the tree: no figure\n", listed,
                     count);
        return false;
    }
    std::printf("%d named servers in the search tree after %.0f ms; longest stall %.1f ms\n",
                listed, took, stalls.TakeLongest());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int finds = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.path() + QStringLiteral("/config"));
    const QString root = dir.path() + QStringLiteral("/drive/");
    for (int i = 0; i < finds; ++i) {
        const QString client = root + QStringLiteral("c%1/").arg(i);
        QDir().mkpath(client);
        QFile(client + QStringLiteral("user_info.sah")).open(QIODevice::WriteOnly);
    }

    MainFormServices services = BenchServices();
    TMainForm form(services);
    form.SaveCheckBox->setChecked(false);
    SearchServices search;
    search.HostName = [] { return QStringLiteral("seti-box"); };
    search.FixedDrives = [&] { return QStringList{root}; };
    search.Environment = {[] { return false; }, [] { return QStringList(); }};
    search.ShowMessage = [](QWidget*, const QString&) {};
    search.MountPoints = [] { return QSet<QString>(); };
    SearchForm = new TSearchForm(&form, search);
    SearchForm->OptionsDlg = new TSearchOptionsDlg(&form);
    LoopStallMeter stalls;
    double shown = 0, handedBack = 0;
    QElapsedTimer clock;
    form.Services.ExecDialog = [&](QDialog*) -> int {
        SearchForm->show();
        for (QTreeWidgetItemIterator it(SearchForm->TreeView1); *it; ++it)
            if ((*it)->text(0) == root)
                SearchForm->BoxClick(*it);
        stalls.Start();
        SearchForm->FindButtonClick();
        while (SearchForm->Scheduler)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        shown = stalls.TakeLongest();
        clock.start();
        return QDialog::Accepted;
    };
    form.ClientSearhButtonClick();
    handedBack = clock.nsecsElapsed() / 1e6;
    if (form.Clients.ClientCount() != finds) {
        std::fprintf(stderr,
                     "%d of the %d clients planted were found and handed back: no "
                     "figure\n",
                     form.Clients.ClientCount(), finds);
        return 1;
    }
    std::printf("%d finds: longest stall while searching and showing them %.1f ms; handing back "
                "%d clients, their first reads started, %.1f ms (target: well under 100 ms at "
                "10,000)\n",
                finds, shown, form.Clients.ClientCount(), handedBack);
    delete SearchForm;
    SearchForm = nullptr;

    // The servers named for the search, read each time the search window opens.
    for (int count : {30000, 100000}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("server-%1:%2").arg(i).arg(1000 + i % 60000);
        const QString stored = ServerNames::Join(names);
        QElapsedTimer parse;
        parse.start();
        const qsizetype parsed = ServerNames::Parse(stored).size();
        std::printf("%lld named servers read in %.1f ms\n", static_cast<long long>(parsed),
                    parse.nsecsElapsed() / 1e6);
    }
    return NamedServersInTheTree(30000) ? 0 : 1;
}
