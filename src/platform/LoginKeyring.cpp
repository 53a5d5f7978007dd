/*
 * Keeps a network login as a small JSON object in the keyring, under a key made from the share's
 * name. Reading and writing each start a keychain job and return at once; when the job finishes,
 * its outcome is translated and handed to the caller's callback. Both go through EntryKey, so they
 * must agree on the key.
 */
#include "LoginKeyring.h"

#include <qt6keychain/keychain.h>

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
    // Decode looks up these same names, and without user and password under them it rejects the
    // entry.
    const QJsonObject object{{u"user"_s, login.user},
                             {u"password"_s, login.password},
                             {u"workgroup"_s, login.workgroup}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<NetworkLogin> Decode(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // An empty user or password passes, a missing one does not; a missing workgroup just reads as
    // empty text.
    if (!object.value(u"user"_s).isString() || !object.value(u"password"_s).isString())
        return std::nullopt;
    return NetworkLogin{object.value(u"user"_s).toString(), object.value(u"password"_s).toString(),
                        object.value(u"workgroup"_s).toString()};
}
} // namespace

void LoginKeyring::Read(const QString& share,
                        std::function<void(std::optional<NetworkLogin>)> done) const
{
    // Nothing here deletes the job: QtKeychain jobs delete themselves after finished unless told
    // otherwise.
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(EntryKey(share));
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            // A missing entry, a failed read and undecodable data all reach the caller as no
            // login.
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
                         default:
                             done(Outcome::Failed);
                             break;
                         }
                     });
    job->start();
}
