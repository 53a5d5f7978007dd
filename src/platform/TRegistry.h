#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QSettings;

// A stored value could not be read as the type asked for.
class ERegistryException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A registry-like store of keys and typed values, kept in the program's QSettings file (the INI
// file Quillmarsh/Vantorel.conf in the user's config folder here). The file stands for the main
// key "\Software\Quillmarsh\Vantorel"; keys below it are nested groups.
//
// Key names are compared ignoring case and may hold any character: '/', '\' and '%' are escaped
// on the way to QSettings, so every name round-trips. Paths given to OpenKey/DeleteKey are
// absolute and written with '\' between key names, as in the design; a key name that holds '\'
// is passed to OpenKey through KeyPath().
class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    static QString MainKey(); // "\Software\Quillmarsh\Vantorel"

    // Joins key names into an absolute path below the main key, escaping '\' inside names.
    static QString KeyPath(const QStringList& namesBelowMainKey);

    // Makes the key current. Without canCreate, a key that does not exist is not opened.
    // Returns false for a path outside the main key.
    bool OpenKey(const QString& path, bool canCreate);
    // Like OpenKey without creating, but names must match exactly, letter case included: a store
    // edited by hand can hold subkeys whose names differ only in case, and each is its own key.
    bool OpenKeyExactly(const QString& path);
    void CloseKey();
    bool KeyExists(const QString& path);
    // Deletes the key and everything below it. Returns true when it existed.
    bool DeleteKey(const QString& path);

    // Value operations on the current key. Reads throw ERegistryException when the value is
    // missing or is not of the type asked for.
    bool ValueExists(const QString& name) const;
    qint32 ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;
    QString ReadString(const QString& name) const;
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);
    // Names of the current key's subkeys, in the store's order.
    QStringList GetKeyNames() const;

    // Writes the changes made so far to the file. False when they could not be written (a
    // read-only folder, a full disk); the file then keeps what it had.
    bool Flush();

    // False when the settings file exists but cannot be read or parsed; fileName receives its
    // name. Only the first look at a file in a run reports a parse error (Qt caches the parse),
    // so ask before anything else reads the store.
    static bool FileReadable(QString* fileName);
    // The settings file's name.
    static QString FileName();

private:
    // Resolves the names below the main key to QSettings group names, matching existing groups
    // ignoring case. Returns false when a name is not found and create is false.
    enum class Match
    {
        IgnoringCase,
        Exactly
    };
    bool Resolve(const QString& path, bool create, Match match, QString* group) const;
    QString ValueKey(const QString& name) const;

    // The subkeys of one stored group, looked up by name without listing the group again (a
    // listing walks every key of the file).
    struct Children
    {
        QHash<QString, QString> byFoldedName; // first stored name of each letter-case form
        QHash<QString, QString> byName;       // decoded name -> stored name
    };
    Children& ChildrenOf(const QString& group) const;

    std::unique_ptr<QSettings> m_settings;
    mutable QHash<QString, Children> m_children;
    QString m_current;
    bool m_open = false;
};

// Escaping of key names for QSettings, kept apart for tests.
QString EncodeKeyName(const QString& name);
QString DecodeKeyName(const QString& encoded);
