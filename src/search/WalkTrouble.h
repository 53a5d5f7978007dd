#pragma once

#include <QString>

#include <atomic>
#include <mutex>

// Why a walk did not reach the end of its drive or share, noted on the walking thread and read
// on the main thread once the walk has ended. The first trouble noted is the one kept.
class WalkTrouble
{
public:
    enum Kind
    {
        None,
        Refused,    // the share wants a login that was not given
        Failed,     // the drive or share could not be read at all
        Unreachable // its server stopped answering: nothing more of it can be read
    };

    // words, when given, say why in a sentence of their own, in place of Text()'s.
    void Note(Kind kind, const QString& words = QString())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int none = None;
        if (m_kind.compare_exchange_strong(none, kind))
            m_words = words;
    }
    // The walk is being stopped: whatever it waits for is given up.
    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped.load(); }
    Kind kind() const { return static_cast<Kind>(m_kind.load()); }
    // Whether the rest of the walk is bound to fail too.
    bool EndsWalk() const { return kind() == Unreachable; }

    // What the user is told, after the drive or share's name.
    QString Text() const
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_words.isEmpty())
                return m_words;
        }
        switch (kind()) {
        case Refused:
            return QStringLiteral("needs a login");
        case Failed:
            return QStringLiteral("could not be read");
        case Unreachable:
            return QStringLiteral("its server stopped answering");
        case None:
            break;
        }
        return QString();
    }

private:
    mutable std::mutex m_mutex;
    std::atomic<int> m_kind{None};
    std::atomic<bool> m_stopped{false};
    QString m_words;
};
