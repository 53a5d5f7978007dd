#include "ClientTable.h"

#include "BoincComputers.h"
#include "PathExpansion.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

ClientTable::ClientTable() : Now(SystemNow)
{
    m_rows.resize(2);
    const QString headers[] = {QString(),  u"Name"_s, u"Progress"_s,
                               u"Hours"_s, u"WU"_s,   u"Location"_s};
    for (int column = 0; column < ColumnCount; ++column)
        m_rows[0].cells[column] = headers[column];
    CountRow(m_rows[0], 1);
    CountRow(m_rows[1], 1);
}

void ClientTable::CountCell(int column, const QString& text, int delta)
{
    QHash<QString, int>* counts = column == NameColumn       ? &m_nameCount
                                  : column == LocationColumn ? &m_pathCount
                                                             : nullptr;
    if (!counts)
        return;
    // Names ignoring letter case; directories as the file system tells them apart.
    const QString key = column == NameColumn ? text.toCaseFolded() : DirectoryKey(text);
    int& count = (*counts)[key];
    count += delta;
    if (count <= 0)
        counts->remove(key);
    // A name let go of may be the first free one again.
    if (column == NameColumn && delta < 0)
        m_nextSuffix.clear();
}

void ClientTable::CountRow(const Row& row, int delta)
{
    CountCell(NameColumn, row.cells[NameColumn], delta);
    CountCell(LocationColumn, row.cells[LocationColumn], delta);
}

ClientTable::~ClientTable()
{
    // Samplers may still hold records; they must find them deleted and their views gone.
    for (Row& row : m_rows) {
        if (row.sample)
            ReleaseRecord(*row.sample);
    }
}

QString ClientTable::Cell(int column, int row) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount)
        return QString();
    return m_rows[row].cells[column];
}

void ClientTable::SetCell(int column, int row, const QString& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount)
        return;
    QString& cell = m_rows[row].cells[column];
    if (cell == text)
        return;
    const bool counted = !m_rows[row].sample || m_rows[row].sample->Kind != ClientKind::BoincTask;
    if (counted)
        CountCell(column, cell, -1);
    cell = text;
    if (counted)
        CountCell(column, cell, 1);
    if (column == LocationColumn && m_rows[row].sample) {
        ClientSample& sample = *m_rows[row].sample;
        ++sample.LocationChanges;
        // A read of the former location still waiting for a thread must not hold back the
        // first read of the new one: its figures would be thrown away.
        sample.LastSamplerReading.reset();
    }
    emit cellChanged(row, column);
}

const std::shared_ptr<ClientSample>& ClientTable::Sample(int row) const
{
    static const std::shared_ptr<ClientSample> none;
    return row >= 0 && row < RowCount() ? m_rows[row].sample : none;
}

CellObject* ClientTable::StatusLabel(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[row].statusLabel.get() : nullptr;
}

void ClientTable::SetCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}

void ClientTable::AddClientRow(const QString& name, const QString& directory,
                               std::optional<TColor> storedColor)
{
    AddClientRows({{name, directory, storedColor}});
}

QString ClientTable::WatchedLocation(const QString& location)
{
    return BoincSlot::WatchedLocation(location);
}

void ClientTable::AddClientRows(const std::vector<NewClient>& given)
{
    // The slots of one BOINC computer, as an earlier version kept them, are one computer now:
    // its first slot's entry becomes the computer, with that slot's colour.
    std::vector<NewClient> clients;
    clients.reserve(given.size());
    QSet<QString> computers;
    for (const NewClient& client : given) {
        const QString watched = WatchedLocation(client.directory);
        if (watched == client.directory) {
            clients.push_back(client);
            continue;
        }
        const QString key = DirectoryKey(watched);
        if (m_pathCount.contains(key) || computers.contains(key))
            continue;
        computers.insert(key);
        static const QRegularExpression slotSuffix(u" slot \\d+$"_s);
        QString name = client.name;
        name.remove(slotSuffix);
        clients.push_back({name, watched, client.storedColor});
    }
    if (clients.empty())
        return;
    const int first = ClientCount() + 1; // the old blank row's place
    std::vector<Row> added;
    added.reserve(clients.size());
    // The counts grow once for a batch, not a rehash at a time.
    if (clients.size() > 1) {
        m_nameCount.reserve(m_nameCount.size() + qsizetype(clients.size()));
        m_pathCount.reserve(m_pathCount.size() + qsizetype(clients.size()));
    }
    const auto readColor = ClientColors ? ClientColors() : nullptr;
    for (const NewClient& client : clients) {
        added.push_back(MakeRow(client, readColor));
        // Counted at once, so that a later name of the same batch is told apart from it.
        CountRow(added.back(), 1);
    }
    const int last = first + static_cast<int>(added.size()) - 1;
    emit rowsAboutToBeInserted(first, last);
    m_rows.insert(m_rows.begin() + first, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    emit rowsInserted(first, last);
    SetCurrentRow(last);
    emit clientCountChanged(ClientCount());
}

ClientTable::Row ClientTable::MakeRow(const NewClient& client,
                                      const std::function<TColor(const QString&)>& readColor)
{
    QString base = client.name;
    if (base.isEmpty())
        base =
            IsNetworkPath(client.directory) ? ServerOfNetworkPath(client.directory) : u"Client 1"_s;
    QString unique = base;
    if (ClientNameUsed(unique)) {
        // The first free " n": numbers below the last one given for this name are all taken
        // while no name has gone since, so the search goes on from there (a thousand finds
        // named alike would otherwise cost a million looks).
        int& next = m_nextSuffix[base.toCaseFolded()];
        for (int n = std::max(next, 1);; ++n) {
            unique = base + u' ' + QString::number(n);
            if (!ClientNameUsed(unique)) {
                next = n + 1;
                break;
            }
        }
    }

    Row row;
    row.cells[NameColumn] = unique;
    row.cells[LocationColumn] = client.directory;
    row.sample = std::make_shared<ClientSample>();
    ClientSample& sample = *row.sample;
    QString rest;
    if (BoincSlot::ComputerOf(client.directory, &rest) && rest.isEmpty())
        sample.Kind = ClientKind::BoincComputer;
    if (MakeSampleDisplays)
        sample.Displays = MakeSampleDisplays(sample);
    if (client.storedColor)
        sample.GraphColor = *client.storedColor;
    else
        sample.GraphColor = readColor ? readColor(unique) : clNone;
    sample.LastChangeTime = Now();
    if (MakeStatusLabel)
        row.statusLabel = MakeStatusLabel();
    return row;
}

bool ClientTable::ClientNameUsed(const QString& name) const
{
    return m_nameCount.contains(name.toCaseFolded());
}

bool ClientTable::ClientPathUsed(const QString& path) const
{
    return m_pathCount.contains(DirectoryKey(DirectoryPart(ExpandPath(WatchedLocation(path)))));
}

void ClientTable::InsertTaskRows(int at, const std::vector<NewClient>& tasks)
{
    if (tasks.empty())
        return;
    at = std::clamp(at, 1, ClientCount() + 1);
    std::vector<Row> added;
    added.reserve(tasks.size());
    for (const NewClient& task : tasks) {
        Row row;
        row.cells[NameColumn] = task.name;
        row.cells[LocationColumn] = task.directory;
        row.sample = std::make_shared<ClientSample>();
        row.sample->Kind = ClientKind::BoincTask;
        row.sample->GraphColor = task.storedColor.value_or(clNone);
        row.sample->LastChangeTime = Now();
        if (MakeSampleDisplays)
            row.sample->Displays = MakeSampleDisplays(*row.sample);
        if (MakeStatusLabel)
            row.statusLabel = MakeStatusLabel();
        added.push_back(std::move(row));
    }
    const int last = at + static_cast<int>(added.size()) - 1;
    m_taskRows += int(added.size());
    emit rowsAboutToBeInserted(at, last);
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    emit rowsInserted(at, last);
    if (m_currentRow >= at)
        SetCurrentRow(m_currentRow + int(added.size()));
    emit clientCountChanged(ClientCount());
}

void ClientTable::RemoveRows(int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, ClientCount());
    if (first > last)
        return;
    emit rowsAboutToBeRemoved(first, last);
    for (int row = first; row <= last; ++row)
        ReleaseRow(m_rows[row]);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    emit rowsRemoved(first, last);
    const int removed = last - first + 1;
    if (m_currentRow > last)
        SetCurrentRow(m_currentRow - removed);
    else if (m_currentRow >= first)
        SetCurrentRow(std::max(1, first - 1));
    emit clientCountChanged(ClientCount());
}

void ClientTable::ReleaseRow(Row& row)
{
    // Task rows were never counted.
    if (!row.sample || row.sample->Kind != ClientKind::BoincTask)
        CountRow(row, -1);
    else
        --m_taskRows;
    if (row.sample)
        ReleaseRecord(*row.sample);
    row.statusLabel.reset();
}

int ClientTable::RowOfSample(const ClientSample* sample) const
{
    if (!sample)
        return -1;
    for (int row = 0; row <= ClientCount(); ++row) {
        if (m_rows[row].sample.get() == sample)
            return row;
    }
    return -1;
}

QString ClientTable::NameOfSample(const ClientSample* sample) const
{
    const int row = RowOfSample(sample);
    return row < 0 ? QString() : m_rows[row].cells[NameColumn];
}

void ClientTable::ReleaseRecord(ClientSample& sample)
{
    sample.Deleted = true;
    sample.Displays.reset();
}

void ClientTable::ClientDelButtonClick()
{
    const int row = m_currentRow;
    if (ClientCount() > 0 && row >= 1 && row <= ClientCount()) {
        // A BOINC computer goes with its tasks' rows; a task alone does not.
        if (m_rows[row].sample && m_rows[row].sample->Kind == ClientKind::BoincTask)
            return;
        int last = row;
        if (m_rows[row].sample && m_rows[row].sample->Kind == ClientKind::BoincComputer)
            while (last < ClientCount() && m_rows[last + 1].sample &&
                   m_rows[last + 1].sample->Kind == ClientKind::BoincTask)
                ++last;
        emit rowsAboutToBeRemoved(row, last);
        for (int removed = row; removed <= last; ++removed)
            ReleaseRow(m_rows[removed]);
        m_rows.erase(m_rows.begin() + row, m_rows.begin() + last + 1);
        emit rowsRemoved(row, last);
        if (m_currentRow >= RowCount())
            SetCurrentRow(RowCount() - 1);
    }
    emit clientCountChanged(ClientCount());
}

void ClientTable::RemoveAllRows()
{
    const int last = ClientCount();
    if (last == 0)
        return;
    emit rowsAboutToBeRemoved(1, last);
    // Released in the order added: display objects then leave their parents' child lists from
    // the front, which costs nothing per object.
    for (int row = 1; row <= last; ++row)
        ReleaseRow(m_rows[row]);
    m_rows.erase(m_rows.begin() + 1, m_rows.begin() + 1 + last);
    emit rowsRemoved(1, last);
    SetCurrentRow(1);
    emit clientCountChanged(0);
}
