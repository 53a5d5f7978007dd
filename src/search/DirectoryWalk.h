#pragma once

#include "DirectoryListing.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A depth-first walk below a root directory, one entry at a time, on explicit stacks: the open
// listings of the parent directories and their paths, one of each per level of depth, never the
// thread's call stack. A subdirectory is walked whole as soon as its entry has been handed out,
// before the rest of its parent; "." and ".." are handed out but not entered, and so is a
// directory that is the mount point of another file system (it is a drive of its own).
//
// A directory whose listing tells its identity is entered once per walk: on a share, whose
// server follows links for its clients, a link back to a parent would otherwise be a loop
// without end, and a link to a folder would walk it twice. Names are joined into paths by
// nameInPath (a share's names are escaped into its URLs), as they are when it is null.
//
// The root is opened by open; a subdirectory is opened from its parent's listing where that
// listing opens its entries (a local one does), and by open with its path otherwise.
//
// The stop request is looked at only when a listing runs out or cannot be opened, so a walk
// asked to stop reads on to the end of the directory in hand, or into the first directory it
// enters that holds no further directories.
class DirectoryWalk
{
public:
    using Opener = std::function<std::unique_ptr<DirectoryListing>(const QString& path)>;
    using NameInPath = std::function<QString(const QString& name)>;

    // root ends with "/"; stopRequested is read on the walking thread; mountPoints (each ending
    // with "/") are not entered.
    DirectoryWalk(QString root, Opener open, std::function<bool()> stopRequested,
                  QSet<QString> mountPoints = {}, NameInPath nameInPath = nullptr);

    // The next entry, false when the walk has ended (done, or stopped).
    bool Next(DirectoryEntry* entry);
    // The directory that holds the entry last handed out, ending with "/".
    const QString& Path() const { return m_path; }
    // Listings below this depth keep their handles open; deeper ones park while the walk is
    // below them, so a walk thousands of levels deep stays within the process's handles.
    static constexpr size_t OpenLevels = 64;
    // Open listings held now: the current one and one per parent.
    size_t OpenListings() const { return m_saved.size() + (m_current ? 1 : 0); }

private:
    bool Ended();
    bool Enters(const DirectoryEntry& entry) const;
    QString InPath(const QString& name) const;
    // The listing of a directory just opened; none when it was entered before.
    std::unique_ptr<DirectoryListing> FirstTime(std::unique_ptr<DirectoryListing> listing);
    // Opens the directory handed out last and makes it the current one, its parent saved.
    std::unique_ptr<DirectoryListing> Descend();

    Opener m_open;
    NameInPath m_nameInPath;
    QSet<std::pair<quint64, quint64>> m_entered;
    QSet<QString> m_mountPoints;
    std::function<bool()> m_stopRequested;
    QString m_path;
    std::unique_ptr<DirectoryListing> m_current;
    std::vector<std::unique_ptr<DirectoryListing>> m_saved;
    std::vector<QString> m_savedPaths;
    QString m_descendInto; // the directory handed out last, entered at the next call
    bool m_started = false;
    bool m_done = false;
};
