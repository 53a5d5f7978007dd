/*
 * Picks and sorts the table rows for the By Time and Total Work pages, and hides the widgets of
 * the rows left out. Both functions test Statistics::ShownOnPages and count rows from 1, row 0
 * being the headings.
 */
#include "ClientOrder.h"

#include "ClientDisplays.h"
#include "ClientTable.h"
#include "Statistics.h"

#include <QLabel>

#include <algorithm>

void HideRowsNotDrawn(const ClientTable& table)
{
    for (int row = 1; row <= table.ClientCount(); ++row) {
        const auto& sample = table.Sample(row);
        if (!sample || Statistics::ShownOnPages(*sample))
            continue;
        if (ClientDisplays* displays = ClientDisplays::Of(*sample))
            displays->Hide();
        if (QLabel* status = StatusLabelObject::Of(table.StatusLabel(row)))
            status->hide();
    }
}

std::vector<int> ClientDrawOrder(const PageFigures& figures)
{
    const ClientTable& table = *figures.table;
    std::vector<int> rows;
    // Rows are gathered in table order and the sorts are stable, so equal rows keep that order. A
    // choice that matches no branch, or sorting by computer without a Computer function, leaves it
    // as it is.
    for (int row = 1; row <= table.ClientCount(); ++row)
        if (const auto& sample = table.Sample(row); sample && Statistics::ShownOnPages(*sample))
            rows.push_back(row);
    if (figures.SortOptions == SortAlphabetically) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return table.Cell(ClientTable::NameColumn, a)
                       .compare(table.Cell(ClientTable::NameColumn, b), Qt::CaseInsensitive) < 0;
        });
    } else if (figures.SortOptions == SortBySize) {
        // Rows without valid figures get -1, which sorts behind real times: keys 3600, -1 and 7200
        // for rows 1, 2 and 3 give the order 3, 1, 2.
        auto key = [&](int row) {
            const auto& sample = table.Sample(row);
            return sample && Statistics::HasValidFigures(*sample, figures.RealTime)
                       ? Statistics::SecondsPerWorkUnit(*sample, figures.RealTime)
                       : -1.0;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) > key(b); });
    } else if (figures.SortOptions == SortByComputer && figures.Computer) {
        std::vector<QString> computers(rows.size() + 1);
        for (const int row : rows)
            computers[size_t(row)] = figures.Computer(row).toCaseFolded();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return computers[size_t(a)] < computers[size_t(b)]; });
    }
    return rows;
}
