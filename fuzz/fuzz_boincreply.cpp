// libFuzzer target: any reply a BOINC client (or something posing as one) sends is read without
// harm, and tasks read from it have a slot.
#include "BoincReply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto tasks = BoincReply::Results(reply)) {
        for (const BoincTask& task : *tasks)
            if (task.slot < 0)
                std::abort(); // only tasks running in a slot are handed out
    }
    (void)BoincReply::Applications(reply);
    (void)BoincReply::Nonce(reply);
    (void)BoincReply::Authorized(reply);
    return 0;
}
