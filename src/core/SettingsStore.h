#pragma once

#include "ClientSample.h"

#include <QByteArray>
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
    std::optional<qint32> StallTime;    // minutes
    std::optional<qint32> NotifyEvents; // AlertKinds bits
    // The kinds the version that stored NotifyEvents knew; empty from a version that did not say.
    std::optional<qint32> NotifyEventsKnown;
    std::optional<bool> KeepInTray;
    std::optional<bool> MetricsServe;
    std::optional<QString> MetricsAddress;
    // The main window's size, place and whether it was maximised, as the window wrote it.
    std::optional<QByteArray> WindowPlacement;
};

struct StoredClient
{
    QString name;
    QString path;
    TColor color = clNone;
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
    qint32 NotifyEvents = 7; // stalled, not readable, not answering
    qint32 NotifyEventsKnown = 31;
    bool KeepInTray = false;
    bool MetricsServe = false;
    QString MetricsAddress;     // not written when empty
    QByteArray WindowPlacement; // not written when empty
};

// Everything that survives a restart, in the store of TRegistry. Each operation opens the store
// afresh and is done with it when it returns.
namespace SettingsStore {

StoredOptions LoadOptions();
// The clients in the store's order, each subkey with its own values even where names differ
// only in letter case; subkeys without a usable "Path" are skipped. A "Path" that was not valid
// UTF-8 in the file cannot be kept as it was: such a client is left out and its name added to
// leftOut, when given.
std::vector<StoredClient> LoadClients(QStringList* leftOut = nullptr);
// The client's "Color", or clNone when it has no key or no usable value.
TColor ReadClientColor(const QString& name);
// The same for many clients: the store is opened once, for all the reader's calls.
std::function<TColor(const QString& name)> ClientColorReader();

// Writes the options, then replaces the stored client list by the table's rows; a client whose
// key cannot be written does not stop the others. Returns an empty text when everything reached
// the file, and the rows are then deleted (the table is empty afterwards). Otherwise returns one
// sentence for the user saying where the settings could not be written, and the table is left
// as it was.
QString SaveOptionsAndClients(const OptionsToSave& options, ClientTable& table);

SearchOptions LoadSearchOptions();
void SaveSearchOptions(qint32 threadCount, const QString& searchFileName, bool stopSearchOnFind);

// The servers the user named for the search ("SearchServers"); names that are not valid are
// passed over.
QStringList LoadSearchServers();
void SaveSearchServers(const QStringList& servers);

// The product's web page address: the stored "WebPage" value, or the default.
QString WebPageAddress();

// When the settings file exists but cannot be read as this program's settings (damaged, not
// text, no permission), moves it aside under a new name in the same folder so that nothing
// overwrites it, and returns one sentence for the user saying where it was kept. Returns an
// empty text when the file is fine or absent.
QString SetAsideUnreadableFile();

// Copies the settings file, as it is, beside itself; returns the copy's name or an empty text.
QString KeepCopyOfFile();

} // namespace SettingsStore
