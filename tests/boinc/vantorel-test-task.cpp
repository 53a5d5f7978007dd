// A task for a real BOINC client in the tests: about six seconds of CPU work, its progress told
// to the client as it goes, checkpointing when the client asks. Given "--idle SECONDS" (its work
// unit's command line), it takes that long and mostly sleeps, working a moment a second so that
// its CPU time rises, and many of them can run at once on a small machine.
#include <boinc_api.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    boinc_init();
    const bool idle = argc > 2 && std::strcmp(argv[1], "--idle") == 0;
    const double seconds = idle ? std::atof(argv[2]) : 6.0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    volatile double sink = 0;
    for (;;) {
        const double done = std::chrono::duration<double>(Clock::now() - start).count() / seconds;
        if (done >= 1)
            break;
        if (idle)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        for (int i = 0; i < 200000; ++i)
            sink = sink + i * 0.5;
        boinc_fraction_done(done);
        if (boinc_time_to_checkpoint())
            boinc_checkpoint_completed();
    }
    boinc_fraction_done(1);
    boinc_finish(0);
}
