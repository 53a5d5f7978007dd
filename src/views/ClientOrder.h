#pragma once

#include "PageFigures.h"

#include <vector>

// The order in which the By Time and Total Work pages draw their clients, by the Options page's
// sort choice: 0 table order, 1 by name ignoring case, 2 by seconds per work unit, slowest
// first, with clients without valid figures last in table order. Returns table rows.
std::vector<int> ClientDrawOrder(const PageFigures& figures);
