// The window's watch over its clients: what it tells on the desktop, and what its tray shows.
#include "ClientTrayIcon.h"
#include "MainFormFixture.h"
#include "TOptionsPage.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAlertsForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void changesAreToldOnceAndTheTrayFollows();
    void onlyTheChosenChangesAreTold();
    void choicesSurviveARestart();
    void withoutATrayClosingExits();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // What the window tells once the burst's time is up.
    QStringList Told(TMainForm& form);

    std::unique_ptr<MainFormFixture> fx;
    QList<AlertNotice> notices;
};

void TestAlertsForm::init()
{
    fx = std::make_unique<MainFormFixture>();
    notices.clear();
}

std::unique_ptr<TMainForm> TestAlertsForm::MakeForm()
{
    MainFormServices services = fx->Services();
    services.Notify = [this](const AlertNotice& notice) { notices << notice; };
    auto form = std::make_unique<TMainForm>(services);
    [&] { QTRY_COMPARE(form->SamplerCount, 0); }();
    form->StallTrackBar->setValue(1);
    return form;
}

QStringList TestAlertsForm::Told(TMainForm& form)
{
    fx->AdvanceSeconds(AlertBatcher::GroupSeconds);
    form.TellDueAlerts();
    QStringList told;
    for (const AlertNotice& notice : std::as_const(notices))
        told << notice.summary;
    notices.clear();
    return told;
}

// A stall and a failure arriving together make one notice; nothing is told again while they
// last; the tray's picture and hint follow every client.
void TestAlertsForm::changesAreToldOnceAndTheTrayFollows()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.1);
    const QString b = fx->MakeClient(u"b"_s, 100, 0.1);
    const QString c = fx->MakeClient(u"c"_s, 100, 0.1);
    auto form = MakeForm();
    form->Clients.AddClientRows({{u"Alpha"_s, a, std::nullopt},
                                 {u"Beta"_s, b, std::nullopt},
                                 {u"Gamma"_s, c, std::nullopt}});
    for (int i = 1; i <= 2; ++i) {
        for (const QString& dir : {a, b, c})
            MainFormFixture::WriteState(dir, 100 + 30 * i, 0.1 + 0.01 * i);
        fx->Pass(*form);
    }
    QVERIFY(form->TrayIcon->IsWell());
    QVERIFY2(form->TrayIcon->Hint().contains(u"3 clients: 3 working, 0 stalled, 0 failing; "_s),
             qPrintable(form->TrayIcon->Hint()));
    QCOMPARE(Told(*form), QStringList());

    // Beta stops; Gamma's file goes.
    QFile::remove(c + u"state.sah"_s);
    for (int i = 3; i <= 5; ++i) {
        MainFormFixture::WriteState(a, 100 + 30 * i, 0.1 + 0.01 * i);
        fx->Pass(*form);
    }
    QVERIFY(!form->TrayIcon->IsWell());
    QVERIFY2(form->TrayIcon->Hint().contains(u"3 clients: 1 working, 1 stalled, 1 failing"_s),
             qPrintable(form->TrayIcon->Hint()));
    QCOMPARE(notices.size(), 0); // held for the rest of the burst
    QCOMPARE(Told(*form), QStringList{u"2 changes among the SETI clients"_s});
    for (int i = 6; i <= 8; ++i) {
        MainFormFixture::WriteState(a, 100 + 30 * i, 0.1 + 0.01 * i);
        fx->Pass(*form);
    }
    QCOMPARE(Told(*form), QStringList());

    // Both come back: recovery is not told unless chosen; the tray turns green again.
    MainFormFixture::WriteState(b, 400, 0.5);
    MainFormFixture::WriteState(c, 400, 0.5);
    fx->Pass(*form);
    QCOMPARE(Told(*form), QStringList());
    QVERIFY(form->TrayIcon->IsWell());
    // A single change is told as itself.
    MainFormFixture::WriteState(a, 500, 0.6);
    MainFormFixture::WriteState(c, 500, 0.6);
    fx->Pass(*form, 61);
    QVERIFY(!form->TrayIcon->IsWell());
    QCOMPARE(Told(*form), QStringList{u"Beta has stalled"_s});
}

void TestAlertsForm::onlyTheChosenChangesAreTold()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.1);
    auto form = MakeForm();
    form->Clients.AddClientRows({{u"Alpha"_s, a, std::nullopt}});
    fx->Pass(*form);
    form->TabOptions->SetNotifyEvents(0);
    QFile::remove(a + u"state.sah"_s);
    fx->Pass(*form);
    QVERIFY(form->TrayIcon->IsWell()); // one failed reading is no word yet
    fx->Pass(*form);
    QCOMPARE(Told(*form), QStringList());
    QVERIFY(!form->TrayIcon->IsWell()); // the tray shows it all the same

    // Ticking a line in the list chooses its kind.
    form->NotifyListBox->item(3)->setCheckState(Qt::Checked);
    QCOMPARE(form->TabOptions->NotifyEvents(), AlertBit(AlertKind::Recovered));
    MainFormFixture::WriteState(a, 200, 0.2);
    fx->Pass(*form);
    QCOMPARE(Told(*form), QStringList{u"Alpha is working again"_s});
    QCOMPARE(notices.size(), 0);

    form->TabOptions->SetNotifyEvents(AlertBit(AlertKind::WorkUnitFinished));
    MainFormFixture::WriteState(a, 5, 0.01);
    fx->Pass(*form);
    QCOMPARE(Told(*form), QStringList{u"Alpha finished a work unit"_s});
}

void TestAlertsForm::choicesSurviveARestart()
{
    auto form = MakeForm();
    QCOMPARE(form->TabOptions->NotifyEvents(), DefaultAlertKinds);
    QVERIFY(!form->TrayCheckBox->isChecked());
    const AlertKinds chosen = AlertBit(AlertKind::Failing) | AlertBit(AlertKind::WorkUnitFinished);
    form->TabOptions->SetNotifyEvents(chosen);
    form->TrayCheckBox->setChecked(true);
    form->SaveCheckBox->setChecked(true);
    form->close();
    QVERIFY(form->HasClosed());
    form.reset();
    form = MakeForm();
    QCOMPARE(form->TabOptions->NotifyEvents(), chosen);
    QVERIFY(form->TrayCheckBox->isChecked());
}

// The offscreen desktop has no tray: the choice is kept but cannot be changed, and the window
// closes as ever.
void TestAlertsForm::withoutATrayClosingExits()
{
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    auto form = MakeForm();
    form->TrayCheckBox->setChecked(true);
    form->show();
    QVERIFY(!form->TrayCheckBox->isEnabled());
    form->close();
    QVERIFY(form->HasClosed());
}

QTEST_MAIN(TestAlertsForm)
#include "tst_alertsform.moc"
