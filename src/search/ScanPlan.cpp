#include "ScanPlan.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>

#include <algorithm>

namespace ScanPlan {

QString AddressText(quint32 address)
{
    return QHostAddress(address).toString();
}

Plan Of(const std::vector<LocalNetwork>& networks)
{
    Plan plan;
    QSet<quint32> own;
    for (const LocalNetwork& network : networks)
        own.insert(network.address);
    QSet<quint64> seen; // network address and prefix
    for (const LocalNetwork& given : networks) {
        if ((given.address >> 24) == 127 || given.prefix < 0 || given.prefix > 32)
            continue;
        int prefix = given.prefix;
        if (prefix < Widest) {
            prefix = Widest;
            plan.cut = true;
        }
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        const quint32 base = given.address & mask;
        if (seen.contains((quint64(base) << 8) | quint64(prefix)))
            continue;
        seen.insert((quint64(base) << 8) | quint64(prefix));
        plan.networks << AddressText(base) + u'/' + QString::number(prefix);
        plan.wide = plan.wide || prefix < WidestUnasked;
        const quint32 last = base | ~mask;
        // A /31 is a link of two hosts with no network or broadcast address of its own.
        const quint32 first = prefix >= 31 ? base : base + 1;
        const quint32 end = prefix >= 31 ? last : last - 1;
        for (quint64 address = first; address <= end; ++address)
            if (!own.contains(quint32(address)))
                plan.addresses.push_back(quint32(address));
    }
    std::sort(plan.addresses.begin(), plan.addresses.end());
    plan.addresses.erase(std::unique(plan.addresses.begin(), plan.addresses.end()),
                         plan.addresses.end());
    return plan;
}

std::vector<LocalNetwork> ThisComputers()
{
    std::vector<LocalNetwork> networks;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                networks.push_back({entry.ip().toIPv4Address(), entry.prefixLength()});
    }
    return networks;
}

} // namespace ScanPlan
