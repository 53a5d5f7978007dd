/*
 * Tracks whether a notification service owns its name on the session bus, and sends notifications
 * to it. Both the name watcher and the reply to Probe end in SetAvailable, which also asks for the
 * server's capabilities. That answer sets m_bodyMarkup, which decides how Show writes the body.
 * Replies arrive through the event loop, so Probe's result is not known when it returns.
 */
#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

using namespace Qt::StringLiterals;

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    // A service that starts or stops later is noticed as it does.
    auto* watcher =
        new QDBusServiceWatcher(QString::fromLatin1(Service), QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                SetAvailable(!owner.isEmpty());
            });
}

void DesktopNotifications::Probe()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SetAvailable(false);
        return;
    }
    // The question goes to the bus itself, not to the service, so asking does not start a service
    // that is not running.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    QDBusMessage call = ask;
    call << QString::fromLatin1(Service);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        SetAvailable(!reply.isError() && reply.value());
        // The watcher is the sender of the signal being handled, so it is deleted later, from the
        // event loop.
        w->deleteLater();
    });
}

void DesktopNotifications::SetAvailable(bool available)
{
    // Asked even when availability stays true: the name can pass straight from one server to
    // another with different capabilities.
    if (available)
        AskCapabilities();
    if (available == m_available)
        return;
    // Set before the signal, so a slot that calls IsAvailable sees the new value. A first probe
    // that finds no service emits nothing, as the flag starts false.
    m_available = available;
    emit availabilityChanged(available);
}

// A server that takes no markup shows the body as it comes; one that does needs "<" and "&" in
// names written as entities.
void DesktopNotifications::AskCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), u"/org/freedesktop/Notifications"_s,
        QString::fromLatin1(Service), u"GetCapabilities"_s);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // A failed call counts as no markup, and the body is then sent unescaped.
        m_bodyMarkup = !reply.isError() && reply.value().contains(u"body-markup"_s);
        w->deleteLater();
    });
}

void DesktopNotifications::Show(const QString& summary, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service),
                                                       u"/org/freedesktop/Notifications"_s,
                                                       QString::fromLatin1(Service), u"Notify"_s);
    // Names are shown as typed, never as markup.
    QString text = body;
    // "&" must go first: "a<b" becomes "a&lt;b", whose own "&" would be escaped again if it were
    // replaced last.
    if (m_bodyMarkup)
        text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    // The order and exact types form the Notify signature, hence the uint and int casts. Here 0
    // replaces no earlier notification, and -1 leaves the display time to the server.
    call << u"Vantorel"_s << uint(0) << u"org.quillmarsh.Vantorel"_s << summary << text
         << QStringList() << QVariantMap{{u"desktop-entry"_s, u"org.quillmarsh.Vantorel"_s}}
         << int(-1);
    QDBusConnection::sessionBus().asyncCall(call);
}
