/*
 * Lists the table rows from 1 to ClientCount, row 0 being the header, and sorts them by the page's
 * sort choice. Every sort is stable, so equal clients keep their table order, and a choice that
 * matches no branch leaves the list as it was built.
 */
#include "ClientOrder.h"

#include "ClientTable.h"
#include "Statistics.h"

#include <algorithm>

std::vector<int> ClientDrawOrder(const PageFigures& figures)
{
    const ClientTable& table = *figures.table;
    std::vector<int> rows;
    for (int row = 1; row <= table.ClientCount(); ++row)
        rows.push_back(row);
    if (figures.SortOptions == SortAlphabetically) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return table.Cell(ClientTable::NameColumn, a)
                       .compare(table.Cell(ClientTable::NameColumn, b), Qt::CaseInsensitive) < 0;
        });
    } else if (figures.SortOptions == SortBySize) {
        // Clients without valid figures get -1, below any real time: keys of 5000, -1 and 9000 for
        // rows 1 to 3 give the order 3, 1, 2.
        auto key = [&](int row) {
            const auto& sample = table.Sample(row);
            return sample && Statistics::HasValidFigures(*sample, figures.RealTime)
                       ? Statistics::SecondsPerWorkUnit(*sample, figures.RealTime)
                       : -1.0;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) > key(b); });
    } else if (figures.SortOptions == SortByComputer && figures.Computer) {
        // Folded once per row instead of at each comparison. It is indexed by table row, hence the
        // spare slot 0; an empty name sorts first.
        std::vector<QString> computers(rows.size() + 1);
        for (const int row : rows)
            computers[size_t(row)] = figures.Computer(row).toCaseFolded();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return computers[size_t(a)] < computers[size_t(b)]; });
    }
    return rows;
}
