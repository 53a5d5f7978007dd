/*
 * Reads files, lists directories and recognises clients, whether a location is a BOINC computer, a
 * network share or a local folder. Each call works out the kind from the path, checks with Reaches
 * that its source was given, and only then goes to that source. A caller may therefore supply just
 * the source it needs, as TSearchForm::Opener does; the other kinds then answer as missing, failed
 * or holding no client.
 */
#include "ClientLocations.h"

#include "BoincComputers.h"
#include "ClientFiles.h"
#include "LocalClients.h"
#include "NetworkShares.h"
#include "PathExpansion.h"

using namespace Qt::StringLiterals;

ClientLocations::Kind ClientLocations::KindOf(const QString& location)
{
    if (IsBoincPath(location))
        return Kind::BoincComputer;
    return IsNetworkPath(location) ? Kind::Share : Kind::LocalFolder;
}

ClientLocations::ClientLocations(std::shared_ptr<NetworkShares> network,
                                 std::shared_ptr<BoincComputers> boinc)
    : m_network(std::move(network)), m_boinc(std::move(boinc))
{
}

// Guards the bare use of m_network and m_boinc in the calls below; local folders need no source.
bool ClientLocations::Reaches(Kind kind) const
{
    return kind == Kind::LocalFolder ||
           (kind == Kind::Share ? m_network != nullptr : m_boinc != nullptr);
}

FileReadResult ClientLocations::ReadFile(const QString& path) const
{
    const Kind kind = KindOf(path);
    if (!Reaches(kind))
        return {FileReadResult::Missing, {}, {}, {}};
    switch (kind) {
    case Kind::BoincComputer:
        return m_boinc->ReadFile(path);
    case Kind::Share:
        return m_network->ReadFile(path, MaxStateFileBytes);
    case Kind::LocalFolder:
        break;
    }
    return ReadStateFile(path);
}

bool ClientLocations::HoldsClient(const QString& directory) const
{
    const Kind kind = KindOf(directory);
    if (!Reaches(kind))
        return false;
    switch (kind) {
    case Kind::BoincComputer: {
        const QString computer = BoincSlot::WatchedLocation(directory);
        QString rest;
        // Only the computer itself can hold a client, not a path below it.
        if (!BoincSlot::ComputerOf(computer, &rest) || !rest.isEmpty())
            return false;
        m_boinc->ForgetRefusal(computer);
        const BoincComputerReading reading = m_boinc->ReadComputer(computer);
        // A refused password still counts as a client, though nothing could be read from it.
        return reading.Answered() ||
               reading.failure == BoincComputerReading::Failure::PasswordRefused;
    }
    case Kind::Share:
        m_network->ForgetRefusal(directory);
        // The file name is appended as it stands, so directory has to end with its slash.
        return m_network->FileExists(directory + QLatin1String(UserInfoFileName)) ||
               m_network->FileExists(directory + QLatin1String(TaskStateFileName));
    case Kind::LocalFolder:
        break;
    }
    return LocalFolderHoldsClient(directory);
}

ClientLocations::Opened ClientLocations::OpenDirectory(const QString& path,
                                                       const std::function<bool()>& cancelled) const
{
    Opened opened;
    const Kind kind = KindOf(path);
    if (!Reaches(kind)) {
        opened.trouble = Opened::Trouble::Failed;
        return opened;
    }
    switch (kind) {
    case Kind::BoincComputer: {
        // A computer is listed as holding its client's file, and nothing below it.
        QString rest;
        if (!BoincSlot::ComputerOf(path, &rest) || !rest.isEmpty()) {
            opened.trouble = Opened::Trouble::Failed;
            return opened;
        }
        bool refused = false;
        opened.listing = m_boinc->OpenDirectory(path, &refused, &opened.why, cancelled);
        // Any failure that was not a refusal counts as Unreachable, which WalkTrouble takes as the
        // end of the walk.
        if (!opened.listing)
            opened.trouble = refused ? Opened::Trouble::Refused : Opened::Trouble::Unreachable;
        return opened;
    }
    case Kind::Share: {
        int failure = NetworkListing::Ok;
        opened.listing = DirectoryListing::OpenNetwork(*m_network, path, &failure);
        // Tested before the listing, so a server that stops answering is reported even when a
        // listing came back with it.
        if (failure == NetworkListing::Unreachable)
            opened.trouble = Opened::Trouble::Unreachable;
        else if (!opened.listing)
            opened.trouble = failure == NetworkListing::Refused ? Opened::Trouble::Refused
                                                                : Opened::Trouble::Failed;
        return opened;
    }
    case Kind::LocalFolder:
        break;
    }
    opened.listing = DirectoryListing::OpenLocal(path);
    // why stays empty here and for shares, so WalkTrouble::Text() falls back on its own words.
    if (!opened.listing)
        opened.trouble = Opened::Trouble::Failed;
    return opened;
}
