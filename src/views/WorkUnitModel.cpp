/*
 * Serves finished work units to a Qt table view from one vector kept in the order the units were
 * given. The view counts rows from the newest, so data() reaches a unit through UnitAt(), which
 * turns the row round, and appending to the vector shows up as rows inserted at the top. Changes
 * go through SetUnits() or AddUnits(), which wrap them in the begin and end calls that keep
 * attached views in step.
 */
#include "WorkUnitModel.h"

#include "Statistics.h"

#include <QColor>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {
// The order is shared with Titles in headerData(), and data() right-aligns everything from
// CpuColumn on, so a new column must fit both.
enum Column
{
    ClientColumn,
    TaskColumn,
    ProjectColumn,
    OutcomeColumn,
    StartedColumn,
    FinishedColumn,
    CpuColumn,
    WallColumn,
    ColumnCount
};

QString LocalTime(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(u"yyyy-MM-dd HH:mm"_s);
}
} // namespace

void WorkUnitModel::SetUnits(std::vector<FinishedWorkUnit> units)
{
    beginResetModel();
    m_units = std::move(units);
    endResetModel();
}

void WorkUnitModel::AddUnits(const std::vector<FinishedWorkUnit>& units)
{
    // An empty batch would announce rows 0 to -1, a range Qt does not allow.
    if (units.empty())
        return;
    // Newest first: the new ones go in at the top.
    beginInsertRows({}, 0, int(units.size()) - 1);
    // With 10 units held and 2 added, the last added gets index 11 and so row 0, while the former
    // row 0 becomes row 2.
    m_units.insert(m_units.end(), units.begin(), units.end());
    endInsertRows();
}

const FinishedWorkUnit& WorkUnitModel::UnitAt(int row) const
{
    // With 5 units, row 0 is index 4 and row 4 is index 0; the row must be below the unit count,
    // or the unsigned subtraction wraps.
    return m_units[m_units.size() - 1 - size_t(row)];
}

int WorkUnitModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_units.size());
}

int WorkUnitModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WorkUnitModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FinishedWorkUnit& unit = UnitAt(index.row());
    if (role == Qt::ToolTipRole && index.column() == ClientColumn)
        return unit.location;
    if (role == Qt::ToolTipRole && index.column() == ProjectColumn && !unit.projectUrl.isEmpty())
        return unit.projectUrl;
    // An error is told apart from finished work at a glance, not by its colour alone.
    if (role == Qt::ForegroundRole && unit.outcome != WorkUnitOutcome::Finished)
        return QColor(190, 20, 20);
    if (role == Qt::TextAlignmentRole && index.column() >= CpuColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ClientColumn:
        return unit.name;
    case TaskColumn:
        return unit.task;
    case ProjectColumn:
        return unit.project;
    case OutcomeColumn:
        if (unit.outcome == WorkUnitOutcome::Error)
            return u"Error (exit status %1)"_s.arg(unit.exitStatus);
        return unit.outcome == WorkUnitOutcome::Aborted ? u"Aborted"_s : u"Finished"_s;
    case StartedColumn:
        return LocalTime(unit.started);
    case FinishedColumn:
        return LocalTime(unit.finished);
    case CpuColumn:
        return Statistics::FormatHours(unit.cpuSeconds);
    case WallColumn:
        return Statistics::FormatHours(unit.wallSeconds);
    default:
        return {};
    }
}

QVariant WorkUnitModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const Titles[] = {"Client",  "Task",     "Project",  "Outcome",
                                         "Started", "Finished", "CPU Time", "Wall Time"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(Titles[section]);
}
