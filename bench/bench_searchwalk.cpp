// The search's walk against find: a generated tree of about 300,000 entries (a few hundred
// client directories among them), warm in the page cache, searched through the real search
// window with one worker, and two such trees with two workers, each run beside
// `find ROOT -xdev -name user_info.sah`, and beside the fastest walk the system allows: a bare
// getdents64 loop on a thread of its own, which does nothing with a name but compare it. Then a
// loopback smbd share of 5,000 entries against `smbclient -c 'recurse; ls'`. Prints medians, the
// ratios, the longest stall of the event loop during a search (measured in runs of its own, as the
// meter keeps a core busy) and the peak resident memory.
#include "LoopStallMeter.h"
#include "NodeCheckBox.h"
#include "ProcessStatus.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "SmbServer.h"
#include "StatusPanel.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int TopDirectories = 60;
constexpr int LeafDirectories = 50; // per top directory
constexpr int FilesPerLeaf = 98;
constexpr int ClientEvery = 10; // every tenth leaf holds a client
constexpr int Runs = 9;

void Touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// About 300,000 entries: 60 x 50 leaf directories of 98 files each, plus the directories.
void MakeTree(const QString& root)
{
    if (QFile::exists(root + QStringLiteral("/.complete")))
        return;
    QDir(root).removeRecursively();
    for (int top = 0; top < TopDirectories; ++top) {
        for (int leaf = 0; leaf < LeafDirectories; ++leaf) {
            const QString dir = QStringLiteral("%1/d%2/e%3/").arg(root).arg(top).arg(leaf);
            QDir().mkpath(dir);
            const QByteArray base = QFile::encodeName(dir);
            for (int file = 0; file < FilesPerLeaf; ++file)
                Touch(base + "f" + QByteArray::number(file) + ".dat");
            if ((top * LeafDirectories + leaf) % ClientEvery == 0)
                Touch(base + "user_info.sah");
        }
    }
    Touch(QFile::encodeName(root + QStringLiteral("/.complete")));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TimeCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

#if defined(__linux__)
// Counts the client folders below an open directory, which it closes: one getdents64 buffer per
// level on the stack, no name decoded, no path built.
int BareWalk(int fd)
{
    int found = 0;
    char buffer[32 * 1024];
    ssize_t got;
    while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (entry->d_type == DT_DIR && std::strcmp(name, ".") != 0 &&
                std::strcmp(name, "..") != 0) {
                const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child >= 0)
                    found += BareWalk(child);
            } else if (std::strcmp(name, "user_info.sah") == 0) {
                ++found;
            }
        }
    }
    ::close(fd);
    return found;
}

// Seconds for the bare walk of root, started on a fresh thread as a search's worker is.
double TimeBareWalk(const QString& root)
{
    QElapsedTimer clock;
    clock.start();
    std::thread walker([path = QFile::encodeName(root)] {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            BareWalk(fd);
    });
    walker.join();
    return clock.nsecsElapsed() / 1e9;
}
#endif

void TickAll(TSearchForm& form, const QStringList& captions)
{
    for (QTreeWidgetItemIterator it(form.TreeView1); *it; ++it)
        if (captions.contains((*it)->text(0)))
            form.BoxClick(*it);
}

// Seconds from Search to the end of the run.
double Search(TSearchForm& form)
{
    QElapsedTimer clock;
    clock.start();
    form.FindButtonClick();
    while (form.Scheduler)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() / 1e9;
}

struct Window
{
    QWidget parent;
    TSearchOptionsDlg options{&parent};
    TSearchForm* form;

    Window(const QStringList& drives, std::shared_ptr<NetworkShares> network,
           const QStringList& named, int threads)
    {
        SettingsStore::SaveSearchServers(named);
        SearchServices services = SearchServices::Real();
        services.FixedDrives = [drives] { return drives; };
        services.Network = std::move(network);
        services.ShowMessage = [](QWidget*, const QString&) {};
        form = new TSearchForm(&parent, services);
        form->OptionsDlg = &options;
        parent.show();
        form->show();
        while (form->NetworkListing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        options.ThreadTrackBar->setValue(threads);
        TickAll(*form, drives + named);
    }
};

// A figure for a search that found other than what was planted would time another amount of
// work: none is printed then.
bool Planted(const char* what, int found, int planted)
{
    if (found == planted)
        return true;
    std::fprintf(stderr, "%s found %d of the %d clients planted: no figure\n", what, found,
                 planted);
    return false;
}

bool LocalTrees(const QString& scratch)
{
    const QString a = scratch + QStringLiteral("/tree-a");
    const QString b = scratch + QStringLiteral("/tree-b");
    std::fprintf(stderr, "making the trees (once)...\n");
    MakeTree(a);
    MakeTree(b);
    const QStringList findA{a, QStringLiteral("-xdev"), QStringLiteral("-name"),
                            QStringLiteral("user_info.sah")};
    TimeCommand(QStringLiteral("find"), findA); // warm the cache
    TimeCommand(QStringLiteral("find"), {b, QStringLiteral("-xdev")});
    const long rssBefore = StatusField("VmRSS");

    std::vector<double> finds, bares, ones, twos;
    const int planted = TopDirectories * LeafDirectories / ClientEvery;
    int foundOne = 0;
    for (int run = 0; run < Runs; ++run) {
        finds.push_back(TimeCommand(QStringLiteral("find"), findA));
#if defined(__linux__)
        bares.push_back(TimeBareWalk(a));
#endif
        {
            Window one({a + u'/'}, nullptr, {}, 1);
            ones.push_back(Search(*one.form));
            foundOne = one.form->FoundCount;
            if (!Planted("the search of one tree", foundOne, planted))
                return false;
        }
        {
            Window two({a + u'/', b + u'/'}, nullptr, {}, 2);
            twos.push_back(Search(*two.form));
            if (!Planted("the search of two trees", two.form->FoundCount, 2 * planted))
                return false;
        }
    }
    double stall = 0;
    {
        Window one({a + u'/'}, nullptr, {}, 1);
        LoopStallMeter meter;
        meter.Start();
        Search(*one.form);
        meter.Stop();
        stall = meter.TakeLongest();
    }
    const double find = Median(finds);
    const double one = Median(ones);
    const double two = Median(twos);
    const int entries = TopDirectories * LeafDirectories * (FilesPerLeaf + 1) +
                        TopDirectories * (LeafDirectories + 1) + 1;
    std::printf("local tree of about %d entries, %d clients found, medians of %d runs\n", entries,
                foundOne, Runs);
    std::printf("  %-44s %8.3f s\n", "find -xdev -name user_info.sah", find);
    std::printf("  %-44s %8.3f s  %5.2fx find's throughput\n", "search, one worker", one,
                find / one);
    if (!bares.empty()) {
        const double bare = Median(bares);
        std::printf("  %-44s %8.3f s  %5.2fx find's throughput; the search takes %.2fx its time\n",
                    "bare getdents64 walk, one thread", bare, find / bare, one / bare);
    }
    std::printf("  %-44s %8.3f s  %5.2fx one find's throughput\n",
                "search, two trees on two workers", two, 2 * find / two);
    std::printf("  %-44s %8.2f ms\n", "longest event-loop stall during a search", stall);
    std::printf("  %-44s %8ld KiB (resident before: %ld KiB)\n", "peak resident memory",
                StatusField("VmHWM"), rssBefore);
    return true;
}

bool Share()
{
    SmbServer server;
    const QString path = server.SharePath();
    for (int dir = 0; dir < 50; ++dir) {
        const QString leaf = QStringLiteral("%1/d%2/").arg(path).arg(dir);
        QDir().mkpath(leaf);
        for (int file = 0; file < 99; ++file)
            Touch(QFile::encodeName(leaf + QStringLiteral("f%1").arg(file)));
        if (dir % 10 == 0)
            Touch(QFile::encodeName(leaf + QStringLiteral("user_info.sah")));
    }
    if (!server.Start()) {
        std::fprintf(stderr, "smbd did not start\n");
        return false;
    }
    const QString named = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const QString share = QStringLiteral("smb://%1/pub").arg(named);
    std::vector<double> walks, lists;
    int found = 0;
    auto network = NetworkShares::CreateSmb();
    for (int run = 0; run < Runs; ++run) {
        lists.push_back(TimeCommand(QStringLiteral("smbclient"),
                                    {QStringLiteral("//127.0.0.1/pub"), QStringLiteral("-p"),
                                     QString::number(server.Port()), QStringLiteral("-N"),
                                     QStringLiteral("-c"), QStringLiteral("recurse; ls")}));
        Window window({}, network, {named}, 1);
        TickAll(*window.form, {share});
        walks.push_back(Search(*window.form));
        found = window.form->FoundCount;
        if (!Planted("the search of the share", found, 5))
            return false;
    }
    std::printf("loopback smbd share of 5,050 entries, %d clients found, medians of %d runs\n",
                found, Runs);
    std::printf("  %-44s %8.3f s\n", "smbclient -c 'recurse; ls'", Median(lists));
    std::printf("  %-44s %8.3f s  %5.2fx smbclient's throughput\n", "search, one worker",
                Median(walks), Median(lists) / Median(walks));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // The trees stay between runs of the benchmark: making them takes longer than searching.
    const QString scratch = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QDir::tempPath() + QStringLiteral("/vantorel-bench");
    QDir().mkpath(scratch);
    return LocalTrees(scratch) && Share() ? 0 : 1;
}
