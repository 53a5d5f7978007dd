// libFuzzer target: both state-file readers (a classic state.sah and a task slot's
// boinc_task_state.xml) and the observation rules on any bytes.
#include "SampleObservation.h"
#include "StateFile.h"
#include "TaskStateFile.h"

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

    // A slot's file gives both values, each in a working client's range, or nothing; and
    // nothing changes the figures.
    const std::optional<StateFileValues> task = ParseTaskStateFile(text);
    if (task && !(task->prog.number && task->cpu.number && ProgressInRange(*task->prog.number) &&
                  CpuSecondsInRange(*task->cpu.number)))
        std::abort();
    SampleFigures g;
    g.Progress = 0.5;
    const std::uint8_t slotState = ApplySample(g, &text, 46000.5, StateFormat::TaskSlot);
    if ((slotState == 2) != task.has_value())
        std::abort();
    if (!task && (g.Progress != 0.5 || g.WorkUnitsSeen != 0 || g.StartTime != 0))
        std::abort();
    return 0;
}
