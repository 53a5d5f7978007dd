#include "ClientTable.h"

#include "PathExpansion.h"

using namespace Qt::StringLiterals;

ClientTable::ClientTable() : Now(SystemNow)
{
    m_rows.resize(2);
    const QString headers[] = {QString(),  u"Name"_s, u"Progress"_s,
                               u"Hours"_s, u"WU"_s,   u"Location"_s};
    for (int column = 0; column < ColumnCount; ++column)
        m_rows[0].cells[column] = headers[column];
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
    cell = text;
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

void ClientTable::AddClientRow(const QString& name, const QString& directory)
{
    const int row = ClientCount() + 1; // the old blank row's place
    QString base = name;
    if (base.isEmpty())
        base = IsNetworkPath(directory) ? ServerOfNetworkPath(directory) : u"Client 1"_s;
    QString unique = base;
    for (int n = 1; ClientNameUsed(unique); ++n)
        unique = base + u' ' + QString::number(n);

    Row added;
    added.cells[NameColumn] = unique;
    added.cells[LocationColumn] = directory;
    added.sample = std::make_shared<ClientSample>();
    ClientSample& sample = *added.sample;
    if (MakeSampleDisplays)
        sample.Displays = MakeSampleDisplays(sample);
    sample.GraphColor = ReadClientColor ? ReadClientColor(unique) : clNone;
    sample.LastChangeTime = Now();
    if (MakeStatusLabel)
        added.statusLabel = MakeStatusLabel();

    emit rowAboutToBeInserted(row);
    m_rows.insert(m_rows.begin() + row, std::move(added));
    emit rowInserted(row);
    SetCurrentRow(row);
    emit clientCountChanged(ClientCount());
}

bool ClientTable::ClientNameUsed(const QString& name) const
{
    for (const Row& row : m_rows) {
        if (row.cells[NameColumn].compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ClientTable::ClientPathUsed(const QString& path) const
{
    const QString directory = DirectoryPart(ExpandPath(path));
    for (const Row& row : m_rows) {
        if (row.cells[LocationColumn].compare(directory, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
        emit rowAboutToBeRemoved(row);
        Row removed = std::move(m_rows[row]);
        m_rows.erase(m_rows.begin() + row);
        if (removed.sample)
            ReleaseRecord(*removed.sample);
        removed.statusLabel.reset();
        emit rowRemoved(row);
        if (m_currentRow >= RowCount())
            SetCurrentRow(RowCount() - 1);
    }
    emit clientCountChanged(ClientCount());
}

void ClientTable::RemoveAllRows()
{
    while (ClientCount() > 0) {
        SetCurrentRow(ClientCount());
        ClientDelButtonClick();
    }
}
