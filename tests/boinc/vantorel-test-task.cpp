// A task for a real BOINC client in the tests: about six seconds of CPU work, its progress told
// to the client as it goes, checkpointing when the client asks.
#include <boinc_api.h>

#include <chrono>

int main()
{
    boinc_init();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    constexpr double Seconds = 6.0;
    volatile double sink = 0;
    for (;;) {
        const double done = std::chrono::duration<double>(Clock::now() - start).count() / Seconds;
        if (done >= 1)
            break;
        for (int i = 0; i < 200000; ++i)
            sink = sink + i * 0.5;
        boinc_fraction_done(done);
        if (boinc_time_to_checkpoint())
            boinc_checkpoint_completed();
    }
    boinc_fraction_done(1);
    boinc_finish(0);
}
