// Directory listings of network shares, for the same walk as local directories.
#include "DirectoryListing.h"
#include "NetworkShares.h"

namespace {
// A share gives a directory's entries in one answer; the listing hands them out one by one.
// One directory's names at a time per level is what a walk of a share holds.
class NetworkListingReader : public DirectoryListing
{
public:
    explicit NetworkListingReader(NetworkListing listing)
        : m_entries(std::move(listing.entries)), m_device(listing.device), m_inode(listing.inode)
    {
    }

    std::optional<std::pair<quint64, quint64>> Identity() const override
    {
        if (m_inode == 0)
            return std::nullopt;
        return std::make_pair(m_device, m_inode);
    }

    bool Next(DirectoryEntry* entry) override
    {
        if (m_next >= m_entries.size())
            return false;
        NetworkEntry& next = m_entries[m_next++];
        entry->name = std::move(next.name);
        entry->isDirectory = next.isDirectory();
        return true;
    }

private:
    std::vector<NetworkEntry> m_entries;
    quint64 m_device;
    quint64 m_inode;
    size_t m_next = 0;
};
} // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::OpenNetwork(NetworkShares& shares,
                                                                const QString& url, int* failure)
{
    NetworkListing listed = shares.ListDirectory(url);
    if (!listed.ok()) {
        if (failure)
            *failure = listed.status;
        return nullptr;
    }
    return std::make_unique<NetworkListingReader>(std::move(listed));
}
