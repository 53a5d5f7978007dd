#pragma once

#include "DirectoryListing.h"
#include "TextFileReader.h"

#include <QString>

#include <functional>
#include <memory>

class BoincComputers;
class NetworkShares;

// Where a client's location is read from, and how: a folder of this computer's file systems, a
// network share (smb://) or a BOINC computer (boinc://). The one place that tells them apart:
// the main window's readers, its check of a typed location and the search's walks all ask here.
// Any thread, as the network layers below are.
class ClientLocations
{
public:
    enum class Kind
    {
        LocalFolder,
        Share,
        BoincComputer
    };
    static Kind KindOf(const QString& location);

    // A source left null is not reached: its locations are missing, and never hold a client.
    ClientLocations(std::shared_ptr<NetworkShares> network, std::shared_ptr<BoincComputers> boinc);

    // Reads a client's file: a state file, or a task slot's task state.
    FileReadResult ReadFile(const QString& path) const;

    // Whether the folder (its location ending in '/') holds a client: a classic client's
    // user_info.sah, a task slot's task state; a BOINC computer while it answers, busy or not,
    // or asks for its password. The user asked for this location: a login or a password given
    // up on before may be asked for again.
    bool HoldsClient(const QString& directory) const;

    // A folder opened for a walk, or why it could not be.
    struct Opened
    {
        enum class Trouble
        {
            None,
            Refused,     // it wants a login or password nobody gave
            Unreachable, // its server or computer does not answer: the walk is left short
            Failed       // it cannot be listed
        };
        std::unique_ptr<DirectoryListing> listing;
        Trouble trouble = Trouble::None;
        QString why; // where the source said why
    };
    // Blocks until the location's source answers. A BOINC computer that asks for its password
    // is waited for until the user answers or cancelled says so.
    Opened OpenDirectory(const QString& path, const std::function<bool()>& cancelled) const;

private:
    bool Reaches(Kind kind) const;

    std::shared_ptr<NetworkShares> m_network;
    std::shared_ptr<BoincComputers> m_boinc;
};
