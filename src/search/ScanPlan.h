#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The addresses a scan of this computer's own IPv4 networks probes.
namespace ScanPlan {

// An address of this computer and the length of its network's prefix.
struct LocalNetwork
{
    quint32 address = 0; // in host byte order
    int prefix = 24;
};

// A network wider than this asks the user first; one wider than Widest is scanned only in the
// part of Widest around this computer's address.
constexpr int WidestUnasked = 24;
constexpr int Widest = 16;

struct Plan
{
    QStringList networks;           // "192.0.2.0/24", each once
    std::vector<quint32> addresses; // every host address of them, this computer's left out
    bool wide = false;              // some network is wider than WidestUnasked
    bool cut = false;               // some network was cut down to Widest
};

// Loopback and this computer's own addresses are never probed, nor a network's own address
// and its broadcast address (a /31 has neither; a /32 no other host).
Plan Of(const std::vector<LocalNetwork>& networks);

// The IPv4 networks of the interfaces that are up, loopback left out.
std::vector<LocalNetwork> ThisComputers();

QString AddressText(quint32 address);

} // namespace ScanPlan
