/*
 * Stores one login per share as a small JSON object in the desktop keyring, and reports whether a
 * write could be kept without a prompt. Read and Write each start a QKeychain job and turn its
 * result into the caller's callback; both reach the same entry because they build its key the same
 * way. Ready does not touch those jobs: on Linux it makes two D-Bus calls in sequence, the second
 * using the path the first returned. The callbacks hold no pointer to the LoginKeyring, so it may
 * be destroyed while an answer is pending.
 */
#include "LoginKeyring.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// One entry per share; server and share names are not case sensitive.
QString EntryKey(const QString& share)
{
    return share.toLower();
}

QByteArray Encode(const NetworkLogin& login)
{
    const QJsonObject object{{u"user"_s, login.user},
                             {u"password"_s, login.password},
                             {u"workgroup"_s, login.workgroup}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<NetworkLogin> Decode(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Malformed or empty data parses to a null document, which is no object, so it ends here too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // User and password must be present as strings, though they may be empty. The workgroup is
    // optional: when it is absent, toString gives an empty string.
    if (!object.value(u"user"_s).isString() || !object.value(u"password"_s).isString())
        return std::nullopt;
    return NetworkLogin{object.value(u"user"_s).toString(), object.value(u"password"_s).toString(),
                        object.value(u"workgroup"_s).toString()};
}
} // namespace

void LoginKeyring::Read(const QString& share,
                        std::function<void(std::optional<NetworkLogin>)> done) const
{
    // The job deletes itself once it has finished, QKeychain's default, so nothing here frees it.
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(EntryKey(share));
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            // A missing entry, a keyring error and unreadable data all reach the caller as the
            // same nullopt.
            done(read->error() == QKeychain::NoError ? Decode(read->binaryData()) : std::nullopt);
        });
    job->start();
}

void LoginKeyring::Write(const QString& share, const NetworkLogin& login,
                         std::function<void(Outcome)> done) const
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(EntryKey(share));
    job->setBinaryData(Encode(login));
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         switch (finished->error()) {
                         case QKeychain::NoError:
                             done(Outcome::Done);
                             break;
                         case QKeychain::NoBackendAvailable:
                         case QKeychain::NotImplemented:
                             done(Outcome::NoKeyring);
                             break;
                         // Anything else, such as the user refusing access, means a keyring may
                         // exist but did not take the login.
                         default:
                             done(Outcome::Failed);
                             break;
                         }
                     });
    job->start();
}

void LoginKeyring::Ready(std::function<void(Readiness)> done) const
{
#ifdef Q_OS_LINUX
    // Asked of the Secret Service itself: a keyring library would make the desktop prompt.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Here done runs before Ready returns, so a caller must be prepared for an immediate
        // answer.
        done(Readiness::NoKeyring);
        return;
    }
    const QString service = u"org.freedesktop.secrets"_s;
    QDBusMessage alias =
        QDBusMessage::createMethodCall(service, u"/org/freedesktop/secrets"_s,
                                       u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s);
    alias << u"default"_s;
    // The call does not block the event loop; with no reply in 5000 ms it finishes as an error,
    // which counts as no keyring.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(alias, 5000));
    // The lambda is mutable so that done can be moved on into the second reply's handler; each
    // path calls it once.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done), bus, service](QDBusPendingCallWatcher* call) mutable {
                         // The watcher is still emitting its signal, so it is deleted later, from
                         // the event loop.
                         call->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *call;
                         if (reply.isError()) {
                             done(Readiness::NoKeyring);
                             return;
                         }
                         const QString collection = reply.value().path();
                         // The Secret Service answers "/" when no collection has the alias.
                         if (collection.isEmpty() || collection == u"/"_s) {
                             done(Readiness::NotMade);
                             return;
                         }
                         QDBusMessage locked = QDBusMessage::createMethodCall(
                             service, collection, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
                         locked << u"org.freedesktop.Secret.Collection"_s << u"Locked"_s;
                         auto* second = new QDBusPendingCallWatcher(bus.asyncCall(locked, 5000));
                         QObject::connect(
                             second, &QDBusPendingCallWatcher::finished, second,
                             [done = std::move(done)](QDBusPendingCallWatcher* answer) {
                                 answer->deleteLater();
                                 // Properties.Get wraps its result in a variant, which is unpacked
                                 // before the boolean is read.
                                 const QDBusPendingReply<QDBusVariant> value = *answer;
                                 if (value.isError())
                                     done(Readiness::NoKeyring);
                                 else
                                     done(value.value().variant().toBool() ? Readiness::Locked
                                                                           : Readiness::Ready);
                             });
                     });
#else
    done(Readiness::Ready);
#endif
}
