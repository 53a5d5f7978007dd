/*
 * Serves directory listings from an in-memory table and lets a test stop chosen ones midway. Both
 * listing calls go through Answer(), which notes the URL, waits while it is held and then looks it
 * up. Hold(), Release() and Asked() share one mutex with it, so a held listing has to run on
 * another thread than the one that releases it.
 */
#pragma once

#include "NetworkShares.h"

#include <QHash>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// A network layer that answers listings from a table: a URL not in it fails with "Host is
// down". A URL can be held: its listing waits until Release().
class ScriptedShares : public NetworkShares
{
public:
    // Answer() reads this under m_mutex but a test fills it directly, so fill it before other
    // threads ask.
    QHash<QString, std::vector<NetworkEntry>> listings;

    FileReadResult ReadFile(const QString&, qint64) override { return {}; }
    NetworkListing ListDirectory(const QString& url) override { return Answer(url); }
    NetworkListing ListBrowse(const QString& url) override { return Answer(url); }
    bool FileExists(const QString&) override { return false; }
    void SetLoginPrompt(LoginPrompt) override {}
    void ForgetRefusal(const QString&) override {}
    int Workers() override { return 0; }

    void Hold(const QString& url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held << url;
    }
    void Release(const QString& url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.removeAll(url);
        // Waiters may be held on different URLs: all wake, and each checks its own.
        m_released.notify_all();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.clear();
        m_released.notify_all();
    }
    QStringList Asked() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }

private:
    NetworkListing Answer(const QString& url)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Noted before the wait, so Asked() shows a URL whose listing is still held.
        m_asked << url;
        m_released.wait(lock, [&] { return !m_held.contains(url); });
        NetworkListing listing;
        const auto found = listings.constFind(url);
        if (found == listings.cend()) {
            listing.error = QStringLiteral("Host is down");
            return listing;
        }
        listing.status = NetworkListing::Ok;
        listing.entries = *found;
        return listing;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QStringList m_held;
    QStringList m_asked;
};
