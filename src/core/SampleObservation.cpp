/*
 * Turns the text of a state file into changes to a client's running figures. ParseReading picks
 * the parser by format, ApplySample lets a failed read through as state 0, and ApplyReading does
 * the work. The task's name is stored after the progress rules, because they compare the new name
 * with the one from the reading before.
 */
#include "SampleObservation.h"

#include "TaskStateFile.h"

#include <cmath>

std::optional<StateFileValues> ParseReading(const QByteArray& text, StateFormat format)
{
    if (format == StateFormat::TaskSlot)
        return ParseTaskStateFile(text);
    return ParseStateFile(text);
}

std::uint8_t ApplySample(SampleFigures& f, const QByteArray* fileText, TDateTime now,
                         StateFormat format)
{
    return fileText ? ApplyReading(f, ParseReading(*fileText, format), now) : 0;
}

std::uint8_t ApplyReading(SampleFigures& f, const std::optional<StateFileValues>& parsed,
                          TDateTime now)
{
    if (!parsed)
        return 0;
    const StateFileValues& values = *parsed;
    std::uint8_t state = 2;

    if (values.prog.found) {
        if (!values.prog.number)
            return 0;
        const double v = *values.prog.number;
        if (f.StartTime == 0) {
            f.StartTime = now;
            f.StartProgress = v;
        }
        // A slot's next task may start above where the last one stood: its new name tells.
        const bool nextTask = !values.task.isEmpty() && !f.Task.isEmpty() && values.task != f.Task;
        // A fall from 0.98 to 0.01 counts a new unit, and the estimate below starts again from
        // 0.01.
        if (v < f.Progress || nextTask) {
            ++f.WorkUnitsSeen;
            f.StartTime = now;
            f.StartProgress = v;
        }
        if (v != f.Progress) {
            f.Progress = v;
            f.LastChangeTime = now;
        }
    } else {
        // A missing value lowers the state, yet the rest of the reading is still applied.
        state = 0;
    }

    if (values.cpu.found) {
        // Unlike the same test for prog, this return leaves the progress changes above in place.
        if (!values.cpu.number)
            return 0;
        f.CpuSeconds = *values.cpu.number;
    } else {
        state = 0;
    }

    if (!values.task.isEmpty()) {
        f.Task = values.task;
        f.TaskProject = values.project;
        f.TaskApplication = values.application;
        f.TaskDeadline = values.deadline;
    }
    f.RealSeconds = 0;
    if (f.StartProgress < f.Progress) {
        // From 0.2 to 0.5 in 600 s is 2000 s per whole unit, so reaching 0.5 took about 1000 s.
        const double estimate =
            f.Progress * ((now - f.StartTime) * SecondsPerDay / (f.Progress - f.StartProgress));
        // A clock set back gives a negative span; that is no estimate at all.
        if (std::isfinite(estimate) && estimate > 0)
            f.RealSeconds = estimate;
    }
    return state;
}
