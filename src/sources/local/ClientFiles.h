#pragma once

#include <QtGlobal>

// The files that make a folder a client, wherever it is.
// A classic client's folder holds its user_info.sah beside its state.sah.
constexpr const char* UserInfoFileName = "user_info.sah";
// A BOINC task slot's state file, as the client rewrites it at each checkpoint of the task.
constexpr const char* TaskStateFileName = "boinc_task_state.xml";
// Real state files are about 4 KB; anything past this is not one.
constexpr qint64 MaxStateFileBytes = 1024 * 1024;
