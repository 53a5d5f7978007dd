#pragma once

#include <QAbstractTableModel>

#include <functional>

class ClientTable;

// The client table as a Qt model for ClientStringGrid. The table's header row becomes the
// horizontal header; model row i is table row i + 1, so the clients come first and the blank
// row last. Column 0 carries no text: its icon is drawn by ClientIconDelegate. A last column,
// after the table's own, names the computer that holds each client's files.
class ClientTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ClientTableModel(ClientTable& table, QObject* parent = nullptr);

    static constexpr int ComputerColumn = 6;
    // What the computer column shows for a client on this computer.
    static QString ThisComputer();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static int TableRow(const QModelIndex& index) { return index.row() + 1; }
    QModelIndex IndexOfTableRow(int row, int column = 1) const { return index(row - 1, column); }

    // True while the table inserts or removes a row: views that follow the table's current row
    // ignore the moves Qt makes on its own meanwhile.
    bool RowsChanging() const { return m_rowsChanging; }

    // What the state icon of a client row says, for screen readers (the icon has no text).
    std::function<QString(int tableRow)> StateText;
    // The state icon's hint, or empty.
    std::function<QString(int tableRow)> StateHint;
    // The computer of a client row, empty for this computer; none: every client is here.
    std::function<QString(int tableRow)> Computer;
    // Tells the views that the computers may have changed (a file system mounted or gone).
    void ComputersChanged();

private:
    ClientTable& m_table;
    bool m_rowsChanging = false;
};
