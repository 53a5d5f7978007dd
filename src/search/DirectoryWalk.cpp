#include "DirectoryWalk.h"

using namespace Qt::StringLiterals;

DirectoryWalk::DirectoryWalk(QString root, Opener open, std::function<bool()> stopRequested,
                             QSet<QString> mountPoints, NameInPath nameInPath)
    : m_open(std::move(open)), m_nameInPath(std::move(nameInPath)),
      m_mountPoints(std::move(mountPoints)), m_stopRequested(std::move(stopRequested)),
      m_path(std::move(root))
{
}

bool DirectoryWalk::Enters(const DirectoryEntry& entry) const
{
    // "." and ".." are listed but lead nowhere new.
    return entry.isDirectory && entry.name != u"."_s && entry.name != u".."_s &&
           (m_mountPoints.isEmpty() || !m_mountPoints.contains(m_path + InPath(entry.name) + u'/'));
}

QString DirectoryWalk::InPath(const QString& name) const
{
    return m_nameInPath ? m_nameInPath(name) : name;
}

std::unique_ptr<DirectoryListing>
DirectoryWalk::FirstTime(std::unique_ptr<DirectoryListing> listing)
{
    if (!listing)
        return nullptr;
    if (const auto identity = listing->Identity()) {
        if (m_entered.contains(*identity))
            return nullptr;
        m_entered.insert(*identity);
    }
    return listing;
}

bool DirectoryWalk::Next(DirectoryEntry* entry)
{
    if (m_done)
        return false;
    if (!m_started) {
        m_started = true;
        m_current = FirstTime(m_open(m_path));
    } else if (!m_descendInto.isEmpty()) {
        m_current = Descend();
    }
    if (m_current && m_current->Next(entry)) {
        if (Enters(*entry))
            m_descendInto = InPath(entry->name);
        return true;
    }
    m_current.reset();
    if (m_stopRequested && m_stopRequested())
        return Ended();
    // Back up through the parents until one has a next entry.
    while (!m_saved.empty()) {
        m_current = std::move(m_saved.back());
        m_saved.pop_back();
        m_path = std::move(m_savedPaths.back());
        m_savedPaths.pop_back();
        if (m_current->Next(entry)) {
            if (Enters(*entry))
                m_descendInto = InPath(entry->name);
            return true;
        }
        m_current.reset();
    }
    return Ended();
}

std::unique_ptr<DirectoryListing> DirectoryWalk::Descend()
{
    // The subdirectory is opened from its parent's listing where that can, before the parent
    // parks and lets go of its handle.
    const bool fromParent = m_current->OpensEntries();
    std::unique_ptr<DirectoryListing> listing = fromParent ? m_current->OpenLastEntry() : nullptr;
    // The parent's listing stays open, positioned at this directory's entry; deep down, it keeps
    // its remaining entries in memory instead of a handle.
    if (m_saved.size() + 1 >= OpenLevels)
        m_current->Park();
    m_saved.push_back(std::move(m_current));
    m_savedPaths.push_back(m_path);
    m_path += m_descendInto + u'/';
    m_descendInto.clear();
    return FirstTime(fromParent ? std::move(listing) : m_open(m_path));
}

bool DirectoryWalk::Ended()
{
    m_saved.clear();
    m_savedPaths.clear();
    m_current.reset();
    m_done = true;
    return false;
}
