#pragma once

#include "DateTime.h"

#include <QString>

#include <functional>

class ClientTable;

// What a page needs to redraw itself from the records: the table, the time basis, the stall
// time and the clock reading of this redraw, the sort choice of the Options page, and the
// computer that holds each client's files.
struct PageFigures
{
    const ClientTable* table = nullptr;
    bool RealTime = false;
    TDateTime Now = 0;
    int StallMinutes = 5;
    int SortOptions = 0;
    // The computer of a client row, empty for this computer; the hook may be empty too.
    std::function<QString(int row)> Computer;
};

// The Options page's sort choices.
enum SortChoice
{
    NoSort,
    SortAlphabetically,
    SortBySize,
    SortByComputer
};
