// Four shares on two loopback smbd, walked for user_info.sah the way the search walks them:
// one walk at a time, then all four at once. The ratio is what a search limit of 4 gains over
// a limit of 1 on shares (target: at least 1.8).
#include "DirectoryWalk.h"
#include "NetworkShares.h"
#include "PathExpansion.h"
#include "SmbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
// Folder i holds an empty user_info.sah when i is a multiple of 50 and x.txt otherwise, so 1500
// folders give 30 matches.
void FillShare(const QString& root, int folders)
{
    for (int i = 0; i < folders; ++i) {
        const QString dir = root + QStringLiteral("/d%1/e/").arg(i);
        QDir().mkpath(dir);
        QFile(dir + (i % 50 == 0 ? QStringLiteral("user_info.sah") : QStringLiteral("x.txt")))
            .open(QIODevice::WriteOnly);
    }
}

int Walk(NetworkShares& shares, const QString& root)
{
    // Each directory is listed through the caller's NetworkShares, which walks running at the same
    // time share. Next() refills the same entry until it returns false.
    DirectoryWalk walk(
        root, [&](const QString& path) { return DirectoryListing::OpenNetwork(shares, path); },
        nullptr, {}, &NetworkPathName);
    int found = 0;
    DirectoryEntry entry;
    while (walk.Next(&entry))
        found += !entry.isDirectory && entry.name == QStringLiteral("user_info.sah");
    return found;
}

// The time to walk every root, parallel at a time; found adds up what the walks found.
double Seconds(int parallel, const QStringList& roots, int* found)
{
    const auto shares = NetworkShares::CreateSmb();
    std::atomic<int> total{0};
    QElapsedTimer clock;
    clock.start();
    for (int first = 0; first < roots.size(); first += parallel) {
        std::vector<std::thread> walks;
        for (int i = first; i < std::min<int>(first + parallel, roots.size()); ++i)
            walks.emplace_back([&, i] { total += Walk(*shares, roots[i]); });
        for (std::thread& walk : walks)
            walk.join();
    }
    *found = total;
    return clock.elapsed() / 1000.0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 1500;
    SmbServer one, two;
    for (SmbServer* server : {&one, &two}) {
        FillShare(server->SharePath(), folders);
        FillShare(server->SharePath(QStringLiteral("hidden")), folders);
    }
    if (!one.Start() || !two.Start()) {
        std::fprintf(stderr, "smbd did not start\n");
        return 1;
    }
    const QStringList roots{one.ShareUrl(), one.ShareUrl(QStringLiteral("hidden$")), two.ShareUrl(),
                            two.ShareUrl(QStringLiteral("hidden$"))};
    // Each share holds a client in every fiftieth folder: a walk that found fewer read less
    // than it was timed for, and no figure is printed for it.
    const int planted = 4 * ((folders + 49) / 50);
    std::vector<double> single, four;
    for (int run = 0; run < 3; ++run) { // interleaved
        for (auto [parallel, times] : {std::pair{1, &single}, std::pair{4, &four}}) {
            int found = 0;
            times->push_back(Seconds(parallel, roots, &found));
            if (found != planted) {
                std::fprintf(stderr,
                             "the walks found %d of the %d clients planted (is "
                             "VANTOREL_SMB_WORKER set?): no figure\n",
                             found, planted);
                return 1;
            }
        }
    }
    std::sort(single.begin(), single.end());
    std::sort(four.begin(), four.end());
    std::printf("4 shares of %d folders on 2 servers: limit 1 %.2f s, limit 4 %.2f s (medians "
                "of 3); ratio %.2f (target at least 1.8)\n",
                2 * folders, single[1], four[1], single[1] / four[1]);
    return 0;
}
