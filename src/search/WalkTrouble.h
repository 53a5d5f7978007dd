#pragma once

#include <QString>

#include <atomic>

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

    void Note(Kind kind)
    {
        int none = None;
        m_kind.compare_exchange_strong(none, kind);
    }
    Kind kind() const { return static_cast<Kind>(m_kind.load()); }
    // Whether the rest of the walk is bound to fail too.
    bool EndsWalk() const { return kind() == Unreachable; }

    // What the user is told, after the drive or share's name.
    QString Text() const
    {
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
    std::atomic<int> m_kind{None};
};
