#pragma once

#include "TMainForm.h"

// The program's own services, but for the history: a benchmark never opens, locks or writes
// the user's own history file.
inline MainFormServices BenchServices()
{
    MainFormServices services = MainFormServices::Real();
    services.HistoryPath.clear();
    return services;
}
