#pragma once

#include "ClientSample.h"
#include "StateFile.h"

#include <cstdint>

// Which file a client directory was read from: a classic client's state.sah, or a BOINC task
// slot's boinc_task_state.xml.
enum class StateFormat
{
    Classic,
    TaskSlot
};

// Applies one read of a state file to a client's figures, as a sampler does on its own thread.
// fileText is null when the file could not be read: then nothing changes and the state is 0.
// Returns the sample state: 2 when "prog" and "cpu" were both found and converted, else 0. A
// slot's file is read whole or not at all: a torn or incomplete one changes nothing, as a failed
// read.
//
// Order matters and is kept: the progress rules (first sample, new work unit, progress change)
// run before "cpu" is stored, and the real-time estimate is recomputed last, only when no
// conversion failed.
std::uint8_t ApplySample(SampleFigures& figures, const QByteArray* fileText, TDateTime now,
                         StateFormat format = StateFormat::Classic);
