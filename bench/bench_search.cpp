// The search window against real servers: a loopback smbd named by hand, and a host that takes
// connections and never answers. Prints how long after the window is shown the smbd's shares
// appear, how long after the smbd is named by hand in the open window, and the longest stall of
// the event loop meanwhile (the window must stay responsive while the silent host is listed).
#include "LoopStallMeter.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "SmbServer.h"
#include "TSearchForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>

namespace {
bool Shown(const TSearchForm& form, const QString& caption)
{
    for (QTreeWidgetItemIterator it(form.TreeView1); *it; ++it)
        if ((*it)->text(0) == caption)
            return true;
    return false;
}

// Milliseconds until the node shows; a node that never shows is no figure: the benchmark ends.
double WaitFor(const TSearchForm& form, const QString& caption)
{
    QElapsedTimer clock;
    clock.start();
    while (!Shown(form, caption) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!Shown(form, caption)) {
        std::fprintf(stderr, "%s never showed (is VANTOREL_SMB_WORKER set?)\n",
                     qPrintable(caption));
        std::exit(1);
    }
    return clock.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    SmbServer server;
    QDir().mkpath(server.SharePath() + QStringLiteral("/seti"));
    if (!server.Start()) {
        std::fprintf(stderr, "smbd did not start\n");
        return 1;
    }
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 4);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const QString named = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const QString silentName = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));

    SearchServices services = SearchServices::Real();
    services.Network = NetworkShares::CreateSmb();
    services.ShowMessage = [](QWidget*, const QString&) {};
    QWidget window;
    window.show();
    LoopStallMeter stalls;
    std::printf("%-58s %10s %10s\n", "case", "shares ms", "stall ms");
    for (const bool withSilent : {false, true}) {
        SettingsStore::SaveSearchServers(withSilent ? QStringList{silentName, named}
                                                    : QStringList{named});
        TSearchForm form(&window, services);
        stalls.Start();
        form.show();
        const double shown = WaitFor(form, QStringLiteral("smb://%1/pub").arg(named));
        std::printf("%-58s %10.1f %10.2f\n",
                    withSilent ? "shown, smbd named after a silent host" : "shown, smbd named",
                    shown, stalls.TakeLongest());
        // Named by hand in the open window, under another name of the same computer.
        const QString other = QStringLiteral("localhost:%1").arg(server.Port());
        form.AddNamedServer(other);
        const double added = WaitFor(form, QStringLiteral("smb://%1/pub").arg(other));
        std::printf("%-58s %10.1f %10.2f\n",
                    withSilent ? "named in the open window, silent host still listed"
                               : "named in the open window",
                    added, stalls.TakeLongest());
        QElapsedTimer clock;
        clock.start();
        while (form.NetworkListing() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("%-58s %10.1f %10.2f\n", "  whole network listed", clock.nsecsElapsed() / 1e6,
                    stalls.TakeLongest());
    }
    ::close(silent);
    return 0;
}
