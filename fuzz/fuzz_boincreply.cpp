// libFuzzer target: any reply a BOINC client (or something posing as one) sends is read without
// harm, and every figure read from it is one a working client could give.
#include "BoincReply.h"
#include "BoincTaskBook.h"

#include <cmath>
#include <cstdlib>

namespace {
// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports the input that broke one.
void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Compares field by field. A field added to BoincTask has to be added here too, or the two readers
// could differ in it unnoticed.
bool Same(const BoincTask& a, const BoincTask& b)
{
    // NaN is unequal to itself, so without the second test two readers that both gave NaN would
    // seem to disagree.
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.slot == b.slot && a.name == b.name && a.workUnit == b.workUnit &&
           a.projectUrl == b.projectUrl && a.state == b.state &&
           a.activeTaskState == b.activeTaskState && a.schedulerState == b.schedulerState &&
           a.exitStatus == b.exitStatus && a.readyToReport == b.readyToReport &&
           a.suspendedViaGui == b.suspendedViaGui &&
           a.projectSuspendedViaGui == b.projectSuspendedViaGui &&
           same(a.fractionDone, b.fractionDone) && same(a.currentCpuTime, b.currentCpuTime) &&
           same(a.elapsedTime, b.elapsedTime) && same(a.finalCpuTime, b.finalCpuTime) &&
           same(a.finalElapsedTime, b.finalElapsedTime) &&
           same(a.estimatedRemaining, b.estimatedRemaining) &&
           same(a.reportDeadline, b.reportDeadline) && same(a.receivedTime, b.receivedTime) &&
           same(a.completedTime, b.completedTime);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    BoincComputerReading reading;
    // The quick reader of real clients' replies reads just what the full XML reader reads.
    const auto tasks = BoincReply::Results(reply);
    const auto throughXml = BoincReply::ResultsThroughXml(reply);
    // The readers must also agree on refusing a reply. The sizes are compared before the loop
    // because it uses one index for both lists.
    Check(tasks.has_value() == throughXml.has_value());
    if (tasks) {
        Check(tasks->size() == throughXml->size());
        for (size_t i = 0; i < tasks->size(); ++i)
            Check(Same((*tasks)[i], (*throughXml)[i]));
    }
    if (tasks) {
        for (const BoincTask& task : *tasks) {
            Check(!task.name.isEmpty() && task.slot >= -1 && task.slot <= 1000000);
            // A NaN fraction fails here as well, since every comparison with NaN is false. The
            // times below have no upper bound, so they need isfinite to rule out infinity.
            Check(task.fractionDone >= 0 && task.fractionDone <= 1);
            Check(std::isfinite(task.currentCpuTime) && task.currentCpuTime >= 0);
            Check(std::isfinite(task.elapsedTime) && task.elapsedTime >= 0);
        }
        // Parts the reply doesn't give keep their defaults, so the book is also tried with partly
        // filled readings.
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
    (void)BoincReply::HostName(reply);
    // Whatever the reply held, each end is told once.
    BoincTaskBook book;
    // Two tasks and one old result may give three ends at most. Taking the same reading again must
    // give none, because the book remembers what it has told.
    const size_t ended = book.Take(reading, 1.8e9).ended.size();
    Check(ended <= reading.tasks.size() + reading.oldResults.size());
    Check(book.Take(reading, 1.8e9).ended.empty());
    return 0;
}
