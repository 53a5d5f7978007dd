#pragma once

#include "DirectoryWalk.h"

#include <QMap>
#include <QStringList>

// A directory tree in memory: path -> entries ("name/" for a directory); a path missing from the
// map cannot be opened. Every listing starts with "." and "..".
using Tree = QMap<QString, QStringList>;

class ScriptedListing : public DirectoryListing
{
public:
    explicit ScriptedListing(QStringList entries) : m_entries(std::move(entries)) {}
    bool Next(DirectoryEntry* entry) override
    {
        if (m_next >= m_entries.size())
            return false;
        QString name = m_entries[m_next++];
        entry->isDirectory = name.endsWith(u'/');
        if (entry->isDirectory)
            name.chop(1);
        entry->name = name;
        return true;
    }

private:
    QStringList m_entries;
    int m_next = 0;
};

inline DirectoryWalk::Opener Scripted(const Tree& tree)
{
    return [tree](const QString& path) -> std::unique_ptr<DirectoryListing> {
        if (!tree.contains(path))
            return nullptr;
        return std::make_unique<ScriptedListing>(
            QStringList{QStringLiteral("./"), QStringLiteral("../")} + tree[path]);
    };
}
