#pragma once

#include "HistoryStore.h"

#include <QAbstractTableModel>

// The finished work units of the History page's table, newest first, with how each BOINC task
// ended.
class WorkUnitModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // units in the order they finished.
    void SetUnits(std::vector<FinishedWorkUnit> units);
    void AddUnits(const std::vector<FinishedWorkUnit>& units);
    const std::vector<FinishedWorkUnit>& Units() const { return m_units; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const FinishedWorkUnit& UnitAt(int row) const;
    std::vector<FinishedWorkUnit> m_units; // oldest first
};
