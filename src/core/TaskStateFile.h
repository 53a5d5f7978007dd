#pragma once

#include "ClientFiles.h"
#include "StateFile.h"

#include <QByteArray>

#include <optional>

// A task slot's state file (TaskStateFileName), as the BOINC client rewrites it at each checkpoint
// of the task: one <active_task> element whose children hold the task's figures.

// Reads <fraction_done> as "prog", <checkpoint_cpu_time> as "cpu" and <result_name> as the task,
// with its <project_master_url> and, where the file has one, its <report_deadline>.
// The file is rewritten in place, so a reader can catch it empty or cut: anything that is not a
// whole, well-formed <active_task> ending in its closing tag, or that lacks either value, or holds
// one that does not convert or is out of a working client's range, is no reading at all (nullopt).
std::optional<StateFileValues> ParseTaskStateFile(const QByteArray& text);
