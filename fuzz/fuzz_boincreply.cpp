// libFuzzer target: any reply a BOINC client (or something posing as one) sends is read without
// harm, and every figure read from it is one a working client could give.
#include "BoincReply.h"
#include "BoincTaskBook.h"

#include <cmath>
#include <cstdlib>

namespace {
void Check(bool holds)
{
    if (!holds)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    BoincComputerReading reading;
    if (const auto tasks = BoincReply::Results(reply)) {
        for (const BoincTask& task : *tasks) {
            Check(!task.name.isEmpty() && task.slot >= -1 && task.slot <= 1000000);
            Check(task.fractionDone >= 0 && task.fractionDone <= 1);
            Check(std::isfinite(task.currentCpuTime) && task.currentCpuTime >= 0);
            Check(std::isfinite(task.elapsedTime) && task.elapsedTime >= 0);
        }
        reading.tasks = *tasks;
    }
    if (const auto old = BoincReply::OldResults(reply))
        reading.oldResults = *old;
    if (const auto status = BoincReply::Status(reply))
        reading.status = *status;
    (void)BoincReply::Projects(reply);
    (void)BoincReply::Applications(reply);
    (void)BoincReply::Nonce(reply);
    (void)BoincReply::Authorized(reply);
    // Whatever the reply held, each end is told once.
    BoincTaskBook book;
    const size_t ended = book.Take(reading, 1.8e9).ended.size();
    Check(ended <= reading.tasks.size() + reading.oldResults.size());
    Check(book.Take(reading, 1.8e9).ended.empty());
    return 0;
}
