// Desktop notifications against a real notification server (dunst) on a private session bus:
// exactly the changes chosen reach it, a burst as one notification, and a server that goes
// away is said on the Options page without harm.
#include "ClientTrayIcon.h"
#include "DesktopNotifications.h"
#include "MainFormFixture.h"
#include "TOptionsPage.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
const QString ServerPath = u"/org/freedesktop/Notifications"_s;

QDBusMessage CallServer(const QString& interface, const QString& method)
{
    return QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifications::Service), ServerPath, interface, method));
}

struct Received
{
    QString summary;
    QString body;
};

// Everything the server has received, oldest first. The call waits behind every notification
// this process sent before it: one connection's messages arrive in order.
QList<Received> ReceivedSoFar()
{
    CallServer(u"org.dunstproject.cmd0"_s, u"NotificationCloseAll"_s);
    const QDBusMessage reply = CallServer(u"org.dunstproject.cmd0"_s, u"NotificationListHistory"_s);
    QList<Received> received;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return received;
    QList<QVariantMap> entries;
    reply.arguments().at(0).value<QDBusArgument>() >> entries;
    for (const QVariantMap& entry : std::as_const(entries))
        received.prepend({entry.value(u"summary"_s).toString(), entry.value(u"body"_s).toString()});
    return received;
}

QStringList Summaries(const QList<Received>& received)
{
    QStringList summaries;
    for (const Received& one : received)
        summaries << one.summary;
    return summaries;
}
} // namespace

class TestNotify : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stallFailureAndRecoveryReachTheServer();
    void aBurstIsOneNotification();
    void aServerThatGoesIsSaidOnTheOptionsPage();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // Lets the held burst's time run out.
    void Tell(TMainForm& form);

    std::unique_ptr<MainFormFixture> fx;
};

void TestNotify::init()
{
    QVERIFY2(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                 QString::fromLatin1(DesktopNotifications::Service)),
             "no notification server runs on the test's bus");
    fx = std::make_unique<MainFormFixture>();
}

std::unique_ptr<TMainForm> TestNotify::MakeForm()
{
    auto form = std::make_unique<TMainForm>(fx->Services());
    [&] { QTRY_VERIFY(form->Notifications->IsAvailable()); }();
    [&] { QTRY_COMPARE(form->SamplerCount, 0); }();
    form->StallTrackBar->setValue(1);
    return form;
}

void TestNotify::Tell(TMainForm& form)
{
    fx->AdvanceSeconds(AlertBatcher::GroupSeconds);
    form.TellDueAlerts();
}

void TestNotify::stallFailureAndRecoveryReachTheServer()
{
    const QList<Received> before = ReceivedSoFar();
    const QString a = fx->MakeClient(u"a&<b>"_s, 100, 0.1);
    const QString b = fx->MakeClient(u"b"_s, 100, 0.1);
    auto form = MakeForm();
    QVERIFY(form->TabOptions->NotifyServiceLabel->isHidden());
    // A name that would be markup, and a location that would be too.
    const QString name = u"<i>Bold</i> & \"Co\""_s;
    form->Clients.AddClientRows({{name, a, std::nullopt}, {u"Beta"_s, b, std::nullopt}});
    MainFormFixture::WriteState(a, 130, 0.2);
    MainFormFixture::WriteState(b, 130, 0.2);
    fx->Pass(*form);
    Tell(*form);

    // The first client stalls: told once, however long it lasts.
    for (int i = 0; i < 3; ++i) {
        MainFormFixture::WriteState(b, 200 + i, 0.3 + 0.01 * i);
        fx->Pass(*form, 40);
        Tell(*form);
    }
    // Beta fails; its recovery is told only once chosen.
    QFile::remove(b + u"state.sah"_s);
    fx->Pass(*form);
    fx->Pass(*form);
    Tell(*form);
    form->TabOptions->SetNotifyEvents(DefaultAlertKinds | AlertBit(AlertKind::Recovered));
    MainFormFixture::WriteState(b, 300, 0.5);
    fx->Pass(*form);
    Tell(*form);
    // Switched off, nothing more is told.
    form->TabOptions->SetNotifyEvents(0);
    QFile::remove(b + u"state.sah"_s);
    MainFormFixture::WriteState(a, 300, 0.5);
    fx->Pass(*form);
    Tell(*form);

    const QList<Received> received = ReceivedSoFar().mid(before.size());
    QCOMPARE(Summaries(received), (QStringList{name + u" has stalled"_s, u"Beta cannot be read"_s,
                                               u"Beta is working again"_s}));
    // The body names the location; this server takes markup, so it comes as entities.
    QCOMPARE(received.at(0).body, QString(a)
                                      .replace(u"&"_s, u"&amp;"_s)
                                      .replace(u"<"_s, u"&lt;"_s)
                                      .replace(u">"_s, u"&gt;"_s));
    QCOMPARE(received.at(1).body, b);
}

void TestNotify::aBurstIsOneNotification()
{
    const QList<Received> before = ReceivedSoFar();
    std::vector<ClientTable::NewClient> clients;
    for (int i = 0; i < 12; ++i) {
        const QString dir = fx->MakeClient(u"c"_s + QString::number(i), 100, 0.1);
        clients.push_back({u"Client %1"_s.arg(i), dir, std::nullopt});
    }
    auto form = MakeForm();
    form->Clients.AddClientRows(clients);
    fx->Pass(*form);
    // The server of all of them goes: every file fails at once.
    for (const ClientTable::NewClient& client : clients)
        QFile::remove(client.directory + u"state.sah"_s);
    fx->Pass(*form);
    fx->Pass(*form);
    QCOMPARE(ReceivedSoFar().size(), before.size()); // held for the burst
    Tell(*form);
    const QList<Received> received = ReceivedSoFar().mid(before.size());
    QCOMPARE(Summaries(received), QStringList{u"12 changes among the SETI clients"_s});
    QVERIFY(
        received.first().body.startsWith(u"Client 0 cannot be read\nClient 1 cannot be read"_s));
    QVERIFY(received.first().body.endsWith(u"\nand 4 more"_s));
}

void TestNotify::aServerThatGoesIsSaidOnTheOptionsPage()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.1);
    auto form = MakeForm();
    form->Clients.AddClientRows({{u"Alpha"_s, a, std::nullopt}});
    fx->Pass(*form);
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(
        QString::fromLatin1(DesktopNotifications::Service));
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QTRY_VERIFY(!form->Notifications->IsAvailable());
    QVERIFY(!form->TabOptions->NotifyServiceLabel->isHidden());
    // A change with nobody to tell it to does no harm.
    QFile::remove(a + u"state.sah"_s);
    fx->Pass(*form);
    fx->Pass(*form);
    Tell(*form);
    QVERIFY(!form->TrayIcon->IsWell());
}

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"
