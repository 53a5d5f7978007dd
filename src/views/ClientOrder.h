#pragma once

#include "PageFigures.h"

#include <vector>

// The order in which the By Time and Total Work pages draw their clients, by the Options page's
// sort choice: table order, by name ignoring case, by seconds per work unit (slowest first, with
// clients without valid figures last in table order), or grouped by computer (this computer
// first, then by name ignoring case; table order within a computer). Returns table rows.
// Only the records drawn on those pages (Statistics::ShownOnPages) are in it.
std::vector<int> ClientDrawOrder(const PageFigures& figures);
// Hides the pages' objects of the records not drawn on them (a BOINC computer, a task that does
// not run).
class ClientTable;
void HideRowsNotDrawn(const ClientTable& table);
