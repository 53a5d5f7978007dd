/*
 * Presents ClientTable to Qt's views as a model. The table keeps its headings in row 0 and its
 * records from row 1, while the model counts records from 0, so row numbers shift by one in each
 * direction. The table's signals are passed on as the model's own, and data adds a last column for
 * the computer, which the table itself does not have.
 */
#include "ClientTableModel.h"

#include "ClientTable.h"
#include "PathExpansion.h"

#include <QFont>

using namespace Qt::StringLiterals;

// The added column must come directly after the table's own, as columnCount reports exactly one
// more.
static_assert(ClientTableModel::ComputerColumn == ClientTable::ColumnCount);

QString ClientTableModel::ThisComputer()
{
    return u"This computer"_s;
}

void ClientTableModel::ComputersChanged()
{
    // With no rows there is no valid index to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, ComputerColumn), index(rowCount() - 1, ComputerColumn));
}

ClientTableModel::ClientTableModel(ClientTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // Qt wants the begin call before the row count changes and the end call after it, so the
    // table's two signals must enclose the change. Table rows 3 to 4 become model rows 2 to 3.
    connect(&table, &ClientTable::rowsAboutToBeInserted, this, [this](int first, int last) {
        m_rowsChanging = true;
        beginInsertRows(QModelIndex(), first - 1, last - 1);
    });
    connect(&table, &ClientTable::rowsInserted, this, [this] {
        endInsertRows();
        m_rowsChanging = false;
    });
    connect(&table, &ClientTable::rowsAboutToBeRemoved, this, [this](int first, int last) {
        m_rowsChanging = true;
        beginRemoveRows(QModelIndex(), first - 1, last - 1);
    });
    connect(&table, &ClientTable::rowsRemoved, this, [this] {
        endRemoveRows();
        m_rowsChanging = false;
    });
    connect(&table, &ClientTable::cellChanged, this, [this](int row, int column) {
        // Row 0 holds the headings, so a change there is a header change and has no model index.
        if (row == 0) {
            emit headerDataChanged(Qt::Horizontal, column, column);
            return;
        }
        const QModelIndex changed = index(row - 1, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    });
}

int ClientTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the root has rows: a valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : m_table.RowCount() - 1;
}

int ClientTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ClientTable::ColumnCount + 1;
}

QVariant ClientTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (role == Qt::AccessibleTextRole && index.column() == 0 && StateText)
        return StateText(TableRow(index));
    if (role == Qt::ToolTipRole && index.column() == 0 && StateHint) {
        const QString hint = StateHint(TableRow(index));
        return hint.isEmpty() ? QVariant() : hint;
    }
    // Answered before any cell is read, because the table has no such column. A row without a
    // sample stays blank, while an empty name from Computer means this computer.
    if (index.column() == ComputerColumn) {
        const int row = TableRow(index);
        if ((role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || !m_table.Sample(row))
            return QVariant();
        const QString computer = Computer ? Computer(row) : QString();
        return computer.isEmpty() ? ThisComputer() : computer;
    }
    const auto& sample = m_table.Sample(TableRow(index));
    // A BOINC computer's row stands out above the rows of its tasks.
    if (role == Qt::FontRole && sample && sample->Kind == ClientKind::BoincComputer) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // The indent sets a task under its computer and is for display only; the accessible text falls
    // through to the plain name below.
    if (role == Qt::DisplayRole && index.column() == ClientTable::NameColumn && sample &&
        sample->Kind == ClientKind::BoincTask)
        return u"   "_s + m_table.Cell(index.column(), TableRow(index));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const int row = TableRow(index);
        // A task's place is its computer's: its location cell says how it stands instead.
        if (index.column() == ClientTable::LocationColumn && m_table.Sample(row) &&
            m_table.Sample(row)->Kind == ClientKind::BoincTask) {
            // Slot 0 counts as a slot: state words "Running" give "Running (slot 0)", and a
            // negative slot gives the words alone.
            const BoincTaskView& task = m_table.Sample(row)->TaskView;
            return task.slot >= 0 ? u"%1 (slot %2)"_s.arg(task.stateWords).arg(task.slot)
                                  : task.stateWords;
        }
        const QString cell = m_table.Cell(index.column(), row);
        // A share's location is kept as its URL, and read with its names as they are.
        return index.column() == ClientTable::LocationColumn ? DisplayPath(cell) : cell;
    }
    return QVariant();
}

QVariant ClientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    // The computer's heading is supplied here; the others are read from the table's row 0.
    return section == ComputerColumn ? u"Computer"_s : m_table.Cell(section, 0);
}
