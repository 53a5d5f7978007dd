// Share logins end to end: a real smbd with a password share, the real login dialog, and a real
// Secret Service (gnome-keyring on a private D-Bus, see with-keyring.sh).
#include "AppWindows.h"
#include "LoginKeyring.h"
#include "MainFormFixture.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "SmbServer.h"
#include "TDebugForm.h"
#include "TLoginDlg.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Everything the process writes to stdout and stderr while it lives goes to a file.
class CapturedOutput
{
public:
    // Sends descriptors 1 and 2 to a file of this object's own folder. Working on descriptors and
    // not on stdio streams also catches output that goes around stdio, such as from a child
    // process that inherits them.
    CapturedOutput()
    {
        m_file = m_dir.filePath(u"output"_s);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_WRONLY | O_CREAT, 0600);
        // Text still held in the stdio buffers belongs to the time before the capture. Without
        // these flushes it would be written later, into the file.
        std::fflush(stdout);
        std::fflush(stderr);
        // Copies of the real targets, which Restore() needs to put them back. From here on m_out
        // >= 0 also means that the capture is running.
        m_out = ::dup(1);
        m_err = ::dup(2);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // What was written, which goes on to stderr too, so that a failure's report stays seen.
    ~CapturedOutput() { Text(); }
    // Ends the capture at the first call and returns what the file holds. Later calls return the
    // same bytes from m_text, so the destructor after an explicit call neither reads nor prints a
    // second time.
    QByteArray Text()
    {
        if (m_out < 0)
            return m_text;
        // Must come before the read: it flushes what stdio still holds into the file, and it makes
        // the fwrite below reach the real stderr instead of the captured file.
        Restore();
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly))
            m_text = file.readAll();
        std::fwrite(m_text.constData(), 1, static_cast<size_t>(m_text.size()), stderr);
        return m_text;
    }

private:
    void Restore()
    {
        if (m_out < 0)
            return;
        // Flushed while 1 and 2 still lead to the file. After the dup2 calls the rest of the
        // captured text would go to the terminal and be absent from Text().
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    // Members are destroyed after the destructor's body has run, so the folder and its file still
    // exist when the destructor calls Text().
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_text;
    int m_out = -1, m_err = -1;
};

// Turns the keyring's callback into a blocking call by running the event loop until the answer
// comes, for at most 30 seconds.
std::optional<NetworkLogin> KeyringLogin(const QString& share)
{
    // The outer optional tells whether an answer came, the inner one whether it holds a login. The
    // caller gets nullopt both for "no login stored" and for no answer in time.
    std::optional<std::optional<NetworkLogin>> result;
    LoginKeyring().Read(share, [&](std::optional<NetworkLogin> login) { result = login; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 30000);
    return result ? *result : std::nullopt;
}

// Waits until a login dialog below the form is visible and shows the message of the given attempt.
// Returns null when no dialog is visible in the end, so callers check the result before they use
// it.
TLoginDlg* WaitForDialog(TMainForm& form, int attempt)
{
    TLoginDlg* dialog = nullptr;
    // The first question has its own wording and later ones carry a number: attempt 2 waits for
    // "attempt 2 of". This keeps the second wait from being satisfied by the first question still
    // on screen.
    const QString text =
        attempt == 1 ? u"does not let guests in"_s : u"attempt %1 of"_s.arg(attempt);
    (void)QTest::qWaitFor(
        [&] {
            // Looked up again on each poll, since the dialog may not exist yet when the wait
            // begins.
            dialog = form.findChild<TLoginDlg*>();
            return dialog && dialog->isVisible() && dialog->MessageLabel->text().contains(text);
        },
        30000);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and here that order matters: the first
// test needs a keyring without the login, the next one stores it, and the one after that reads it
// back. The server and the settings are shared by all of them.
class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Before any login is remembered: the share must ask.
    void loginDialogLeavesTheSearchsStopAtHand();
    void wrongThenRightLoginIsRememberedAndNeverWritten();
    // Relies on the test before it for both the client in the settings file and the login in the
    // keyring.
    void rememberedLoginServesTheNextStart();
    void withoutKeyringTheLoginIsKeptAndThatIsSaidOnce();

private:
    std::unique_ptr<TMainForm> MakeForm();
    std::unique_ptr<SmbServer> server;
    TestSettings settings;
};

void TestLogin::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so none of them has to deal with a
    // null server.
    if (!SmbServer::Available())
        QSKIP("smbd is not installed");
    server = std::make_unique<SmbServer>();
    const QString dir = server->SharePath(u"locked"_s) + u"/client2/"_s;
    QDir().mkpath(dir);
    // Opening the file for writing is enough to create it; it stays empty. The numbers the tests
    // compare come from the state written next, with a progress of 0.25.
    QFile info(dir + u"user_info.sah"_s);
    QVERIFY(info.open(QIODevice::WriteOnly));
    MainFormFixture::WriteState(dir, 7200, 0.25);
    QVERIFY(server->Start());
}

std::unique_ptr<TMainForm> TestLogin::MakeForm()
{
    MainFormServices services = MainFormServices::Real();
    // No message is expected in the tests that use this form, so one fails the test with its text.
    // QFAIL returns from this lambda alone; the form carries on.
    services.ShowMessage = [](QWidget*, const QString& text) { QFAIL(qPrintable(text)); };
    auto form = std::make_unique<TMainForm>(services);
    form->show();
    return form;
}

void TestLogin::wrongThenRightLoginIsRememberedAndNeverWritten()
{
    CapturedOutput output;
    // Declared outside the inner block so that the log outlives the form and can still be searched
    // once the form is gone.
    TDebugForm log;
    DebugForm = &log;
    const QString share = server->ShareUrl(u"locked"_s);
    {
        auto form = MakeForm();
        // The client has to reach the settings file at close: the search for the password reads
        // that file, and the next test starts from it.
        form->SaveCheckBox->setChecked(true);
        form->Clients.AddClientRow(u"Locked"_s, share + u"client2/"_s);
        form->RefreshButton->click();

        TLoginDlg* first = WaitForDialog(*form, 1);
        QVERIFY(first);
        first->UserEdit->setText(SmbServer::User());
        first->PasswordEdit->setText(u"not-the-password"_s);
        first->findChild<QPushButton*>(u"OKBtn"_s)->click();

        TLoginDlg* second = WaitForDialog(*form, 2);
        QVERIFY(second);
        QCOMPARE(second->UserEdit->text(), SmbServer::User()); // kept from the first attempt
        // The rejected password is not offered again, while the user name is.
        QVERIFY(second->PasswordEdit->text().isEmpty());
        QCOMPARE(second->PasswordEdit->echoMode(), QLineEdit::Password);
        second->PasswordEdit->setText(SmbServer::Password());
        second->RememberCheckBox->setChecked(true);
        second->findChild<QPushButton*>(u"OKBtn"_s)->click();

        QTRY_VERIFY_WITH_TIMEOUT(form->Clients.Sample(1)->SampleState == 2, 30000);
        QCOMPARE(form->Clients.Sample(1)->Progress, 0.25);
        // The keyring is written after the answer went to the network: wait for it.
        std::optional<NetworkLogin> stored;
        // The share URL ends in a slash and the login is stored under the URL without it, hence
        // chopped(1). Each retry asks the keyring anew, as an early answer may still be "no
        // login".
        QTRY_VERIFY_WITH_TIMEOUT((stored = KeyringLogin(share.chopped(1))).has_value(), 30000);
        QCOMPARE(stored->password, SmbServer::Password());
        // Closing saves the settings, so the file read below is complete.
        QVERIFY(form->close());
    }
    // Cleared before the local log it points to is destroyed.
    DebugForm = nullptr;
    // The password is searched for as UTF-8 bytes in three places: the settings file, the debug
    // log and everything the process printed.
    const QByteArray secret = SmbServer::Password().toUtf8();
    QFile file(settings.FileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("client2")); // the client was saved, so the file is the right one
    QVERIFY(!stored.contains(secret));
    QVERIFY(!log.Memo1->toPlainText().toUtf8().contains(secret));
    QVERIFY(!output.Text().contains(secret));
}

// A new start with a new network layer takes the login from the keyring without asking.
void TestLogin::rememberedLoginServesTheNextStart()
{
    auto form = MakeForm();
    form->SaveCheckBox->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(
        form->Clients.ClientCount() == 1 && form->Clients.Sample(1)->SampleState == 2, 30000);
    QCOMPARE(form->Clients.Sample(1)->Progress, 0.25);
    // Stronger than "not visible": no dialog was even created.
    QVERIFY(!form->findChild<TLoginDlg*>());
}

// Run on its own with no D-Bus session at all, and with a locked keyring (see CMakeLists.txt).
void TestLogin::withoutKeyringTheLoginIsKeptAndThatIsSaidOnce()
{
    if (qEnvironmentVariableIsEmpty("VANTOREL_TEST_NO_KEYRING"))
        QSKIP("runs only where no keyring service is reachable");
    const bool locked = !qEnvironmentVariableIsEmpty("VANTOREL_TEST_LOCK_KEYRING");
    const bool notMade = !qEnvironmentVariableIsEmpty("VANTOREL_TEST_NO_DEFAULT_KEYRING");
    QStringList messages;
    QStringList questions;
    MainFormServices services = MainFormServices::Real();
    services.ShowMessage = [&](QWidget*, const QString& text) { messages << text; };
    // The user declines to unlock the keyring: the desktop is never asked to.
    services.Confirm = [&](QWidget*, const QString& question) {
        questions << question;
        return false;
    };
    TMainForm form(services);
    form.show();
    form.SaveCheckBox->setChecked(false);
    const QString share = server->ShareUrl(u"locked"_s);
    form.Clients.AddClientRow(u"Locked"_s, share + u"client2/"_s);
    form.Clients.AddClientRow(u"Again"_s, share + u"client2/"_s);
    form.RefreshButton->click();
    TLoginDlg* dialog = WaitForDialog(form, 1);
    QVERIFY(dialog);
    dialog->UserEdit->setText(SmbServer::User());
    dialog->PasswordEdit->setText(SmbServer::Password());
    dialog->RememberCheckBox->setChecked(true);
    dialog->findChild<QPushButton*>(u"OKBtn"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.Clients.Sample(1)->SampleState == 2, 30000);
    // Said first, before any prompt of the desktop's: with no keyring, that the login is kept
    // for this run only; with a locked one, that too, as a question.
    if (locked || notMade) {
        QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, 30000);
        QVERIFY2(questions[0].startsWith(
                     locked ? u"The desktop's keyring is locked, so Vantorel keeps the login "
                              u"only until it closes."_s
                            : u"The desktop has no keyring yet, so Vantorel keeps the login only "
                              u"until it closes."_s),
                 qPrintable(questions[0]));
        QVERIFY(messages.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
        QCOMPARE(messages[0],
                 u"No keyring could keep the login, so Vantorel keeps it only until it closes."_s);
        QVERIFY(questions.isEmpty());
    }
    // Kept in memory: the next passes read the share without asking again.
    form.RefreshButton->click();
    QTRY_COMPARE(form.SamplerCount, 0);
    QCOMPARE(int(form.Clients.Sample(2)->SampleState), 2);
    QVERIFY(!form.findChild<TLoginDlg*>() || !form.findChild<TLoginDlg*>()->isVisible());
    QCOMPARE(messages.size() + questions.size(), 1);
}

// A share asks for a login in the middle of a search: the question shows over the search window
// without holding it up, and Stop ends the run, question and all.
void TestLogin::loginDialogLeavesTheSearchsStopAtHand()
{
    if (!qEnvironmentVariableIsEmpty("VANTOREL_TEST_NO_KEYRING"))
        QSKIP("runs with the keyring");
    auto form = MakeForm();
    form->SaveCheckBox->setChecked(false);
    // The search takes its servers from the settings, so the address with the test server's port
    // is saved before the search form is built.
    SettingsStore::SaveSearchServers({u"127.0.0.1:%1"_s.arg(server->Port())});
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    // With no fixed drives and no mount points the search is left with the server, and the network
    // layer is the main form's own.
    services.FixedDrives = [] { return QStringList(); };
    services.Network = form->Services.Network;
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    services.ShowMessage = [](QWidget*, const QString&) {};
    services.MountPoints = [] { return QSet<QString>(); };
    TSearchForm search(form.get(), services);
    search.OptionsDlg = new TSearchOptionsDlg(&search);
    // A modal search window blocks the other windows but not its own children, so the login dialog
    // has to be a child of this window to be usable.
    search.setWindowModality(Qt::ApplicationModal);
    search.show();
    const QString locked = server->ServerUrl() + u"/locked"_s;
    QTreeWidgetItem* share = nullptr;
    // The server's shares appear in the tree some time after show(), so the tree is walked again
    // until the share's node is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QTreeWidgetItemIterator it(search.TreeView1); *it; ++it)
                if ((*it)->text(0) == locked)
                    share = *it;
            return share != nullptr;
        }(),
        30000);
    search.BoxClick(share);
    search.FindButtonClick();
    TLoginDlg* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = search.findChild<TLoginDlg*>()) && dialog->isVisible(),
                             30000);
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QVERIFY(search.StopButton->isEnabled());
    QTest::mouseClick(search.StopButton, Qt::LeftButton);
    // The scheduler pointer becomes null when the run is over. The wait shows that Stop ends it
    // although the question was left unanswered.
    QTRY_VERIFY_WITH_TIMEOUT(!search.Scheduler, 30000);
    QVERIFY(!search.findChild<TLoginDlg*>() || !search.findChild<TLoginDlg*>()->isVisible());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
