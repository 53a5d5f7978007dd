/*
 * Runs smbd as a child process whose configuration, databases, logs and share folders all sit in
 * one temporary folder. The constructor makes the folders and picks the port, so paths and URLs
 * can be used before Start(). Start() writes the configuration, adds the user, launches smbd and
 * polls the port until it opens. Signal() and Stop() find the server through the pid files that
 * the configuration places in the same folder.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

// A real smbd on the loopback interface, with a private configuration in a temporary folder.
// Shares: "pub" for guests, "locked" for root with Password() only, a hidden "hidden$", and a
// printer; the test fills their folders. Started and stopped by the test.
class SmbServer
{
public:
    SmbServer()
    {
        for (const char* dir :
             {"private", "lock", "state", "cache", "pid", "pub", "locked", "hidden", "spool"})
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(dir)));
        // A temporary folder is open to its owner only; guests are served as "nobody", who must be
        // able to pass through it to the shares.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther);
        m_port = FreePort();
    }
    ~SmbServer() { Stop(); }

    static bool Available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("smbd")).isEmpty();
    }

    // Takes the folder's name, which is not always the share's: the share "hidden$" lies in
    // "hidden", and "printer" in "spool". ShareUrl() takes the share's name.
    QString SharePath(const QString& share = QStringLiteral("pub")) const
    {
        return m_dir.filePath(share);
    }
    // smb://127.0.0.1:PORT/pub/
    QString ShareUrl(const QString& share = QStringLiteral("pub")) const
    {
        return QStringLiteral("smb://127.0.0.1:%1/%2/").arg(m_port).arg(share);
    }
    QString ServerUrl() const { return QStringLiteral("smb://127.0.0.1:%1").arg(m_port); }
    static QString User() { return QStringLiteral("root"); }
    static QString Password() { return QStringLiteral("Quill-7-marsh"); }
    int Port() const { return m_port; }

    // False can also mean that smbd runs but its port did not open in time; Stop(), which the
    // destructor calls too, ends it then.
    bool Start()
    {
        QFile conf(m_dir.filePath(QStringLiteral("smb.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        const QString d = m_dir.path();
        // QString::arg fills only numbered places, so the %m in the log file's name reaches smbd,
        // which puts the client's name there. "Bad User" makes a guest of an unknown user name,
        // while a known user with a wrong password is refused.
        conf.write(QStringLiteral("[global]\ninterfaces = lo\nbind interfaces only = yes\n"
                                  "disable netbios = yes\nsmb ports = %1\n"
                                  "private dir = %2/private\nlock directory = %2/lock\n"
                                  "state directory = %2/state\ncache directory = %2/cache\n"
                                  "pid directory = %2/pid\nncalrpc dir = %2/state/ncalrpc\n"
                                  "log file = %2/log.%m\nmap to guest = Bad User\n"
                                  "guest account = nobody\nserver role = standalone server\n"
                                  "passdb backend = tdbsam\nload printers = no\n"
                                  "printing = bsd\nprintcap name = /dev/null\n"
                                  "[pub]\npath = %2/pub\nguest ok = yes\nread only = yes\n"
                                  "[locked]\npath = %2/locked\nguest ok = no\nread only = yes\n"
                                  "valid users = root\n"
                                  "[hidden$]\npath = %2/hidden\nguest ok = yes\n"
                                  "[printer]\npath = %2/spool\nprintable = yes\nguest ok = yes\n")
                       .arg(m_port)
                       .arg(d)
                       .toUtf8());
        conf.close();
        // Needs the closed file: pdbedit reads from it where the password database lies.
        if (!AddUser(conf.fileName()))
            return false;
        // Never --no-process-group: smbd then stays in the test's process group and ends the
        // whole group when it stops. Without it, smbd makes a session of its own.
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("smbd")));
        // -F keeps smbd in the foreground, so that m_process stays the server itself and can wait
        // for it or end it.
        m_process.setArguments({QStringLiteral("-F"), QStringLiteral("-s"), conf.fileName()});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("smbd.out")));
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 600; ++i) { // up to 30 s for the port to open, on a busy machine
            if (PortOpen())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The password share's user, in the server's own password database.
    bool AddUser(const QString& conf)
    {
        // -a adds an account that the system must already know, as it does root; -t takes the
        // password from standard input, where it is written twice, as new and as repeated.
        QProcess pdbedit;
        pdbedit.start(QStandardPaths::findExecutable(QStringLiteral("pdbedit")),
                      {QStringLiteral("-s"), conf, QStringLiteral("-a"), QStringLiteral("-t"),
                       QStringLiteral("-u"), User()});
        pdbedit.write((Password() + u'\n' + Password() + u'\n').toUtf8());
        pdbedit.closeWriteChannel();
        return pdbedit.waitForFinished(10000) && pdbedit.exitCode() == 0;
    }

    // Sends a signal to smbd and every process of its session (the children that serve the
    // connections): SIGSTOP freezes the server mid-answer, SIGKILL drops it dead.
    void Signal(int signal)
    {
        QFile pid(m_dir.filePath(QStringLiteral("pid/smbd.pid")));
        if (!pid.open(QIODevice::ReadOnly))
            return;
        const int number = pid.readAll().trimmed().toInt();
        // A missing number reads as 0, and kill() with 0 would hit the test's own process group; 1
        // would become -1, which means every process it may signal. A negative number such as
        // -4321 means the group that process 4321 leads.
        if (number > 1)
            ::kill(-number, signal);
    }

    void Stop()
    {
        for (const char* name : {"samba-dcerpcd.pid", "smbd.pid"}) {
            QFile pid(m_dir.filePath(QStringLiteral("pid/") + QString::fromLatin1(name)));
            if (pid.open(QIODevice::ReadOnly)) {
                const int number = pid.readAll().trimmed().toInt();
                if (number > 1)
                    ::kill(number, SIGTERM);
            }
            // A killed smbd leaves its pid file behind; removing it keeps a later Stop() or
            // Signal() from hitting a process that has since been given that number.
            pid.remove();
        }
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
        // Waits up to 5 s (100 times 50 ms) for the port to close, since a later Start() uses the
        // same one and would take an old listener for the new server.
        for (int i = 0; i < 100 && PortOpen(); ++i)
            QTest::qWait(50);
    }

    // True once the kernel accepts the connection, which it can do for a frozen smbd too: it shows
    // that something listens, not that it answers.
    bool PortOpen() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return open;
    }

    // Binding to port 0 lets the kernel choose a free port, which getsockname() then reads back.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    // Declared before m_process, so it is destroyed after it and the folder outlives the server.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
