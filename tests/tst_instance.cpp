// One running copy per user: real processes of the program on one settings folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondStartShowsTheFirstAndEnds();

private:
    std::unique_ptr<QProcess> Start() const;
    QString Socket() const { return config.path() + u"/Quillmarsh/Vantorel.socket"_s; }

    QTemporaryDir config;
};

std::unique_ptr<QProcess> TestInstance::Start() const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    environment.insert(u"XDG_DATA_HOME"_s, config.path() + u"/data"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(VANTOREL_BINARY), {});
    return process;
}

void TestInstance::secondStartShowsTheFirstAndEnds()
{
    auto first = Start();
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Socket()), 20000);

    // A second start hands over to the first and ends at once, without a window of its own.
    auto second = Start();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);

    // Killed, the first leaves its lock behind: it does not keep the next start from running.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    auto third = Start();
    QVERIFY(third->waitForStarted());
    QVERIFY(!third->waitForFinished(3000));
    // ...and it is the one a further start now hands over to.
    auto fourth = Start();
    QVERIFY(fourth->waitForFinished(20000));
    QCOMPARE(fourth->exitCode(), 0);
    QCOMPARE(third->state(), QProcess::Running);
    third->terminate();
    QVERIFY(third->waitForFinished(20000));
    QCOMPARE(third->exitCode(), 0);
    // Ended, it takes its lock away with it.
    QVERIFY(!QFile::exists(config.path() + u"/Quillmarsh/Vantorel.lock"_s));
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
