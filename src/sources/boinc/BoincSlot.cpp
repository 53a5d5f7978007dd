#include "BoincComputers.h"

#include "PathExpansion.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QLatin1String Scheme("boinc://");
} // namespace

std::optional<BoincSlot> BoincSlot::ComputerOf(const QString& location, QString* rest)
{
    if (!IsBoincPath(location))
        return std::nullopt;
    const QString after = location.mid(Scheme.size());
    const qsizetype slash = after.indexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    // The leading "//" makes QUrl read the text as host and port, bracketed IPv6 included.
    const QUrl authority(u"//"_s + after.left(slash));
    if (!authority.isValid() || authority.host().isEmpty())
        return std::nullopt;
    BoincSlot found;
    found.host = authority.host();
    found.port = quint16(authority.port(DefaultPort));
    if (rest)
        *rest = after.mid(slash + 1);
    return found;
}

std::optional<BoincSlot> BoincSlot::Of(const QString& location)
{
    QString rest;
    std::optional<BoincSlot> found = ComputerOf(location, &rest);
    const QStringList parts = rest.split(u'/');
    if (!found || parts.size() < 2 || parts[0] != u"slot"_s)
        return std::nullopt;
    bool number = false;
    const int slot = parts[1].toInt(&number);
    // Comparing with the number written back leaves one spelling per slot: "7" passes, "07" and
    // "+7" don't.
    if (!number || slot < 0 || parts[1] != QString::number(slot))
        return std::nullopt;
    found->slot = slot;
    return found;
}

QString BoincSlot::Authority() const
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString BoincSlot::Location() const
{
    return Scheme + Authority() + u"/slot/"_s + QString::number(slot) + u'/';
}

QString BoincSlot::WatchedLocation(const QString& location)
{
    const std::optional<BoincSlot> slot = Of(location);
    if (!slot)
        return location;
    BoincSlot computer = *slot;
    computer.slot = 0;
    const QString slotLocation = computer.Location();
    return slotLocation.left(slotLocation.size() - qsizetype(u"slot/0/"_s.size()));
}
