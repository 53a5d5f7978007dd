#pragma once

#include <QString>
#include <QStringList>

// The servers a user names by hand for the search: host names or addresses, each with an
// optional ":port", kept as one text separated by ";".
namespace ServerNames {

// A host name, an IPv4 address or a bracketed IPv6 address, and an optional ":port" from 1 to
// 65535. Nothing else: the name becomes part of an smb:// URL, where "/", "@" or a blank would
// change which computer or share is reached, or with whose login.
bool IsValid(const QString& name);

// The valid names of a stored text, in order, each once (letter case ignored); the rest is
// passed over.
QStringList Parse(const QString& text);

QString Join(const QStringList& names);

} // namespace ServerNames
