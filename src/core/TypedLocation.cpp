#include "TypedLocation.h"

#include "BoincComputers.h"
#include "PathExpansion.h"
#include "ServerNames.h"

#include <QDir>
#include <QUrl>

using namespace Qt::StringLiterals;

TypedLocation TypedLocation::Of(const QString& typed)
{
    TypedLocation found;
    QString text = typed.trimmed();
    // Pasted from a file manager or a shell, a path often comes quoted.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
        text.back() == text.front())
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty()) {
        found.refusal = u"Type a client's location, or pick one of its files with Browse."_s;
        return found;
    }
    if (text.startsWith(u"file://"_s, Qt::CaseInsensitive))
        text = QUrl(text).toLocalFile();
    if (IsBoincPath(text)) {
        // "boinc://HOST:PORT" is the computer as much as "boinc://HOST:PORT/".
        const std::optional<BoincSlot> computer =
            BoincSlot::ComputerOf(text.indexOf(u'/', 8) < 0 ? text + u'/' : text);
        if (!computer) {
            found.refusal = u"\"%1\" names no BOINC computer: give boinc://HOST:PORT/."_s.arg(text);
            return found;
        }
        found.kind = Computer;
        found.location = u"boinc://"_s + computer->Authority() + u'/';
        return found;
    }
    if (IsNetworkPath(text)) {
        found.kind = Share;
        found.location = text.endsWith(u'/') ? text : text + u'/';
        return found;
    }
    // A path from the home folder or the root; a name alone is a computer's, not a folder of
    // whatever folder the program was started in.
    if (text.startsWith(u'~') || QDir::isAbsolutePath(text)) {
        found.kind = Folder;
        found.location = QDir::cleanPath(ExpandPath(text));
        return found;
    }
    if (ServerNames::IsValid(text)) {
        BoincSlot computer;
        const QUrl authority(u"//"_s + text);
        computer.host = authority.host();
        computer.port = quint16(authority.port(BoincSlot::DefaultPort));
        found.kind = Computer;
        found.location = u"boinc://"_s + computer.Authority() + u'/';
        return found;
    }
    found.refusal = u"\"%1\" is no location: give a folder, an smb:// address or a BOINC "
                    u"computer's HOST:PORT."_s.arg(text);
    return found;
}
