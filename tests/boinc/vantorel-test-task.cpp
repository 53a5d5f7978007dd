// A task for a real BOINC client in the tests. Its work unit's command line says how it runs:
//   --seconds S   how long it takes (6 by default)
//   --idle S      the same, mostly sleeping: its CPU time barely rises, as a GPU task's does
//   --sleep       sleeps instead of computing, whatever its length
//   --fail-at F   ends at fraction F (0 to 1) instead of finishing
//   --exit N      with exit status N when it fails (1 by default); --crash: by SIGSEGV instead
//   --output      writes its result to the file its client knows as "out", to be uploaded
// Its progress is told to the client as it goes; it checkpoints when the client asks, and a
// task started again goes on from its checkpoint, as a real application does.
#include <boinc_api.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
const char* const CheckpointFile = "vantorel-checkpoint";

double ReadCheckpoint()
{
    double done = 0;
    if (FILE* file = std::fopen(CheckpointFile, "r")) {
        if (std::fscanf(file, "%lf", &done) != 1)
            done = 0;
        std::fclose(file);
    }
    return done;
}

void WriteCheckpoint(double done)
{
    if (FILE* file = std::fopen(CheckpointFile, "w")) {
        std::fprintf(file, "%f\n", done);
        std::fclose(file);
    }
}
} // namespace

int main(int argc, char** argv)
{
    boinc_init();
    double seconds = 6.0;
    bool sleeping = false;
    double failAt = -1;
    int exitStatus = 1;
    bool crash = false;
    bool output = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--idle") == 0 && more) {
            seconds = std::atof(argv[++i]);
            sleeping = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && more) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--sleep") == 0) {
            sleeping = true;
        } else if (std::strcmp(argv[i], "--fail-at") == 0 && more) {
            failAt = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--exit") == 0 && more) {
            exitStatus = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--crash") == 0) {
            crash = true;
        } else if (std::strcmp(argv[i], "--output") == 0) {
            output = true;
        }
    }
    using Clock = std::chrono::steady_clock;
    const double resumed = ReadCheckpoint();
    const auto start = Clock::now();
    volatile double sink = 0;
    for (;;) {
        const double done =
            resumed + std::chrono::duration<double>(Clock::now() - start).count() / seconds;
        if (failAt >= 0 && done >= failAt) {
            if (crash)
                std::raise(SIGSEGV);
            boinc_finish(exitStatus);
        }
        if (done >= 1)
            break;
        if (sleeping)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        else
            for (int i = 0; i < 200000; ++i)
                sink = sink + i * 0.5;
        boinc_fraction_done(done);
        if (boinc_time_to_checkpoint()) {
            WriteCheckpoint(done);
            boinc_checkpoint_completed();
        }
    }
    if (output) {
        std::string path;
        boinc_resolve_filename_s("out", path);
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            std::fprintf(file, "done\n");
            std::fclose(file);
        }
    }
    boinc_fraction_done(1);
    boinc_finish(0);
}
