#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <vector>

// A real BOINC client on the loopback interface, on a port of its own, with a data directory
// the test writes: a project that needs no server, whose tasks run the test task program one
// after another (each about six seconds of CPU work), and a GUI RPC password of its own.
class BoincClient
{
public:
    static constexpr const char* Password = "test-password-4711";

    static bool Available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("boinc")).isEmpty();
    }

    // An address of this computer that its BOINC client takes for another computer's (it
    // trusts the loopback interface); empty when there is none.
    static QString RemoteAddress()
    {
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        return QString();
    }

    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // A task of the test project: the test task's command line (see vantorel-test-task.cpp)
    // and when its report is due, in seconds from now.
    struct Task
    {
        QByteArray commandLine;
        qint64 deadlineIn = 1000000;
        // It leaves a file to upload once done (the test task's --output): with the network
        // off, as the client runs here, the task stays uploading.
        bool uploads = false;
    };

    // A data directory holding tasks of the test project (none: a client with nothing to do),
    // run one at a time; or, with idleSeconds, that many at once, each sleeping that long.
    BoincClient(const QString& dir, const QString& taskProgram, int tasks, int idleSeconds = 0)
        : BoincClient(
              dir, taskProgram,
              std::vector<Task>(
                  size_t(tasks),
                  {idleSeconds > 0 ? "--idle " + QByteArray::number(idleSeconds) : QByteArray()}),
              idleSeconds > 0 ? tasks : 1)
    {
    }

    // The tasks named task1, task2, ..., run at most cpus at once.
    BoincClient(const QString& dir, const QString& taskProgram, const std::vector<Task>& tasks,
                int cpus)
        : m_dir(dir), m_port(FreePort())
    {
        const QString project = m_dir + QStringLiteral("/projects/127.0.0.1_9_fake");
        QDir().mkpath(project);
        QFile::copy(taskProgram, project + QStringLiteral("/vantorel-test-task"));
        QFile::setPermissions(project + QStringLiteral("/vantorel-test-task"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        QByteArray state = "<client_state>\n"
                           "<project><master_url>http://127.0.0.1:9/fake/</master_url>"
                           "<project_name>Vantorel test</project_name></project>\n"
                           "<app><name>vtest</name><user_friendly_name>Vantorel test "
                           "app</user_friendly_name></app>\n"
                           "<file_info><name>vantorel-test-task</name><status>1</status>"
                           "<executable/></file_info>\n"
                           "<app_version><app_name>vtest</app_name><version_num>100</version_num>"
                           "<platform>x86_64-pc-linux-gnu</platform><avg_ncpus>1</avg_ncpus>"
                           "<flops>1e9</flops><file_ref><file_name>vantorel-test-task</file_name>"
                           "<main_program/></file_ref></app_version>\n";
        for (size_t n = 1; n <= tasks.size(); ++n) {
            const QByteArray number = QByteArray::number(qulonglong(n));
            const Task& task = tasks[n - 1];
            const QByteArray deadline =
                QByteArray::number(QDateTime::currentSecsSinceEpoch() + task.deadlineIn);
            // The client takes a URL for an upload's by the name of the handler in it.
            const QByteArray output = "task" + number + "_out";
            if (task.uploads)
                state += "<file_info><name>" + output +
                         "</name><generated_locally/><upload_when_present/>"
                         "<max_nbytes>100000</max_nbytes>"
                         "<url>http://127.0.0.1:9/fake_cgi/file_upload_handler</url>"
                         "</file_info>\n";
            state += "<workunit><name>wu" + number +
                     "</name><app_name>vtest</app_name><version_num>100</version_num>" +
                     (task.commandLine.isEmpty()
                          ? QByteArray()
                          : "<command_line>" + task.commandLine + "</command_line>") +
                     "<rsc_fpops_est>1e9</rsc_fpops_est><rsc_fpops_bound>1e15</rsc_fpops_bound>"
                     "<rsc_memory_bound>1e9</rsc_memory_bound><rsc_disk_bound>1e9</rsc_disk_bound>"
                     "</workunit>\n<result><name>task" +
                     number + "</name><wu_name>wu" + number + "</wu_name><report_deadline>" +
                     deadline +
                     "</report_deadline><platform>x86_64-pc-linux-gnu</platform>"
                     "<version_num>100</version_num><state>2</state>" +
                     (task.uploads ? "<file_ref><file_name>" + output +
                                         "</file_name><open_name>out</open_name></file_ref>"
                                   : QByteArray()) +
                     "</result>\n";
        }
        state += "<user_run_request>1</user_run_request>\n"
                 "<user_network_request>3</user_network_request>\n</client_state>\n";
        Write(QStringLiteral("client_state.xml"), state);
        Write(QStringLiteral("account_127.0.0.1_9_fake.xml"),
              "<account><master_url>http://127.0.0.1:9/fake/</master_url><authenticator>x"
              "</authenticator><project_name>Vantorel test</project_name></account>\n");
        Write(QStringLiteral("cc_config.xml"), "<cc_config><options><ncpus>" +
                                                   QByteArray::number(cpus) +
                                                   "</ncpus></options></cc_config>\n");
        Write(QStringLiteral("global_prefs_override.xml"),
              "<global_preferences><run_if_user_active>1</run_if_user_active>"
              "<suspend_cpu_usage>0</suspend_cpu_usage><max_ncpus_pct>100</max_ncpus_pct>"
              "<cpu_usage_limit>100</cpu_usage_limit><disk_interval>2</disk_interval>"
              "</global_preferences>\n");
        Write(QStringLiteral("gui_rpc_auth.cfg"), QByteArray(Password) + '\n');
    }

    ~BoincClient()
    {
        Kill();
        KillTasks();
    }

    // Ends the tasks the client left running when it was killed: they would go on until they
    // miss its heartbeat, and a sleeping one for much longer.
    void KillTasks() const
    {
        const QString slotsDir = QDir(m_dir).canonicalPath() + QStringLiteral("/slots/");
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
            if (pid.toInt() > 0 && cwd.startsWith(slotsDir))
                ::kill(pid.toInt(), SIGKILL);
        }
    }

    quint16 Port() const { return m_port; }
    QString Dir() const { return m_dir; }
    // The computer as the program watches it.
    QString Computer() const { return QStringLiteral("boinc://127.0.0.1:%1/").arg(m_port); }

    // Runs boinccmd against the client; its output.
    QByteArray Command(const QStringList& arguments) const
    {
        QProcess command;
        command.start(QStringLiteral("boinccmd"),
                      QStringList{QStringLiteral("--host"),
                                  QStringLiteral("127.0.0.1:%1").arg(m_port),
                                  QStringLiteral("--passwd"), QString::fromLatin1(Password)} +
                          arguments);
        command.waitForFinished(20000);
        return command.readAllStandardOutput();
    }
    // Suspends or resumes a task of the test project.
    void TaskCommand(const QString& task, const QString& operation) const
    {
        Command({QStringLiteral("--task"), QStringLiteral("http://127.0.0.1:9/fake/"), task,
                 operation});
    }
    // The tasks whose computation the client's log tells as finished, well or not.
    QStringList EndedInLog() const
    {
        QFile log(m_dir + QStringLiteral("/stdoutdae.txt"));
        QStringList ended;
        if (!log.open(QIODevice::ReadOnly))
            return ended;
        const QByteArray marker = "Computation for task ";
        for (const QByteArray& line : log.readAll().split('\n')) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0 && line.endsWith(" finished"))
                ended << QString::fromUtf8(line.mid(at + marker.size()).chopped(9));
        }
        return ended;
    }
    // Each task's state and exit status as boinccmd --get_tasks tells them, by name.
    QHash<QString, std::pair<QString, int>> TasksByCommand() const
    {
        QHash<QString, std::pair<QString, int>> tasks;
        QString name;
        for (const QByteArray& raw : Command({QStringLiteral("--get_tasks")}).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QStringLiteral("name: ")))
                name = line.mid(6);
            else if (line.startsWith(QStringLiteral("state: ")))
                tasks[name].first = line.mid(7);
            else if (line.startsWith(QStringLiteral("exit_status: ")))
                tasks[name].second = line.mid(13).toInt();
        }
        return tasks;
    }
    QString Slot(int slot) const
    {
        return QStringLiteral("boinc://127.0.0.1:%1/slot/%2/").arg(m_port).arg(slot);
    }
    // The slot as another computer reaches it: it must give the password. Start() must be
    // told to let other computers in.
    QString RemoteSlot(int slot) const
    {
        return QStringLiteral("boinc://%1:%2/slot/%3/").arg(RemoteAddress()).arg(m_port).arg(slot);
    }

    // Starts the client and waits until its port takes connections.
    bool Start(bool otherComputersToo = false)
    {
        m_process.setWorkingDirectory(m_dir);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(m_dir + QStringLiteral("/client.out"));
        QStringList arguments{QStringLiteral("--dir"),
                              m_dir,
                              QStringLiteral("--gui_rpc_port"),
                              QString::number(m_port),
                              QStringLiteral("--no_info_fetch"),
                              QStringLiteral("--skip_cpu_benchmarks"),
                              QStringLiteral("--no_gpus"),
                              QStringLiteral("--redirectio"),
                              QStringLiteral("--unsigned_apps_ok")};
        if (otherComputersToo)
            arguments << QStringLiteral("--allow_remote_gui_rpc");
        m_process.start(QStringLiteral("boinc"), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        // The port refuses connections for a moment after the start.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(500))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Ends the client at once, as a crash or a power cut would.
    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    void Write(const QString& name, const QByteArray& text)
    {
        QFile file(m_dir + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    QString m_dir;
    quint16 m_port;
    QProcess m_process;
};
