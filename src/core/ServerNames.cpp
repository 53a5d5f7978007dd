/*
 * Turns a text of server names into a checked list and back. Parse splits and trims, keeps a name
 * when IsValid accepts it and drops repeats; IsValid cuts off a port and hands the parts to IsHost
 * and IsPort. Join does no checking.
 */
#include "ServerNames.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace ServerNames {

namespace {
bool IsHost(const QString& host)
{
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2)) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Letters, digits, "-", "_" and dots between labels; at most 253 characters as DNS allows.
    static const QRegularExpression name(
        u"^[A-Za-z0-9_]([A-Za-z0-9_-]{0,62})(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,62}))*$"_s);
    return host.size() <= 253 && name.match(host).hasMatch();
}

bool IsPort(const QString& port)
{
    // toInt also takes "+80" and "080", so the first character is tested as well.
    bool ok = false;
    const int number = port.toInt(&ok);
    return ok && !port.startsWith(u'+') && !port.startsWith(u'0') && number >= 1 && number <= 65535;
}
} // namespace

bool IsValid(const QString& name)
{
    // A colon after the last "]" starts a port: "[::1]:445" splits into "[::1]" and "445".
    // "fe80::1" has two colons and no bracket, so it stays whole and IsHost refuses it.
    const int colon = name.lastIndexOf(u':');
    const int bracket = name.lastIndexOf(u']');
    if (colon > bracket && !(bracket < 0 && name.count(u':') > 1))
        return IsHost(name.left(colon)) && IsPort(name.mid(colon + 1));
    return IsHost(name);
}

QStringList Parse(const QString& text)
{
    QStringList names;
    QSet<QString> seen; // folded: one look per name, however long the list
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!IsValid(name))
            continue;
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        names << name;
    }
    return names;
}

QString Join(const QStringList& names)
{
    return names.join(u';');
}

} // namespace ServerNames
