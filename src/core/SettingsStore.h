#pragma once

#include "ClientSample.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class ClientTable;

// The main window's options as stored. A value that was missing, or not of its type, is empty
// and the window keeps its default for it.
struct StoredOptions
{
    std::optional<qint32> SampleInterval; // ms
    std::optional<bool> SampleIntervalWarn;
    std::optional<qint32> SortOptions;
    std::optional<qint32> TimeOptions;
    std::optional<qint32> StallTime; // minutes
};

struct StoredClient
{
    QString name;
    QString path;
};

struct SearchOptions
{
    std::optional<qint32> ThreadCount;
    std::optional<QString> SearchFileName;
    std::optional<bool> StopSearchOnFind;
};

// The values the main window saves at close.
struct OptionsToSave
{
    qint32 SampleInterval = 30000;
    bool SampleIntervalWarn = false;
    qint32 SortOptions = 0;
    qint32 TimeOptions = 0;
    qint32 StallTime = 5;
};

// Everything that survives a restart, in the store of TRegistry. Each operation opens the store
// afresh and is done with it when it returns.
namespace SettingsStore {

StoredOptions LoadOptions();
// The clients in the store's order; subkeys without a usable "Path" are skipped.
std::vector<StoredClient> LoadClients();
// The client's "Color", or clNone when it has no key or no usable value.
TColor ReadClientColor(const QString& name);

// Writes the options, then replaces the stored client list by the table's rows, deleting each
// row once written (the table is empty afterwards). A client whose key cannot be written is
// still deleted, so one failure does not stop the others.
void SaveOptionsAndClients(const OptionsToSave& options, ClientTable& table);

SearchOptions LoadSearchOptions();
void SaveSearchOptions(qint32 threadCount, const QString& searchFileName, bool stopSearchOnFind);

// The product's web page address: the stored "WebPage" value, or the default.
QString WebPageAddress();

// When the settings file exists but cannot be read (damaged, no permission), moves it aside under
// a new name in the same folder so that nothing overwrites it, and returns one sentence for the
// user saying where it was kept. Returns an empty text when the file is fine or absent.
QString SetAsideUnreadableFile();

} // namespace SettingsStore
