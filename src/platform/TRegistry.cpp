/*
 * Offers registry-style keys and values on top of QSettings. A path is checked against the main
 * key, and the names below it become a QSettings group, each escaped so that it can hold
 * separators. Opening a key stores that group in m_current, and the value methods build their full
 * keys from it, so a key has to be opened before values are read or written. Resolve looks names
 * up through m_children, a cache of each group's subgroups that is filled on demand and dropped
 * when a key is deleted.
 */
#include "TRegistry.h"

#include <QSettings>

using namespace Qt::StringLiterals;

QString TRegistry::MainKey()
{
    return u"\\Software\\Quillmarsh\\Vantorel"_s;
}

namespace {
QSettings* NewSettings()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Quillmarsh"_s,
                         u"Vantorel"_s);
}

// Splits a design path ("\A\B") into key names, undoing KeyPath's escape of '\' as "\\|".
QStringList SplitPath(const QString& path)
{
    QStringList names;
    QString current;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // Tested before the plain separator, which would otherwise cut the name in two: "\A\|B\C"
        // gives "A\B" and "C".
        if (c == u'\\' && i + 1 < path.size() && path.at(i + 1) == u'|') {
            current += u'\\';
            ++i;
        } else if (c == u'\\') {
            // Leading, doubled and trailing separators yield no empty names: "\A\\B\" gives "A"
            // and "B".
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names << current;
    return names;
}
} // namespace

QString EncodeKeyName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // The percent sign is escaped too, so that decoding is unambiguous: a name that really
        // reads "A%2FB" is stored as "A%252FB" and does not come back as "A/B".
        if (c == u'%')
            out += u"%25"_s;
        else if (c == u'/')
            out += u"%2F"_s;
        else if (c == u'\\')
            out += u"%5C"_s;
        else
            out += c;
    }
    return out;
}

QString DecodeKeyName(const QString& encoded)
{
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // Near the end the view is shorter than three characters and matches no code, so a
        // trailing "%2" is copied as it stands. Decoded text is not looked at again: "%252F"
        // becomes "%2F", not "/".
        const QStringView code = QStringView(encoded).mid(i, 3);
        if (code.compare(u"%25", Qt::CaseInsensitive) == 0) {
            out += u'%';
            i += 2;
        } else if (code.compare(u"%2F", Qt::CaseInsensitive) == 0) {
            out += u'/';
            i += 2;
        } else if (code.compare(u"%5C", Qt::CaseInsensitive) == 0) {
            out += u'\\';
            i += 2;
        } else {
            out += encoded.at(i);
        }
    }
    return out;
}

TRegistry::TRegistry() : m_settings(NewSettings()) {}

// Changes reach the file here, once per operation, not once per key.
TRegistry::~TRegistry() = default;

bool TRegistry::FileReadable(QString* fileName)
{
    // A fresh object, so the status tells of reading the file now and not of earlier operations.
    // The file name is filled in even when the result is false.
    const std::unique_ptr<QSettings> settings(NewSettings());
    *fileName = settings->fileName();
    return settings->status() == QSettings::NoError;
}

QString TRegistry::FileName()
{
    const std::unique_ptr<QSettings> settings(NewSettings());
    return settings->fileName();
}

QString TRegistry::KeyPath(const QStringList& namesBelowMainKey)
{
    QString path = MainKey();
    // Each name is a copy because replace changes it in place. The escape is the one SplitPath
    // undoes, so a backslash within a name does not start a new key.
    for (QString name : namesBelowMainKey)
        path += u'\\' + name.replace(u"\\"_s, u"\\|"_s);
    return path;
}

TRegistry::Children& TRegistry::ChildrenOf(const QString& group) const
{
    const auto found = m_children.find(group);
    if (found != m_children.end())
        return *found;
    Children children;
    m_settings->beginGroup(group);
    const QStringList stored = m_settings->childGroups();
    m_settings->endGroup();
    for (const QString& name : stored) {
        const QString decoded = DecodeKeyName(name);
        children.byName.insert(decoded, name);
        const QString folded = decoded.toCaseFolded();
        // Names that differ only in case, such as "Abc" and "abc", share one folded entry, and the
        // first one listed keeps it. An exact match still finds both through byName.
        if (!children.byFoldedName.contains(folded))
            children.byFoldedName.insert(folded, name);
    }
    return *m_children.insert(group, std::move(children));
}

// Turns a path into a group relative to the main key, and sets the group only on success. The main
// key's own names are compared without case even for an exact match. The main key itself resolves
// to an empty group, which is a success.
bool TRegistry::Resolve(const QString& path, bool create, Match match, QString* group) const
{
    QStringList names = SplitPath(path);
    const QStringList main = SplitPath(MainKey());
    if (names.size() < main.size())
        return false;
    for (qsizetype i = 0; i < main.size(); ++i) {
        if (names.at(i).compare(main.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    names = names.mid(main.size());
    QString resolved;
    for (const QString& name : names) {
        Children& children = ChildrenOf(resolved);
        QString stored = match == Match::Exactly ? children.byName.value(name)
                                                 : children.byFoldedName.value(name.toCaseFolded());
        // An empty string can stand for "not found", because SplitPath never produces an empty
        // name.
        if (stored.isEmpty()) {
            if (!create)
                return false;
            // Creating a key only enters it in the cache, so that later lookups by this object
            // find it. The store itself holds nothing of it until a value is written.
            stored = EncodeKeyName(name);
            children.byName.insert(name, stored);
            children.byFoldedName.insert(name.toCaseFolded(), stored);
        }
        resolved = resolved.isEmpty() ? stored : resolved + u'/' + stored;
    }
    *group = resolved;
    return true;
}

bool TRegistry::OpenKey(const QString& path, bool canCreate)
{
    QString group;
    // A failed attempt also closes the key that was open before, as both fields are overwritten.
    m_open = Resolve(path, canCreate, Match::IgnoringCase, &group);
    m_current = m_open ? group : QString();
    return m_open;
}

bool TRegistry::OpenKeyExactly(const QString& path)
{
    QString group;
    m_open = Resolve(path, false, Match::Exactly, &group);
    m_current = m_open ? group : QString();
    return m_open;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString& path)
{
    QString group;
    return Resolve(path, false, Match::IgnoringCase, &group);
}

bool TRegistry::DeleteKey(const QString& path)
{
    QString group;
    if (!Resolve(path, false, Match::IgnoringCase, &group))
        return false;
    // An empty group is the main key, so deleting that empties the whole store.
    if (group.isEmpty())
        m_settings->clear();
    else
        m_settings->remove(group);
    // The parent's entry still lists the deleted key, and its subgroups have entries of their own.
    // Without this, Resolve would go on finding them.
    m_children.clear();
    return true;
}

bool TRegistry::Flush()
{
    // Setting a value reports no error, so a failed write shows only in the status after this.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString TRegistry::ValueKey(const QString& name) const
{
    // In group "K" the value "a/b" becomes "K/a%2Fb"; unescaped, it would land in a subgroup "a".
    return m_current.isEmpty() ? EncodeKeyName(name) : m_current + u'/' + EncodeKeyName(name);
}

bool TRegistry::ValueExists(const QString& name) const
{
    return m_open && m_settings->contains(ValueKey(name));
}

qint32 TRegistry::ReadInteger(const QString& name) const
{
    const QVariant value = m_settings->value(ValueKey(name));
    bool ok = false;
    // Values read from a text file arrive as strings, while one just set is still a number. "12x"
    // or "3000000000", which exceeds 32 bits, leaves ok false and throws, as does a missing value.
    const qint32 result =
        value.typeId() == QMetaType::QString ? value.toString().toInt(&ok) : value.toInt(&ok);
    if (!value.isValid() || !ok)
        throw ERegistryException("Invalid data type for '" + name.toStdString() + "'");
    return result;
}

bool TRegistry::ReadBool(const QString& name) const
{
    const QVariant value = m_settings->value(ValueKey(name));
    const QString text = value.toString().trimmed();
    if (text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
        return false;
    // Any number other than 0 counts as true, which covers the 1 and 0 that WriteBool stores.
    // Empty text is no number and throws.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!value.isValid() || !ok)
        throw ERegistryException("Invalid data type for '" + name.toStdString() + "'");
    return number != 0;
}

QString TRegistry::ReadString(const QString& name) const
{
    const QVariant value = m_settings->value(ValueKey(name));
    // A missing value has no type and throws too, so an empty result means that an empty string
    // was stored.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException("Invalid data type for '" + name.toStdString() + "'");
    return value.toString();
}

void TRegistry::WriteInteger(const QString& name, qint32 value)
{
    m_settings->setValue(ValueKey(name), value);
}

void TRegistry::WriteBool(const QString& name, bool value)
{
    m_settings->setValue(ValueKey(name), value ? 1 : 0);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    m_settings->setValue(ValueKey(name), value);
}

QStringList TRegistry::GetKeyNames() const
{
    if (!m_open)
        return {};
    // The group prefix applies to every call on m_settings, so it must be ended before ValueKey's
    // full paths are used again. The names come from the store, so a key created without values is
    // not among them.
    m_settings->beginGroup(m_current);
    QStringList names = m_settings->childGroups();
    m_settings->endGroup();
    for (QString& name : names)
        name = DecodeKeyName(name);
    return names;
}
