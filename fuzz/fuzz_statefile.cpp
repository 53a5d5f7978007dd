// libFuzzer target: the state-file reader and the observation rules on any bytes.
#include "SampleObservation.h"
#include "StateFile.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const StateFileValues values = ParseStateFile(text);
    for (const StateValue* value : {&values.prog, &values.cpu}) {
        if (value->number && !std::isfinite(*value->number))
            std::abort(); // a value that converts is always a finite number
    }
    SampleFigures f;
    f.Progress = 0.5;
    f.StartProgress = 0.25;
    f.StartTime = 46000;
    const std::uint8_t state = ApplySample(f, &text, 46000.5);
    if (state != 0 && state != 2)
        std::abort();
    if (state == 2 && !(values.prog.number && values.cpu.number))
        std::abort();
    return 0;
}
