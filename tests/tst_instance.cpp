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
    void init();
    void secondStartShowsTheFirstAndEnds();
    void oneCopyPerSettingsFolder();

private:
    std::unique_ptr<QProcess> Start(const QString& settings = QString()) const;
    // What the running copies keep in the runtime folder.
    QStringList Kept() const
    {
        return QDir(runtime.path()).entryList({u"Vantorel-*"_s}, QDir::System | QDir::Files);
    }

    QTemporaryDir config;
    QTemporaryDir runtime;
};

void TestInstance::init()
{
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::unique_ptr<QProcess> TestInstance::Start(const QString& settings) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, settings.isEmpty() ? config.path() : settings);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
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
    const auto listening = [&] { return Kept().filter(u".socket"_s).size() == 1; };
    QTRY_VERIFY_WITH_TIMEOUT(listening(), 20000);
    // Nothing of it lies in the settings folder, which may be on a network home.
    QCOMPARE(QDir(config.path() + u"/Quillmarsh"_s)
                 .entryList({u"Vantorel.lock"_s, u"Vantorel.socket"_s}, QDir::System | QDir::Files),
             QStringList());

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
    // Ended, it takes its socket away with it.
    QCOMPARE(Kept().filter(u".socket"_s), QStringList());
}

// Two settings folders, two copies: each runs, and a later start of either goes to its own.
void TestInstance::oneCopyPerSettingsFolder()
{
    QTemporaryDir other;
    auto first = Start();
    auto second = Start(other.path());
    QVERIFY(first->waitForStarted() && second->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Kept().filter(u".socket"_s).size() == 2, 20000);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(second->state(), QProcess::Running);
    auto again = Start(other.path());
    QVERIFY(again->waitForFinished(20000));
    QCOMPARE(again->exitCode(), 0);
    for (QProcess* copy : {first.get(), second.get()}) {
        copy->terminate();
        QVERIFY(copy->waitForFinished(20000));
    }
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
