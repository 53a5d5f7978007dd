#pragma once

#include "ClientSample.h"
#include "StateFile.h"

#include <cstdint>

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

// The same with the file already parsed; values is empty for a file that could not be read or
// that was torn or incomplete.
std::uint8_t ApplyReading(SampleFigures& figures, const std::optional<StateFileValues>& values,
                          TDateTime now);

// The values in a state file of the given format, or none when a slot's file is not whole.
std::optional<StateFileValues> ParseReading(const QByteArray& fileText, StateFormat format);
