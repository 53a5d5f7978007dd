/*
 * Answers which computer and which file system a location belongs to out of a cache, filled at the
 * first question about a location and emptied by Update when the mounts change or the entries far
 * outnumber the locations in use.
 */
#include "MountedLocations.h"

#include "BoincComputers.h"
#include "ClientComputer.h"
#include "PathExpansion.h"

using namespace Qt::StringLiterals;

bool MountedLocations::Update(MountTable mounts, qsizetype inUse)
{
    const bool changed = !mounts.SameMounts(m_mounts);
    m_mounts = std::move(mounts);
    // With 10 locations in use, more than 84 entries empty the whole cache; locations still in use
    // are worked out again when next asked about.
    if (changed || m_facts.size() > 2 * inUse + 64)
        m_facts.clear();
    return changed;
}

QString MountedLocations::ComputerOf(const QString& location) const
{
    return FactsOf(location).computer;
}

QString MountedLocations::FileSystemOf(const QString& location) const
{
    return FactsOf(location).fileSystem;
}

const MountedLocations::Facts& MountedLocations::FactsOf(const QString& location) const
{
    auto found = m_facts.constFind(location);
    if (found != m_facts.cend())
        return *found;
    Facts facts;
    facts.computer = ComputerOfLocation(location, m_mounts);
    if (IsNetworkPath(location))
        facts.fileSystem = u"smb://"_s + ServerOfNetworkPath(location).toCaseFolded();
    // A BOINC computer's slots share its one connection; each computer waits on its own.
    else if (const std::optional<BoincSlot> slot = BoincSlot::ComputerOf(location))
        facts.fileSystem = u"boinc://"_s + slot->Computer().toCaseFolded();
    else
        facts.fileSystem = m_mounts.HangingMountOf(location);
    // The reference points into the hash and holds only until the next insert or clear, so callers
    // copy their text out at once.
    return *m_facts.insert(location, std::move(facts));
}
