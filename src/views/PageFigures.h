#pragma once

#include "DateTime.h"

class ClientTable;

// What a page needs to redraw itself from the records: the table, the time basis, the stall
// time and the clock reading of this redraw, and the sort choice of the Options page.
struct PageFigures
{
    const ClientTable* table = nullptr;
    bool RealTime = false;
    TDateTime Now = 0;
    int StallMinutes = 5;
    int SortOptions = 0;
};
