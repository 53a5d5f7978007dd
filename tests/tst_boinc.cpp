// BOINC clients read over their GUI RPC port: the locations, the replies as a hostile client
// could send them, and a real BOINC client on loopback running real tasks.
#include "AppWindows.h"
#include "BoincClient.h"
#include "BoincComputers.h"
#include "BoincConnection.h"
#include "BoincReply.h"
#include "ClientComputer.h"
#include "ClientIconDelegate.h"
#include "ClientTableModel.h"
#include "HistoryStore.h"
#include "LoginKeyring.h"
#include "LoopbackListener.h"
#include "MainFormFixture.h"
#include "MountTable.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "SettingsStore.h"
#include "ShareTreeView.h"
#include "TClientsPage.h"
#include "TLoginDlg.h"
#include "TOptionsPage.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"
#include "TaskStateFile.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The window's services with boinc:// locations read through computers.
MainFormServices WithBoinc(MainFormServices services, std::shared_ptr<BoincComputers> computers)
{
    services.Boinc = computers;
    services.Reader = [computers](const QString& path) {
        return IsBoincPath(path) ? computers->ReadFile(path) : ReadStateFile(path);
    };
    services.ReadComputer = [computers](const QString& location) {
        return computers->ReadComputer(location);
    };
    return services;
}

// What check answers in a process that is not root (a child process that has given up root,
// when the test runs as root), where file permissions hold; none where root cannot be given up.
std::optional<bool> AsAnotherUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    constexpr int CannotDrop = 2;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(CannotDrop);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    if (WEXITSTATUS(status) == CannotDrop)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}
} // namespace

class TestBoinc : public QObject
{
    Q_OBJECT
private slots:
    void slotLocations_data();
    void slotLocations();
    void hostileReplies_data();
    void hostileReplies();
    void hostNamesAsAClientGivesThem();
    void replyAsLargeAsAnyIsTakenAndNoLarger_data();
    void replyAsLargeAsAnyIsTakenAndNoLarger();
    void realClientWithoutTasks();
    void passwordRightAndWrong();
    void remoteClientAsksForItsPassword();
    void runningTasksAreClients();
    void killedClientIsAFailedReadingUntilItIsBack();
    void taskSlotInTheMainWindow();
    void passwordDialogAndKeyringInTheMainWindow();
    void searchWindowAddsEachBusySlot();
    void addingComputersByTypingTheirAddress();
    void searchFindsNamedPortsAndWaitsForTheLogin();
    void everyTaskInItsStateAndEachEndCountedOnce();

private:
    std::optional<StateFileValues> Reading(BoincComputers& computers, const QString& slot)
    {
        const FileReadResult file = computers.ReadFile(slot + QLatin1String(TaskStateFileName));
        return file.status == FileReadResult::Ok ? ParseTaskStateFile(file.data) : std::nullopt;
    }
};

void TestBoinc::slotLocations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("computer"); // empty: not a slot
    QTest::addColumn<int>("slot");
    QTest::newRow("default port") << u"boinc://cruncher/slot/3/"_s << u"cruncher:31416"_s << 3;
    QTest::newRow("port and file")
        << u"BOINC://Lab7:4000/slot/0/boinc_task_state.xml"_s << u"lab7:4000"_s << 0;
    QTest::newRow("address") << u"boinc://[::1]:31416/slot/12/"_s << u"::1:31416"_s << 12;
    QTest::newRow("no slot") << u"boinc://cruncher/"_s << QString() << 0;
    QTest::newRow("not a number") << u"boinc://cruncher/slot/x/"_s << QString() << 0;
    QTest::newRow("negative") << u"boinc://cruncher/slot/-1/"_s << QString() << 0;
    QTest::newRow("no host") << u"boinc:///slot/1/"_s << QString() << 0;
    QTest::newRow("a share") << u"smb://cruncher/slot/1/"_s << QString() << 0;
}

void TestBoinc::slotLocations()
{
    QFETCH(QString, location);
    QFETCH(QString, computer);
    QFETCH(int, slot);
    const std::optional<BoincSlot> found = BoincSlot::Of(location);
    QCOMPARE(found.has_value(), !computer.isEmpty());
    if (!found)
        return;
    QCOMPARE(found->Computer(), computer);
    QCOMPARE(found->slot, slot);
    QCOMPARE(BoincSlot::Of(found->Location())->Computer(), computer); // the location round-trips
}

void TestBoinc::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("tasks"); // -1: no answer
    const QByteArray task = "<result><name>t&lt;1&gt;</name><project_url>http://p/</project_url>"
                            "<active_task><slot>2</slot><fraction_done>0.25</fraction_done>"
                            "<current_cpu_time>60</current_cpu_time></active_task></result>";
    const QByteArray whole = "<boinc_gui_rpc_reply>\n<results>\n" + task +
                             "\n</results>\n"
                             "</boinc_gui_rpc_reply>\n";
    QTest::newRow("whole") << whole << 1;
    QTest::newRow("empty results")
        << QByteArray("<boinc_gui_rpc_reply><results/></boinc_gui_rpc_reply>") << 0;
    // Every task is told, running or not.
    QTest::newRow("waiting task, no slot")
        << QByteArray("<boinc_gui_rpc_reply><results><result><name>w</name></result></results>"
                      "</boinc_gui_rpc_reply>")
        << 1;
    QTest::newRow("task without a name")
        << QByteArray("<boinc_gui_rpc_reply><results><result><state>2</state></result>"
                      "</results></boinc_gui_rpc_reply>")
        << 0;
    for (qsizetype cut = 0; cut < whole.size() - 2; cut += 7)
        QTest::addRow("cut at %lld", static_cast<long long>(cut)) << whole.left(cut) << -1;
    QTest::newRow("not the answer asked for")
        << QByteArray("<boinc_gui_rpc_reply><success/></boinc_gui_rpc_reply>") << -1;
    QTest::newRow("unauthorized")
        << QByteArray("<boinc_gui_rpc_reply><unauthorized/></boinc_gui_rpc_reply>") << -1;
    QTest::newRow("two roots") << whole + whole << -1;
    QTest::newRow("oversized") << QByteArray("<boinc_gui_rpc_reply><results>") +
                                      QByteArray(BoincReply::MaxBytes, ' ') +
                                      "</results></boinc_gui_rpc_reply>"
                               << -1;
    QByteArray nested = "<boinc_gui_rpc_reply><results><result>";
    for (int i = 0; i < 100; ++i)
        nested += "<x>";
    for (int i = 0; i < 100; ++i)
        nested += "</x>";
    QTest::newRow("deep nesting") << nested + "</result></results></boinc_gui_rpc_reply>" << -1;
    QTest::newRow("entities")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                      "<boinc_gui_rpc_reply><results><result><name>&b;&b;&b;&b;</name>"
                      "<active_task><slot>0</slot></active_task></result></results>"
                      "</boinc_gui_rpc_reply>")
        << 1;
    // A figure no client writes leaves that figure unknown, and the tasks beside it as read.
    for (const auto& [tag, figure] :
         {std::pair{"slot not a number", "<slot>one</slot>"},
          std::pair{"slot past any real one", "<slot>2147483648</slot>"},
          std::pair{"progress not finite", "<slot>0</slot><fraction_done>nan</fraction_done>"},
          std::pair{"progress past the end", "<slot>0</slot><fraction_done>7</fraction_done>"},
          std::pair{"CPU time infinite", "<slot>0</slot><current_cpu_time>inf</current_cpu_time>"},
          std::pair{"run time negative", "<slot>0</slot><elapsed_time>-5</elapsed_time>"}})
        QTest::newRow(tag) << "<boinc_gui_rpc_reply><results><result><name>bad</name>"
                              "<active_task>" +
                                  QByteArray(figure) + "</active_task></result>" + task +
                                  "</results></boinc_gui_rpc_reply>"
                           << 2;
}

// Only a whole, well-formed reply of the right kind is an answer; nothing in one runs away.
void TestBoinc::hostileReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, tasks);
    const auto results = BoincReply::Results(reply);
    QCOMPARE(results ? int(results->size()) : -1, tasks);
    // The quick reader of real replies and the full XML reader agree.
    const auto throughXml = BoincReply::ResultsThroughXml(reply);
    QCOMPARE(throughXml ? int(throughXml->size()) : -1, tasks);
    for (size_t i = 0; results && i < results->size(); ++i) {
        QCOMPARE((*results)[i].name, (*throughXml)[i].name);
        QCOMPARE((*results)[i].slot, (*throughXml)[i].slot);
        QCOMPARE((*results)[i].fractionDone, (*throughXml)[i].fractionDone);
    }
    if (!results || results->empty() || results->back().name != u"t<1>"_s)
        return;
    const BoincTask& task = results->back();
    QCOMPARE(task.slot, 2);
    QCOMPARE(task.fractionDone, 0.25);
    QCOMPARE(task.currentCpuTime, 60.0);
    if (results->size() == 2) {
        const BoincTask& bad = results->front();
        QVERIFY(bad.slot == -1 || bad.slot == 0);
        QVERIFY(bad.fractionDone >= 0 && bad.fractionDone <= 1);
        QVERIFY(std::isfinite(bad.currentCpuTime) && bad.currentCpuTime >= 0);
        QVERIFY(bad.elapsedTime >= 0);
    }
}

// A computer's name for itself names a client row: what no host name holds is dropped.
void TestBoinc::hostNamesAsAClientGivesThem()
{
    const auto of = [](const QByteArray& inside) {
        return BoincReply::HostName("<boinc_gui_rpc_reply><host_info>" + inside +
                                    "</host_info></boinc_gui_rpc_reply>");
    };
    QCOMPARE(of("<timezone>0</timezone><domain_name> cruncher </domain_name>"),
             std::optional<QString>(u"cruncher"_s));
    QCOMPARE(of("<domain_name>two&#10;lines&#9;\x7f</domain_name>"),
             std::optional<QString>(u"twolines"_s));
    QCOMPARE(of("<domain_name>" + QByteArray(5000, 'x') + "</domain_name>")->size(), 253);
    QCOMPARE(of("<p_ncpus>4</p_ncpus>"), std::optional<QString>(QString()));
    QCOMPARE(BoincReply::HostName("<boinc_gui_rpc_reply><unauthorized/></boinc_gui_rpc_reply>"),
             std::nullopt);
    QCOMPARE(BoincReply::HostName("<boinc_gui_rpc_reply><host_info><domain_name>cut"),
             std::nullopt);
}

void TestBoinc::replyAsLargeAsAnyIsTakenAndNoLarger_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("small") << qsizetype(10) << true;
    QTest::newRow("as large as any") << BoincReply::MaxBytes << true;
    QTest::newRow("one byte more") << BoincReply::MaxBytes + 1 << false;
    QTest::newRow("100 MB") << qsizetype(100) * 1024 * 1024 << false;
}

// Over a real socket, whatever its size: a reply up to the largest any client sends is taken
// whole, and the connection is given up at the first byte past it, without reading on.
void TestBoinc::replyAsLargeAsAnyIsTakenAndNoLarger()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, taken);
    quint16 port = 0;
    const int listener = ListenOnLoopback(&port);
    QVERIFY(listener >= 0);
    std::atomic<qsizetype> sent{0};
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char request[256];
        ::recv(fd, request, sizeof request, 0);
        const QByteArray chunk(1 << 16, 'x');
        while (sent < size) {
            const qsizetype part = std::min<qsizetype>(chunk.size(), size - sent);
            const ssize_t written = ::send(fd, chunk.constData(), size_t(part), MSG_NOSIGNAL);
            if (written <= 0)
                break; // the reader has gone
            sent += written;
        }
        ::send(fd, "\x03", 1, MSG_NOSIGNAL);
        ::close(fd);
    });
    BoincConnection connection(u"127.0.0.1"_s, port);
    BoincConnection::Failure failure = BoincConnection::Failure::None;
    const std::optional<QByteArray> reply =
        connection.Request("<get_results/>", QByteArray(), std::chrono::seconds(30), &failure);
    connection.Close();
    peer.join();
    ::close(listener);
    QCOMPARE(reply.has_value(), taken);
    if (taken) {
        QCOMPARE(reply->size(), size);
        QCOMPARE(failure, BoincConnection::Failure::None);
    } else {
        // What the socket's buffers held when it was closed, and no more.
        QVERIFY2(sent < BoincReply::MaxBytes + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
    }
    QCOMPARE(connection.TakeLargeReceived(), size >= BoincConnection::LargeBytes);
}

void TestBoinc::realClientWithoutTasks()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    QVERIFY(client.Start());
    BoincComputers computers;
    // The computer answers; the slot has no task: no reading, but no failure to reach it.
    QCOMPARE(computers.ReadFile(client.Slot(0) + QLatin1String(TaskStateFileName)).status,
             FileReadResult::Missing);
    // A port where nothing listens fails at once.
    QElapsedTimer clock;
    clock.start();
    const QString nowhere = u"boinc://127.0.0.1:%1/slot/0/"_s.arg(BoincClient::FreePort()) +
                            QLatin1String(TaskStateFileName);
    QCOMPARE(computers.ReadFile(nowhere).status, FileReadResult::ReadError);
    QVERIFY(clock.elapsed() < 5000);
}

void TestBoinc::passwordRightAndWrong()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    QVERIFY(client.Start());
    const auto ask = [&](const QByteArray& password) {
        BoincConnection connection(u"127.0.0.1"_s, client.Port());
        BoincConnection::Failure failure = BoincConnection::Failure::None;
        connection.Request("<get_cc_status/>", password, std::chrono::seconds(10), &failure);
        return failure;
    };
    QCOMPARE(ask(BoincClient::Password), BoincConnection::Failure::None);
    QCOMPARE(ask("not-the-password"), BoincConnection::Failure::WrongPassword);
    // This computer's client's password comes from its data directory, and only for a host
    // that is this computer.
    const auto password =
        BoincComputers::ThisComputersPassword({dir.path() + u"/none"_s, dir.path()});
    QCOMPARE(password(u"127.0.0.1"_s, client.Port()).password, QByteArray(BoincClient::Password));
    QCOMPARE(password(u"localhost"_s, client.Port()).password, QByteArray(BoincClient::Password));
    QCOMPARE(password(u"cruncher.example"_s, client.Port()).password, QByteArray());
    QCOMPARE(ask(password(u"127.0.0.1"_s, client.Port()).password), BoincConnection::Failure::None);
    // A password file the user may not read is named, so that the user can be told.
    const QString file = dir.path() + u"/gui_rpc_auth.cfg"_s;
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther));
    const std::optional<bool> named = AsAnotherUser([&] {
        const BoincComputers::LocalPassword local = password(u"localhost"_s, 1);
        return local.password.isEmpty() && local.unreadableFile == file;
    });
    if (!named)
        QSKIP("root cannot give up its rights here, so every file is readable");
    QVERIFY(*named);
}

// Another computer's client asks for its password: the keyring's is tried, then the user's; a
// wrong one from the user is a failed reading that says so, and the user is not asked again
// until the client is given its location anew.
void TestBoinc::remoteClientAsksForItsPassword()
{
    if (!BoincClient::Available() || BoincClient::RemoteAddress().isEmpty())
        QSKIP("the BOINC client is not installed, or this computer has no address but loopback");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    QVERIFY(client.Start(true));
    struct Question
    {
        int attempt;
        std::function<void(std::optional<BoincComputers::GivenPassword>)> answer;
    };
    std::vector<Question> asked;
    BoincComputers computers(BoincComputers::ThisComputersPassword({dir.path()}));
    const QString computer = BoincClient::RemoteAddress() + u':' + QString::number(client.Port());
    computers.SetPasswordPrompt(
        [&](const QString& who, int attempt, const QString& note, auto answer) {
            QCOMPARE(who, computer);
            QVERIFY(note.isEmpty());
            asked.push_back({attempt, std::move(answer)});
        });
    const QString file = client.RemoteSlot(0) + QLatin1String(TaskStateFileName);
    const auto failure = [&] {
        const FileReadResult read = computers.ReadFile(file);
        return read.status == FileReadResult::ReadError ? read.failure
                                                        : u"status %1"_s.arg(read.status);
    };
    const QString asking = u"The BOINC client at %1 asks for its password."_s.arg(computer);
    const QString wrong = u"Wrong password for the BOINC client at %1."_s.arg(computer);
    const QByteArray right = BoincClient::Password;
    struct Step
    {
        std::optional<BoincComputers::GivenPassword> answer; // to the last question
        QString failure;                                     // of the reading after it
        std::vector<int> attempts;                           // every question asked so far
    };
    const Step steps[] = {
        {std::nullopt, asking, {1}}, // (no answer yet) asked once, however often read
        {BoincComputers::GivenPassword{"stale", true}, asking, {1, 2}}, // keyring's refused
        {BoincComputers::GivenPassword{"typo", false}, wrong, {1, 2}},  // the user's: not again
        {std::nullopt, wrong, {1, 2}},
    };
    QCOMPARE(failure(), asking);
    for (const Step& step : steps) {
        if (step.answer)
            asked.back().answer(step.answer);
        QCOMPARE(failure(), step.failure);
        QCOMPARE(failure(), step.failure);
        std::vector<int> attempts;
        for (const Question& question : asked)
            attempts.push_back(question.attempt);
        QCOMPARE(attempts, step.attempts);
    }
    // Given its location anew, the client's password is asked for once more.
    computers.ForgetRefusal(client.RemoteSlot(0));
    QCOMPARE(failure(), asking);
    QCOMPARE(asked.size(), size_t(3));
    asked.back().answer(std::nullopt); // cancelled
    QCOMPARE(failure(), u"The BOINC client at %1 needs its password."_s.arg(computer));
    computers.ForgetRefusal(client.RemoteSlot(0));
    QCOMPARE(failure(), asking);
    asked.back().answer(BoincComputers::GivenPassword{right, false});
    QCOMPARE(failure(), u"status %1"_s.arg(FileReadResult::Missing)); // answers: no task there
    QCOMPARE(asked.size(), size_t(4));
}

// Each task in a slot is read like a slot's own file: its progress rises, and the next task in
// the same slot is a new work unit.
void TestBoinc::runningTasksAreClients()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 2);
    QVERIFY(client.Start());
    BoincComputers computers;
    struct Seen
    {
        double progress = -1, cpu = -1;
        QString task;
    };
    const auto look = [&] {
        const std::optional<StateFileValues> values = Reading(computers, client.Slot(0));
        return values ? Seen{*values->prog.number, *values->cpu.number, values->task} : Seen();
    };
    QTRY_VERIFY_WITH_TIMEOUT(look().progress > 0 && look().cpu > 0, 20000);
    const Seen first = look();
    QVERIFY(first.task.startsWith(u"task"_s));
    QTRY_VERIFY_WITH_TIMEOUT(look().progress > first.progress && look().task == first.task, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!look().task.isEmpty() && look().task != first.task, 30000);
    QVERIFY(!Reading(computers, client.Slot(1))); // one task at a time: slot 1 stays empty
}

void TestBoinc::killedClientIsAFailedReadingUntilItIsBack()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 3);
    QVERIFY(client.Start());
    BoincComputers computers;
    const QString file = client.Slot(0) + QLatin1String(TaskStateFileName);
    QTRY_COMPARE_WITH_TIMEOUT(computers.ReadFile(file).status, FileReadResult::Ok, 20000);
    client.Kill();
    QTRY_COMPARE_WITH_TIMEOUT(computers.ReadFile(file).status, FileReadResult::ReadError, 10000);
    // Started again on the same port: the kept connection is gone, a new one is made.
    QVERIFY(client.Start());
    QTRY_COMPARE_WITH_TIMEOUT(computers.ReadFile(file).status, FileReadResult::Ok, 30000);
}

// A slot typed as an earlier version kept it is its computer: the grid shows the computer, and
// below it each of its tasks with its progress and run time; a client that is gone is not
// answering, its tasks left as they were last seen.
void TestBoinc::taskSlotInTheMainWindow()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 3);
    QVERIFY(client.Start());
    MainFormFixture fx;
    TMainForm form(WithBoinc(fx.Services(), std::make_shared<BoincComputers>()));
    form.Timer1->stop();
    form.Timer2->stop();
    form.Clients.AddClientRow(QString(), client.Slot(0));
    QCOMPARE(form.Clients.Cell(ClientTable::LocationColumn, 1), client.Computer());
    QCOMPARE(form.Clients.Sample(1)->Kind, ClientKind::BoincComputer);
    const auto sampled = [&] {
        form.Timer1Timer(&form);
        if (!QTest::qWaitFor([&] { return form.SamplerCount == 0; }, 15000))
            return -1;
        return int(form.Clients.Sample(1)->SampleState);
    };
    // The row of its running task, and of one that waits.
    int run = 0, wait = 0;
    const auto running = [&] {
        run = wait = 0;
        for (int row = 2; row <= form.Clients.ClientCount(); ++row)
            (form.Clients.Sample(row)->TaskView.Running() ? run : wait) = row;
        return form.Clients.ClientCount() == 4 && run && form.Clients.Sample(run)->Progress > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sampled() == 2 && running(), 20000);
    form.TabSetiClientsEnter();
    QVERIFY(form.Clients.Cell(2, run).endsWith(u'%'));
    QCOMPARE(form.Clients.Cell(2, 1), u"1/3"_s); // one of its three tasks runs
    QVERIFY(form.Clients.Sample(run)->RealSeconds > 0);
    const QString name = form.Clients.Cell(ClientTable::NameColumn, run);
    QVERIFY(name.startsWith(u"task"_s));
    QCOMPARE(ComputerOfLocation(form.Clients.Cell(ClientTable::LocationColumn, run), MountTable()),
             u"127.0.0.1:%1"_s.arg(client.Port()));
    // The task's hint names it, its application and project, and when its report is due.
    const QString hint = form.TabSetiClients->IconDelegate->Hint(run);
    QVERIFY2(hint.startsWith(u"Running\n"_s) && hint.contains(u"Task: "_s + name) &&
                 hint.contains(u"Application: Vantorel test app\n"_s) &&
                 hint.contains(u"Project: Vantorel test\n"_s) && hint.contains(u"Deadline: "_s),
             qPrintable(hint));
    const QModelIndex waiting =
        form.TabSetiClients->Model->IndexOfTableRow(wait, ClientTable::LocationColumn);
    QCOMPARE(waiting.data().toString(), u"Ready to start"_s);
    client.Kill();
    QTRY_COMPARE_WITH_TIMEOUT(sampled(), 0, 10000);
    sampled();
    QCOMPARE(form.TabSetiClients->IconDelegate->StateText(1), u"Not answering"_s);
    QCOMPARE(form.TabSetiClients->IconDelegate->StateText(2), u"Not read yet"_s);
}

namespace {
TLoginDlg* WaitForDialog(TMainForm& form)
{
    TLoginDlg* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (TLoginDlg* open : form.findChildren<TLoginDlg*>())
                if (open->isVisible())
                    dialog = open;
            return dialog != nullptr;
        },
        20000);
    return dialog;
}
} // namespace

// The window asks for another computer's client's password in a dialog that asks for nothing
// else, keeps it in the keyring when told to, and says once how to reach this computer's own
// client's password file when it may not be read.
void TestBoinc::passwordDialogAndKeyringInTheMainWindow()
{
    if (!BoincClient::Available() || BoincClient::RemoteAddress().isEmpty())
        QSKIP("the BOINC client is not installed, or this computer has no address but loopback");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the private keyring of with-keyring.sh");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 3);
    QVERIFY(client.Start(true));
    const QString unreadable = u"/var/lib/boinc-client/gui_rpc_auth.cfg"_s;
    const auto makeForm = [&](MainFormFixture& fx) {
        auto form = std::make_unique<TMainForm>(
            WithBoinc(fx.Services(), std::make_shared<BoincComputers>([&](const QString&, quint16) {
                          return BoincComputers::LocalPassword{QByteArray(), unreadable};
                      })));
        form->Timer1->stop();
        form->Timer2->stop();
        form->show();
        return form;
    };
    // The computer's hint, and its first task's once it has tasks.
    const auto sample = [](TMainForm& form) {
        form.Timer1Timer(&form);
        (void)QTest::qWaitFor([&] { return form.SamplerCount == 0; }, 15000);
        return form.TabSetiClients->IconDelegate->Hint(1) + u'\n' +
               form.TabSetiClients->IconDelegate->Hint(2);
    };
    const QString slot = client.RemoteSlot(0);
    const QString computer = BoincClient::RemoteAddress() + u':' + QString::number(client.Port());
    {
        MainFormFixture fx;
        auto form = makeForm(fx);
        form->Clients.AddClientRow(u"Remote"_s, slot);
        QVERIFY(sample(*form).contains(u"asks for its password"_s));
        TLoginDlg* dialog = WaitForDialog(*form);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"BOINC Login"_s);
        QCOMPARE(dialog->MessageLabel->text(),
                 u"The BOINC client at %1 asks for its password."_s.arg(computer));
        QVERIFY(!dialog->UserEdit->isVisibleTo(dialog));
        QVERIFY(!dialog->WorkgroupEdit->isVisibleTo(dialog));
        QCOMPARE(fx.messages.size(), 1); // said before the dialog, and once only
        QVERIFY(fx.messages[0].contains(unreadable) && fx.messages[0].contains(u"boinc group"_s));
        dialog->PasswordEdit->setText(u"typo"_s);
        dialog->findChild<QPushButton*>(u"OKBtn"_s)->click();
        QTRY_VERIFY(sample(*form).contains(u"Wrong password for the BOINC client at "_s));
        QVERIFY(sample(*form).contains(u"Wrong password"_s));
        QVERIFY(!WaitForDialog(*form)); // not asked again on its own

        form->Services.Boinc->ForgetRefusal(slot);
        sample(*form);
        dialog = WaitForDialog(*form);
        QVERIFY(dialog);
        dialog->PasswordEdit->setText(QString::fromLatin1(BoincClient::Password));
        dialog->RememberCheckBox->setChecked(true);
        dialog->findChild<QPushButton*>(u"OKBtn"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(sample(*form).contains(u"Task: task"_s), 20000);
        QCOMPARE(fx.messages.size(), 1);
    }
    std::optional<NetworkLogin> stored;
    bool read = false;
    LoginKeyring().Read(u"boinc://"_s + computer, [&](std::optional<NetworkLogin> login) {
        stored = login;
        read = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(read, 30000);
    QVERIFY(stored && stored->password == QString::fromLatin1(BoincClient::Password));
    // The next start takes it from the keyring without asking.
    MainFormFixture fx;
    auto form = makeForm(fx);
    form->Clients.AddClientRow(u"Remote"_s, slot);
    QTRY_VERIFY_WITH_TIMEOUT(sample(*form).contains(u"Task: task"_s), 20000);
    QVERIFY(!WaitForDialog(*form));
}

// This computer's client is offered in the search window; searching it adds the computer,
// named after it, and reads it at once.
void TestBoinc::searchWindowAddsEachBusySlot()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), 3);
    QVERIFY(client.Start());
    MainFormFixture fx;
    const MainFormServices mainServices =
        WithBoinc(fx.Services(), std::make_shared<BoincComputers>());
    TMainForm form(mainServices);
    form.Timer1->stop();
    form.Timer2->stop();
    QTRY_COMPARE_WITH_TIMEOUT(
        mainServices.Boinc->ReadFile(client.Slot(0) + QLatin1String(TaskStateFileName)).status,
        FileReadResult::Ok, 20000);

    SearchServices services = SearchServices::Real();
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [] { return QStringList(); };
    services.Network = nullptr;
    services.Environment = {[] { return false; }, [] { return QStringList(); }};
    services.Boinc = mainServices.Boinc;
    services.BoincPort = client.Port();
    SearchForm = new TSearchForm(&form, services);
    QString branch;
    fx.execDialog = [&](QDialog*) -> int {
        SearchForm->show();
        QTreeWidgetItem* computer = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                computer =
                    SearchForm->BoincBranch() ? SearchForm->BoincBranch()->child(0) : nullptr;
                return computer != nullptr;
            },
            10000);
        if (!computer)
            return int(QDialog::Rejected);
        branch = SearchForm->BoincBranch()->text(0) + u" > "_s + computer->text(0) + u' ' +
                 LocationOf(computer);
        SearchForm->BoxClick(SearchForm->BoincBranch());
        SearchForm->FindButtonClick();
        QDeadlineTimer deadline(30000);
        while (SearchForm->Scheduler && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return int(QDialog::Accepted);
    };
    form.ClientSearhButtonClick();
    QCOMPARE(branch, u"BOINC clients > seti-box boinc://localhost:%1/"_s.arg(client.Port()));
    QCOMPARE(form.Clients.Cell(ClientTable::NameColumn, 1), u"seti-box"_s);
    QCOMPARE(form.Clients.Cell(ClientTable::LocationColumn, 1),
             u"boinc://localhost:%1/"_s.arg(client.Port()));
    QTRY_COMPARE_WITH_TIMEOUT(int(form.Clients.Sample(1)->SampleState), 2, 15000);
    QCOMPARE(form.Clients.ClientCount(), 4); // the computer and its three tasks
    delete SearchForm;
    SearchForm = nullptr;
}

namespace {
// Answers every password question the window asks with answer, as it stands then.
std::unique_ptr<QTimer> AnswerLogins(TMainForm& form, const QString& answer)
{
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, &form, [&form, &answer] {
        for (TLoginDlg* dialog : form.findChildren<TLoginDlg*>())
            if (dialog->isVisible()) {
                dialog->PasswordEdit->setText(answer);
                dialog->findChild<QPushButton*>(u"OKBtn"_s)->click();
            }
    });
    timer->start(50);
    return timer;
}
} // namespace

// A volunteer's three computers on one address, each typed into "Add Client" as it comes to
// mind; what is not a BOINC client, or will not let us in, is refused in a sentence.
void TestBoinc::addingComputersByTypingTheirAddress()
{
    if (!BoincClient::Available() || BoincClient::RemoteAddress().isEmpty())
        QSKIP("the BOINC client is not installed, or this computer has no address but loopback");
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::vector<std::unique_ptr<BoincClient>> clients;
    for (int i = 0; i < 3; ++i) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        clients.push_back(std::make_unique<BoincClient>(dirs.back()->path(),
                                                        QStringLiteral(VANTOREL_TEST_TASK), 0));
        QVERIFY(clients.back()->Start(i == 0)); // the first lets other computers in
    }
    // Something that answers, but not as a BOINC client does.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    connect(&other, &QTcpServer::newConnection, &other, [&] {
        while (QTcpSocket* peer = other.nextPendingConnection())
            peer->write("220 ready\r\n");
    });
    const quint16 nothing = BoincClient::FreePort();
    MainFormFixture fx;
    auto computers = std::make_shared<BoincComputers>();
    MainFormServices services = WithBoinc(fx.Services(), computers);
    services.CheckComputer = [computers](const QString& location,
                                         const std::function<bool()>& cancelled) {
        return computers->Check(location, cancelled);
    };
    TMainForm form(services);
    form.Timer1->stop();
    form.Timer2->stop();
    form.show();
    const auto add = [&](const QString& typed) {
        fx.messages.clear();
        fx.typedLocation = typed;
        form.ClientBrowseButtonClick(&form);
        return fx.messages;
    };
    const QString remote =
        BoincClient::RemoteAddress() + u':' + QString::number(clients[0]->Port());
    const QStringList refused[][2] = {
        {{u"127.0.0.1:%1"_s.arg(other.serverPort())},
         {u"Something answers at 127.0.0.1:%1, but it is not a BOINC client."_s.arg(
             other.serverPort())}},
        {{u"127.0.0.1:%1"_s.arg(nothing)},
         {u"Nothing answers at 127.0.0.1:%1: no BOINC client listens there, or the way to it "
          u"is closed."_s.arg(nothing)}},
        {{u"boinc://"_s}, {u"\"boinc://\" names no BOINC computer: give boinc://HOST:PORT/."_s}},
        // Asked for its password, which nobody gives.
        {{remote}, {u"The BOINC client at %1 needs its password."_s.arg(remote)}},
    };
    for (const auto& [typed, said] : refused) {
        QTimer cancel; // closes the password question if one comes
        connect(&cancel, &QTimer::timeout, &form, [&] {
            for (TLoginDlg* dialog : form.findChildren<TLoginDlg*>())
                if (dialog->isVisible())
                    dialog->reject();
        });
        cancel.start(50);
        QCOMPARE(add(typed[0]), said);
    }
    QCOMPARE(form.Clients.ListedCount(), 0);

    // A wrong password is said; OK again asks again, and the right one lets it in.
    QString answer = u"typo"_s;
    const std::unique_ptr<QTimer> login = AnswerLogins(form, answer);
    QCOMPARE(add(remote), QStringList{u"Wrong password for the BOINC client at %1."_s.arg(remote)});
    answer = QString::fromLatin1(BoincClient::Password);
    QCOMPARE(add(remote), QStringList());
    login->stop();

    // The same computer on loopback is another client to the program; the others come as
    // HOST:PORT, as boinc://HOST:PORT and as a slot's location of an earlier version.
    const QString typed[] = {
        u"127.0.0.1:%1"_s.arg(clients[0]->Port()),
        u"boinc://127.0.0.1:%1"_s.arg(clients[1]->Port()),
        u" boinc://127.0.0.1:%1/slot/0/ "_s.arg(clients[2]->Port()),
    };
    for (const QString& location : typed)
        QCOMPARE(add(location), QStringList());
    QCOMPARE(add(u"127.0.0.1:%1"_s.arg(clients[1]->Port())),
             QStringList{u"Seti client already listed - not added."_s});
    QCOMPARE(form.Clients.ListedCount(), 4);

    // Named after the computer's own name, told apart by port; the Computer column shows the
    // names, one computer each.
    const QString host = QSysInfo::machineHostName();
    QStringList names, locations, shown;
    for (int row = 1; row <= form.Clients.ClientCount(); ++row) {
        if (form.Clients.Sample(row)->Kind != ClientKind::BoincComputer)
            continue;
        names << form.Clients.Cell(ClientTable::NameColumn, row);
        locations << form.Clients.Cell(ClientTable::LocationColumn, row);
        shown << form.TabSetiClients->Model->Computer(row);
    }
    QCOMPARE(names, (QStringList{host, host + u':' + QString::number(clients[0]->Port()),
                                 host + u':' + QString::number(clients[1]->Port()),
                                 host + u':' + QString::number(clients[2]->Port())}));
    QCOMPARE(locations[0], u"boinc://%1/"_s.arg(remote));
    QCOMPARE(locations[3], u"boinc://127.0.0.1:%1/"_s.arg(clients[2]->Port()));
    QCOMPARE(shown, names);
    // Without a name, a computer is known by its address and, off BOINC's port, its port.
    MountTable none;
    QCOMPARE(ComputerOfLocation(locations[3], none), u"127.0.0.1:%1"_s.arg(clients[2]->Port()));
    QCOMPARE(ComputerOfLocation(u"boinc://cruncher/"_s, none), u"cruncher"_s);
}

// Servers named with BOINC's ports show as BOINC clients, not as share servers that fail; a
// search that meets a client asking for its password goes on with the answer, and a wrong one
// is said where the user looks.
void TestBoinc::searchFindsNamedPortsAndWaitsForTheLogin()
{
    if (!BoincClient::Available() || BoincClient::RemoteAddress().isEmpty())
        QSKIP("the BOINC client is not installed, or this computer has no address but loopback");
    QTemporaryDir local;
    QTemporaryDir far;
    QTemporaryDir farther;
    BoincClient near(local.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    BoincClient remote(far.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    BoincClient second(farther.path(), QStringLiteral(VANTOREL_TEST_TASK), 0);
    QVERIFY(near.Start());
    QVERIFY(remote.Start(true));
    QVERIFY(second.Start(true));
    const QString nearName = u"127.0.0.1:%1"_s.arg(near.Port());
    const QString farName = BoincClient::RemoteAddress() + u':' + QString::number(remote.Port());
    const QString secondName = BoincClient::RemoteAddress() + u':' + QString::number(second.Port());
    MainFormFixture fx;
    TMainForm form(WithBoinc(fx.Services(), std::make_shared<BoincComputers>()));
    form.Timer1->stop();
    form.Timer2->stop();
    form.show();
    SettingsStore::SaveSearchServers({nearName, farName, secondName});
    SearchServices services = SearchServices::Real();
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [] { return QStringList(); };
    services.Environment = {[] { return true; }, [] { return QStringList(); }};
    services.Boinc = form.Services.Boinc;
    services.BoincPort = BoincClient::FreePort(); // this computer runs no client of its own
    QStringList messages;
    services.ShowMessage = [&](QWidget*, const QString& text) { messages << text; };
    TSearchForm search(&form, services);
    search.OptionsDlg = new TSearchOptionsDlg(&search);
    search.show();
    const auto node = [&](const QString& caption) -> QTreeWidgetItem* {
        for (QTreeWidgetItemIterator it(search.TreeView1); *it; ++it)
            if ((*it)->text(0) == caption)
                return *it;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(node(nearName) && node(farName) && node(secondName), 10000);
    QCOMPARE(node(nearName)->parent(), search.BoincBranch());
    QCOMPARE(LocationOf(node(farName)), u"boinc://%1/"_s.arg(farName));
    // The share listings of those ports fail, as they must; nothing is said of them, and no
    // share server is left in their place.
    QTRY_VERIFY_WITH_TIMEOUT(!search.NetworkListing(), 60000);
    QTRY_VERIFY(!node(u"smb://"_s + nearName) && !node(u"smb://"_s + farName));
    QCOMPARE(messages, QStringList());

    // A wrong password: said in the status bar and the computer's hint; "Log In…" is at hand.
    QString answer = u"typo"_s;
    const std::unique_ptr<QTimer> login = AnswerLogins(form, answer);
    const QString wrong = u"Wrong password for the BOINC client at %1."_s.arg(farName);
    search.BoxClick(node(farName));
    search.FindButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(!search.Scheduler, 30000);
    QCOMPARE(search.StatusPanel0->text(),
             u"Seti(s) Found: 0 - Not searched to the end: %1 (%2)"_s.arg(farName, wrong));
    QCOMPARE(node(farName)->toolTip(0), farName + u": "_s + wrong);
    search.TreeView1->setCurrentItem(node(farName));
    QVERIFY(search.LoginButton->isEnabled());
    // Log In… asks at once; the run after it finds the client, and the one it meets asking for
    // its password on the way goes on with the answer: one press finds both.
    answer = QString::fromLatin1(BoincClient::Password);
    search.LoginButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(search.NetworkStatus->text(),
                              u"Logged in to the BOINC client %1."_s.arg(farName), 20000);
    search.BoxClick(node(secondName));
    search.FindButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(!search.Scheduler, 30000);
    QCOMPARE(search.StatusPanel0->text(), u"Seti(s) Found: 2"_s);
    login->stop();
}

namespace {
// The task ends the history holds, as "name outcome exit status".
QStringList EndsInHistory(const QString& path)
{
    QString failure;
    QStringList ends;
    if (const std::unique_ptr<HistoryStore> store = HistoryStore::OpenToRead(path, &failure))
        for (const FinishedWorkUnit& end : store->TaskEnds(0, std::numeric_limits<qint64>::max()))
            ends << u"%1 %2 %3"_s.arg(end.task, HistoryStore::OutcomeWord(end.outcome))
                        .arg(end.exitStatus);
    ends.sort();
    return ends;
}
} // namespace

// A computer with tasks that finish, fail, crash, are suspended, wait and run late, watched
// across a restart of its client and one of the program: every task shows in its state, each
// end is counted and told once, as the client's own log and boinccmd have it.
void TestBoinc::everyTaskInItsStateAndEachEndCountedOnce()
{
    if (!BoincClient::Available())
        QSKIP("the BOINC client is not installed");
    QTemporaryDir dir;
    // The client runs the earliest deadlines first: the short tasks, with the late one.
    const std::vector<BoincClient::Task> tasks = {
        {"--sleep --seconds 3", 300},
        {"--sleep --seconds 4 --fail-at 0.5 --exit 42", 300},
        {"--sleep --seconds 4 --fail-at 0.3 --crash", 300},
        {"--sleep --seconds 600"},
        {"--sleep --seconds 600"},
        {"--sleep --seconds 600", 120}, // due in two minutes: it cannot be done in time
        {"--sleep --seconds 600"},
        {"--sleep --seconds 600"},
        {"--sleep --seconds 3 --output", 300, true}, // done, its file waiting to go up
    };
    BoincClient client(dir.path(), QStringLiteral(VANTOREL_TEST_TASK), tasks, 4);
    QVERIFY(client.Start());
    MainFormFixture fx;
    const QString history = fx.settings->Path() + u"/history.sqlite"_s;
    QStringList notices;
    const auto makeForm = [&] {
        MainFormServices services = WithBoinc(fx.Services(), std::make_shared<BoincComputers>());
        services.HistoryPath = history;
        services.Notify = [&](const AlertNotice& notice) {
            notices << notice.summary + u'\n' + notice.body;
        };
        auto form = std::make_unique<TMainForm>(services);
        form->Timer1->stop();
        form->Timer2->stop();
        form->TabOptions->SetNotifyEvents(DefaultAlertKinds |
                                          AlertBit(AlertKind::WorkUnitFinished));
        return form;
    };
    // The window's clock is the real one here: tasks' deadlines are real times.
    const auto pass = [&](TMainForm& form) {
        fx.shared->now = FromUnixSeconds(QDateTime::currentSecsSinceEpoch());
        form.Timer1Timer(&form);
        (void)QTest::qWaitFor([&] { return form.SamplerCount == 0; }, 15000);
        QTest::qWait(200);
        fx.shared->now = FromUnixSeconds(QDateTime::currentSecsSinceEpoch() + 5);
        form.WatchClients();
        form.TellDueAlerts();
        return true;
    };
    const auto row = [](TMainForm& form, const QString& name) -> const ClientSample* {
        for (int r = 2; r <= form.Clients.ClientCount(); ++r)
            if (form.Clients.Cell(ClientTable::NameColumn, r) == name)
                return form.Clients.Sample(r).get();
        return nullptr;
    };
    const auto words = [&](TMainForm& form, const QString& name) {
        const ClientSample* task = row(form, name);
        return task ? task->TaskView.stateWords : QString();
    };
    const QStringList ended{u"task1 finished 0"_s, u"task2 error 42"_s, u"task3 error 193"_s,
                            u"task9 finished 0"_s};
    {
        auto form = makeForm();
        form->SaveCheckBox->setChecked(true);
        form->Clients.AddClientRow(u"Box"_s, client.Computer());
        QTRY_COMPARE_WITH_TIMEOUT((pass(*form), EndsInHistory(history)), ended, 40000);
        const ClientSample& computer = *form->Clients.Sample(1);
        QCOMPARE(computer.WorkUnitsSeen, 2);
        QCOMPARE(computer.Standing.failedTasks, 2);
        QCOMPARE(form->Clients.ClientCount(), 1 + int(tasks.size())); // every task, in a row
        QCOMPARE(words(*form, u"task1"_s), u"Ready to report"_s);
        QCOMPARE(words(*form, u"task2"_s), u"Error: exit status 42"_s);
        QCOMPARE(words(*form, u"task3"_s), u"Error: exit status 193"_s);
        QCOMPARE(words(*form, u"task9"_s), u"Uploading"_s);
        QVERIFY(row(*form, u"task6"_s)->TaskView.deadlineAtRisk);
        // The client's own log and boinccmd tell the same ends.
        QStringList logged = client.EndedInLog();
        logged.sort();
        QCOMPARE(logged, (QStringList{u"task1"_s, u"task2"_s, u"task3"_s, u"task9"_s}));
        const auto byCommand = client.TasksByCommand();
        QCOMPARE(byCommand.value(u"task1"_s), std::pair(u"uploaded"_s, 0));
        QCOMPARE(byCommand.value(u"task2"_s), std::pair(u"compute error"_s, 42));
        QCOMPARE(byCommand.value(u"task3"_s), std::pair(u"compute error"_s, 193));
        QCOMPARE(byCommand.value(u"task9"_s), std::pair(u"uploading"_s, 0));
        QCOMPARE(byCommand.size(), qsizetype(tasks.size()));
        // Four run at once: one of the long ones waits for its turn.
        QTRY_VERIFY_WITH_TIMEOUT(
            pass(*form) &&
                [&] {
                    for (int task = 4; task <= 8; ++task) {
                        const QString state = words(*form, u"task%1"_s.arg(task));
                        if (state == u"Ready to start"_s || state == u"Waiting to run"_s)
                            return true;
                    }
                    return false;
                }(),
            20000);

        client.TaskCommand(u"task4"_s, u"suspend"_s);
        QTRY_VERIFY_WITH_TIMEOUT(pass(*form) && words(*form, u"task4"_s) == u"Suspended by user"_s,
                                 20000);
        const int task4 = form->Clients.RowOfSample(row(*form, u"task4"_s));
        QCOMPARE(form->TabSetiClients->IconDelegate->StateText(task4), u"Suspended"_s);
        const QString told = notices.join(u'\n');
        QVERIFY2(told.contains(u"Box finished task task1 (Vantorel test)"_s), qPrintable(told));
        QVERIFY2(told.contains(u"task task2 (Vantorel test) ended in error: exit status 42"_s),
                 qPrintable(told));
        QVERIFY2(told.contains(u"exit status 193"_s), qPrintable(told));
        QVERIFY2(told.contains(u"task6 may miss its deadline"_s), qPrintable(told));
        QVERIFY2(!told.contains(u"cannot be read"_s) && !told.contains(u"not answering"_s) &&
                     !told.contains(u"stalled"_s) && !told.contains(u"task2 finished"_s),
                 qPrintable(told));

        // The client dies and comes back: its tasks go on from their checkpoints, the same tasks.
        client.Kill();
        client.KillTasks();
        QVERIFY(client.Start());
        QTRY_VERIFY_WITH_TIMEOUT(pass(*form) && form->Clients.Sample(1)->SampleState == 2 &&
                                     form->Clients.Sample(1)->Standing.running > 0,
                                 40000);
        pass(*form);
        QCOMPARE(EndsInHistory(history), ended);
        QCOMPARE(form->Clients.Sample(1)->WorkUnitsSeen, 2);
        form->close();
    }
    // The program restarts: nothing is counted or told again.
    notices.clear();
    auto form = makeForm();
    QCOMPARE(form->Clients.ClientCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(pass(*form) && form->Clients.ClientCount() == 1 + int(tasks.size()),
                             20000);
    pass(*form);
    QCOMPARE(EndsInHistory(history), ended);
    QCOMPARE(form->Clients.Sample(1)->WorkUnitsSeen, 2);
    QCOMPARE(form->Clients.Sample(1)->Standing.failedTasks, 2);
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u'\n')));
}

QTEST_MAIN(TestBoinc)
#include "tst_boinc.moc"
