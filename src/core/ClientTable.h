#pragma once

#include "ClientSample.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The list of monitored clients, kept as the design's grid: row 0 is the header, rows 1..N the
// clients in the order added, row N+1 always blank. Six text cells per row; column 1 holds the
// name, column 5 the directory (ending in '/'). Column 5 carries the row's ClientSample, column 1
// its status label. Main thread only.
class ClientTable : public QObject
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 6;
    static constexpr int NameColumn = 1;
    static constexpr int LocationColumn = 5;

    ClientTable();
    ~ClientTable() override;

    // Hooks the views install; each may be left empty (a build without pages).
    std::function<std::unique_ptr<CellObject>(ClientSample&)> MakeSampleDisplays;
    std::function<std::unique_ptr<CellObject>()> MakeStatusLabel;
    // Gives a reader of stored colours by client name, used for one batch of new rows.
    std::function<std::function<TColor(const QString& name)>()> ClientColors;
    Clock Now;

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ClientCount() const { return RowCount() - 2; }
    // The clients and computers the user listed: the rows less those of BOINC tasks.
    int ListedCount() const { return ClientCount() - m_taskRows; }
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    // The record of a row (null for the header and blank rows).
    const std::shared_ptr<ClientSample>& Sample(int row) const;
    CellObject* StatusLabel(int row) const;

    int CurrentRow() const { return m_currentRow; }
    void SetCurrentRow(int row);

    // Appends a client and makes it the current row. An empty name asks for a default: the
    // server of a network path, else "Client 1"; a name in use gets " 1", " 2", ... appended.
    // storedColor is the colour already read with the client's stored entry; without it the
    // colour comes from ClientColors, by the final name.
    void AddClientRow(const QString& name, const QString& directory,
                      std::optional<TColor> storedColor = std::nullopt);
    struct NewClient
    {
        QString name;
        QString directory;
        std::optional<TColor> storedColor;
    };
    // Appends clients as AddClientRow does, in one step: the views take them in at once and the
    // last becomes the current row, so that a long stored list is not shown row by row.
    void AddClientRows(const std::vector<NewClient>& clients);
    // Inserts the rows of a BOINC computer's tasks at row at (at most the blank row's place),
    // the rows from there moving down. Task rows take no part in the "already used" tests of
    // names and locations: the user names the computer, not its tasks. The current row stays
    // on the client it was on.
    void InsertTaskRows(int at, const std::vector<NewClient>& tasks);
    // Tells the views that what a cell shows changed though its text did not (a BOINC task's
    // state, shown in its location cell).
    void CellShownChanged(int row, int column) { emit cellChanged(row, column); }
    // Removes the client rows first..last; the current row stays on its client, or moves to
    // the row above the range when it was in it.
    void RemoveRows(int first, int last);
    // The location a stored or typed location is watched at: a slot of a BOINC client read
    // over its port (boinc://HOST:PORT/slot/N/) is watched as its computer (boinc://HOST:PORT/).
    static QString WatchedLocation(const QString& location);

    // True if any row's name cell, header and blank row included, equals name ignoring case.
    bool ClientNameUsed(const QString& name) const;
    // True if the directory part of path, after expansion, names a row's directory: the same
    // bytes on this computer, or on a share the same server (its name in any letter case) and
    // the same path (see DirectoryKey). path may be a file name or a directory ending in '/'.
    bool ClientPathUsed(const QString& path) const;
    // Row 0..ClientCount whose record is sample, or -1.
    int RowOfSample(const ClientSample* sample) const;
    QString NameOfSample(const ClientSample* sample) const;
    // Deletes the current row if it is a client row; rows below move up.
    void ClientDelButtonClick();
    // Deletes every client row at once; row 1, then blank, becomes the current row.
    void RemoveAllRows();

signals:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void cellChanged(int row, int column);
    void clientCountChanged(int count);
    void currentRowChanged(int row);

private:
    struct Row
    {
        std::array<QString, ColumnCount> cells;
        std::shared_ptr<ClientSample> sample;
        std::unique_ptr<CellObject> statusLabel;
    };
    Row MakeRow(const NewClient& client, const std::function<TColor(const QString&)>& readColor);
    static void ReleaseRecord(ClientSample& sample);
    void ReleaseRow(Row& row);
    // Keeps the counts of names (folded to one letter case) and of directories (by DirectoryKey)
    // in step with the cells, so that the "already used" tests do not walk every row.
    void CountCell(int column, const QString& text, int delta);
    void CountRow(const Row& row, int delta);

    std::vector<Row> m_rows;
    QHash<QString, int> m_nameCount;
    QHash<QString, int> m_pathCount;
    // Per default name (folded), the number after which the next free " n" is looked for.
    QHash<QString, int> m_nextSuffix;
    int m_currentRow = 1;
    int m_taskRows = 0;
};
