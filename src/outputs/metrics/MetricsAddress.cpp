#include "MetricsAddress.h"

std::optional<MetricsAddress> MetricsAddress::Parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    const int colon = trimmed.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = trimmed.left(colon);
    const QString portText = trimmed.mid(colon + 1);
    const bool bracketed = host.startsWith(u'[') && host.endsWith(u']');
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt; // an IPv6 address needs its brackets to be told from the port
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || portText.startsWith(u'+'))
        return std::nullopt;
    MetricsAddress address;
    if (!address.host.setAddress(host) ||
        (bracketed != (address.host.protocol() == QAbstractSocket::IPv6Protocol)))
        return std::nullopt;
    address.port = quint16(port);
    return address;
}

QString MetricsAddress::ToString() const
{
    const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol
                              ? u'[' + host.toString() + u']'
                              : host.toString();
    return shown + u':' + QString::number(port);
}
