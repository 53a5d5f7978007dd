#pragma once

#include "NetworkLogin.h"

#include <QString>

#include <functional>
#include <optional>

// Share logins the user asked us to remember, in the desktop's keyring (the Secret Service on
// Linux). Main thread only; the answers come back later through the event loop, since a keyring
// may first ask the user to unlock it.
class LoginKeyring
{
public:
    enum class Outcome
    {
        Done,
        NoKeyring, // no keyring service runs on this desktop
        Failed
    };

    // Whether a login written now would be kept: the keyring may be missing, locked, or not
    // made yet, and a write then makes the desktop ask the user to unlock or create one.
    enum class Readiness
    {
        Ready,
        NoKeyring, // no keyring service runs on this desktop
        Locked,
        NotMade // the service runs but holds no default keyring yet
    };
    void Ready(std::function<void(Readiness)> done) const;

    explicit LoginKeyring(QString service = QStringLiteral("Vantorel"))
        : m_service(std::move(service))
    {
    }

    // The login stored for a share (smb://server/share), or none.
    void Read(const QString& share, std::function<void(std::optional<NetworkLogin>)> done) const;
    void Write(const QString& share, const NetworkLogin& login,
               std::function<void(Outcome)> done) const;

private:
    QString m_service;
};
