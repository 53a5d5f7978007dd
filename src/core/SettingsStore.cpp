/*
 * Loads and saves the options, the client list and the search settings through TRegistry, and
 * looks after the settings file itself. The option loaders return an empty optional for a value
 * that is absent or of the wrong type, so the defaults stay with the caller. SaveOptionsAndClients
 * writes the client list anew from the table and empties the table only once the flush has
 * succeeded. SetAsideUnreadableFile has to run before anything is saved, since a save would write
 * over the file it means to keep.
 */
#include "SettingsStore.h"

#include "ClientTable.h"
#include "ServerNames.h"
#include "TRegistry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {
QString ClientsKey()
{
    return TRegistry::KeyPath({u"Clients"_s});
}

// Path and Color of one client sit under this key; loading, colour look-up and saving all build it
// here, so they agree on where an entry is.
QString ClientKey(const QString& name)
{
    return TRegistry::KeyPath({u"Clients"_s, name});
}

// A value of the wrong type is ignored: the caller keeps its default.
template <typename T, typename Read>
std::optional<T> ReadIfPresent(const TRegistry& registry, const QString& name, Read read)
{
    // Asked first, so that an absent value, the usual case on a first run, does not cost an
    // exception.
    if (!registry.ValueExists(name))
        return std::nullopt;
    // Only the registry's own exception counts as a wrong type; any other passes on to the caller.
    try {
        return read(name);
    } catch (const ERegistryException&) {
        return std::nullopt;
    }
}

std::optional<qint32> ReadInt(const TRegistry& r, const QString& name)
{
    return ReadIfPresent<qint32>(r, name, [&](const QString& n) { return r.ReadInteger(n); });
}

std::optional<bool> ReadBool(const TRegistry& r, const QString& name)
{
    return ReadIfPresent<bool>(r, name, [&](const QString& n) { return r.ReadBool(n); });
}

std::optional<QString> ReadString(const TRegistry& r, const QString& name)
{
    return ReadIfPresent<QString>(r, name, [&](const QString& n) { return r.ReadString(n); });
}
// The settings file is lines of "[group]", "name=value", comments and blank lines. Qt's reader
// passes over almost anything, so a file of other bytes would load as empty settings and be
// overwritten at exit; such a file is not ours to overwrite.
bool LooksLikeSettings(const QByteArray& text)
{
    // Lines of text hold no NUL byte, while binary files and UTF-16 text mostly do.
    if (text.contains('\0'))
        return false;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& untrimmed : lines) {
        // Trimming also takes off the carriage return, so a file with Windows line ends passes.
        const QByteArray line = untrimmed.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        // "[Clients]" passes and "[Clients" does not; any other line needs an "=". One line that
        // fits neither form rejects the whole file.
        if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('='))
            return false;
    }
    // An empty file, or one with only comments, gets here and counts as settings.
    return true;
}
} // namespace

namespace SettingsStore {

StoredOptions LoadOptions()
{
    StoredOptions options;
    TRegistry registry;
    // When the main key does not open, each option comes back empty and the caller's defaults
    // apply.
    if (!registry.OpenKey(TRegistry::MainKey(), false))
        return options;
    options.SampleInterval = ReadInt(registry, u"SampleInterval"_s);
    options.SampleIntervalWarn = ReadBool(registry, u"SampleIntervalWarn"_s);
    options.SortOptions = ReadInt(registry, u"SortOptions"_s);
    options.TimeOptions = ReadInt(registry, u"TimeOptions"_s);
    options.StallTime = ReadInt(registry, u"StallTime"_s);
    options.NotifyEvents = ReadInt(registry, u"NotifyEvents"_s);
    options.NotifyEventsKnown = ReadInt(registry, u"NotifyEventsKnown"_s);
    options.KeepInTray = ReadBool(registry, u"KeepInTray"_s);
    options.MetricsServe = ReadBool(registry, u"MetricsServe"_s);
    options.MetricsAddress = ReadString(registry, u"MetricsAddress"_s);
    // Kept as Base64 text: the store holds numbers and text.
    if (const std::optional<QString> placement = ReadString(registry, u"WindowPlacement"_s))
        options.WindowPlacement = QByteArray::fromBase64(placement->toLatin1());
    registry.CloseKey();
    return options;
}

// Returns the stored clients in the order GetKeyNames lists them. leftOut may be null; it receives
// only the names whose path held replacement characters, while an entry that does not open or has
// no Path is passed over without a word.
std::vector<StoredClient> LoadClients(QStringList* leftOut)
{
    std::vector<StoredClient> clients;
    TRegistry registry;
    if (!registry.OpenKey(ClientsKey(), false))
        return clients;
    const QStringList names = registry.GetKeyNames();
    clients.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        if (!registry.OpenKeyExactly(ClientKey(name)))
            continue;
        const std::optional<QString> path = ReadString(registry, u"Path"_s);
        if (!path)
            continue;
        // Bytes that are not UTF-8 arrive as replacement characters; the directory they named
        // cannot be reached or saved back from that text.
        if (path->contains(QChar::ReplacementCharacter)) {
            if (leftOut)
                leftOut->append(name);
            continue;
        }
        // A missing or mistyped Color does not cost the client its place: it loads with clNone.
        clients.push_back({name, *path, ReadInt(registry, u"Color"_s).value_or(clNone)});
    }
    registry.CloseKey();
    return clients;
}

// Builds a reader for one look and drops it, so the stored names are listed on each call. For
// several clients, keep one ClientColorReader.
TColor ReadClientColor(const QString& name)
{
    return ClientColorReader()(name);
}

std::function<TColor(const QString& name)> ClientColorReader()
{
    // The stored names are listed at the first look, once: most clients of a batch of finds
    // have no entry, and looking each one up in the store would cost far more than the batch
    // itself. A batch whose colours are all known (the stored list) never looks.
    struct Store
    {
        std::unique_ptr<TRegistry> registry;
        QSet<QString> names;
    };
    // std::function needs a callable that can be copied, which the unique_ptr inside Store cannot,
    // hence the shared_ptr. Copies of the reader share one list of names.
    return [store = std::make_shared<Store>()](const QString& name) {
        // The registry doubles as the mark that the names were listed. It is set even when the
        // Clients key does not open, so an empty store is asked only once as well. A name stored
        // after that first look is not seen by this reader.
        if (!store->registry) {
            store->registry = std::make_unique<TRegistry>();
            TRegistry& registry = *store->registry;
            if (registry.OpenKey(ClientsKey(), false)) {
                for (const QString& stored : registry.GetKeyNames())
                    store->names.insert(stored.toCaseFolded());
                registry.CloseKey();
            }
        }
        TRegistry& registry = *store->registry;
        // Letter case is folded on both sides of the set. The set only spares look-ups: OpenKey,
        // with the name as given, still decides.
        if (!store->names.contains(name.toCaseFolded()) ||
            !registry.OpenKey(ClientKey(name), false))
            return clNone;
        const std::optional<qint32> color = ReadInt(registry, u"Color"_s);
        registry.CloseKey();
        return color.value_or(clNone);
    };
}

// Returns an empty string when the settings were written, else a sentence for the user. The table
// is changed only on success.
QString SaveOptionsAndClients(const OptionsToSave& options, ClientTable& table)
{
    TRegistry registry;
    if (registry.OpenKey(TRegistry::MainKey(), true)) {
        registry.WriteInteger(u"SampleInterval"_s, options.SampleInterval);
        registry.WriteBool(u"SampleIntervalWarn"_s, options.SampleIntervalWarn);
        registry.WriteInteger(u"SortOptions"_s, options.SortOptions);
        registry.WriteInteger(u"TimeOptions"_s, options.TimeOptions);
        registry.WriteInteger(u"StallTime"_s, options.StallTime);
        registry.WriteInteger(u"NotifyEvents"_s, options.NotifyEvents);
        registry.WriteInteger(u"NotifyEventsKnown"_s, options.NotifyEventsKnown);
        registry.WriteBool(u"KeepInTray"_s, options.KeepInTray);
        registry.WriteBool(u"MetricsServe"_s, options.MetricsServe);
        // An empty address or window placement is not written, so the stored value stays as it
        // was.
        if (!options.MetricsAddress.isEmpty())
            registry.WriteString(u"MetricsAddress"_s, options.MetricsAddress);
        if (!options.WindowPlacement.isEmpty())
            registry.WriteString(u"WindowPlacement"_s,
                                 QString::fromLatin1(options.WindowPlacement.toBase64()));
        registry.CloseKey();
    }
    // Dropped before the rows are written, so that a client removed or renamed in the table leaves
    // no old entry behind.
    registry.DeleteKey(ClientsKey());
    for (int row = 1; row <= table.ClientCount(); ++row) {
        // A row may have no sample yet; it is saved all the same, with clNone as its colour.
        const auto& sample = table.Sample(row);
        // A BOINC task is its computer's to list, not the user's.
        if (sample && sample->Kind == ClientKind::BoincTask)
            continue;
        try {
            // The name is the key, so of two rows with the same name the later one's path and
            // colour remain.
            if (registry.OpenKey(ClientKey(table.Cell(ClientTable::NameColumn, row)), true)) {
                registry.WriteString(u"Path"_s, table.Cell(ClientTable::LocationColumn, row));
                registry.WriteInteger(u"Color"_s, sample ? sample->GraphColor : clNone);
                registry.CloseKey();
            }
        } catch (const std::exception&) {
            // This client is not saved; the next one still is.
        }
    }
    // A write that threw above skipped its own CloseKey; this closes the key it left open.
    registry.CloseKey();
    // On failure the rows stay in the table, which is what makes closing again, as the message
    // asks, a full second try.
    if (!registry.Flush()) {
        return u"Vantorel could not write its settings to %1, so your changes are not saved; "
               "make room or allow writing there, then close again."_s.arg(TRegistry::FileName());
    }
    table.RemoveAllRows();
    return QString();
}

SearchOptions LoadSearchOptions()
{
    SearchOptions options;
    TRegistry registry;
    if (!registry.OpenKey(TRegistry::MainKey(), false))
        return options;
    options.ThreadCount = ReadInt(registry, u"ThreadCount"_s);
    options.SearchFileName = ReadString(registry, u"SearchFileName"_s);
    options.StopSearchOnFind = ReadBool(registry, u"StopSearchOnFind"_s);
    registry.CloseKey();
    return options;
}

// Sets the values without a flush of its own, and does nothing when the main key does not open.
void SaveSearchOptions(qint32 threadCount, const QString& searchFileName, bool stopSearchOnFind)
{
    TRegistry registry;
    if (!registry.OpenKey(TRegistry::MainKey(), true))
        return;
    registry.WriteInteger(u"ThreadCount"_s, threadCount);
    registry.WriteString(u"SearchFileName"_s, searchFileName);
    registry.WriteBool(u"StopSearchOnFind"_s, stopSearchOnFind);
    registry.CloseKey();
}

// Parse filters the stored text, so an entry spoiled by hand editing is dropped here and does not
// reach the search.
QStringList LoadSearchServers()
{
    TRegistry registry;
    std::optional<QString> servers;
    if (registry.OpenKey(TRegistry::MainKey(), false))
        servers = ReadString(registry, u"SearchServers"_s);
    return ServerNames::Parse(servers.value_or(QString()));
}

// Flushed at once, so the list does not have to wait for the save at exit.
void SaveSearchServers(const QStringList& servers)
{
    TRegistry registry;
    if (!registry.OpenKey(TRegistry::MainKey(), true))
        return;
    registry.WriteString(u"SearchServers"_s, ServerNames::Join(servers));
    registry.CloseKey();
    registry.Flush();
}

// A stored WebPage text wins over the built-in address, which steps in only when the value is
// absent or of the wrong type.
QString WebPageAddress()
{
    TRegistry registry;
    std::optional<QString> address;
    if (registry.OpenKey(TRegistry::MainKey(), false))
        address = ReadString(registry, u"WebPage"_s);
    return address.value_or(u"https://quillmarsh.org/vantorel/"_s);
}

// Returns an empty string when there is no file or it reads well, and else a sentence for the user
// that tells whether the file could be kept.
QString SetAsideUnreadableFile()
{
    QString fileName;
    // This call also fills in fileName, so it must come before the QFile is made.
    const bool parsed = TRegistry::FileReadable(&fileName);
    QFile file(fileName);
    if (!file.exists())
        return QString();
    // The tests run from left to right and stop at the first that fails: a file that did not parse
    // is not opened, and the look at its lines is left for what the parser accepted.
    const bool unreadable =
        !parsed || !file.open(QIODevice::ReadOnly) || !LooksLikeSettings(file.readAll());
    // Closed before the rename, because Windows does not rename a file that is held open this way.
    file.close();
    if (!unreadable)
        return QString();
    const QString keptAs =
        fileName + u".unreadable-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    // QFile::rename does not write over an existing file, so a second try within the same second
    // fails here and leaves the earlier kept file whole.
    if (!QFile::rename(fileName, keptAs)) {
        return u"The settings file %1 could not be read and could not be set aside, so "
               "Vantorel started with default settings."_s.arg(fileName);
    }
    return u"The settings file could not be read, so it was kept as %1 and Vantorel started "
           "with default settings."_s.arg(keptAs);
}

// Copies and leaves the original in place. The result is the copy's name, or empty when copying
// failed, which includes a copy of that name already being there.
QString KeepCopyOfFile()
{
    const QString fileName = TRegistry::FileName();
    const QString copy =
        fileName + u".kept-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    return QFile::copy(fileName, copy) ? copy : QString();
}

} // namespace SettingsStore
