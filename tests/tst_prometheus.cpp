// The figures served by the window and by the program without one, read by a real Prometheus.
#include "MainFormFixture.h"
#include "TMetricsDlg.h"
#include "TOptionsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// A port nobody listens on now.
quint16 FreePort()
{
    // Port 0 lets the system pick a free port. The probe stops listening when it goes out of
    // scope, so the number is only a likely free one: bind it soon after.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString Loopback(quint16 port)
{
    return u"127.0.0.1:"_s + QString::number(port);
}

// Returns the raw response, status line and headers included, so callers search it with
// contains(). An empty result means no connection or no answer, which the tests read as nothing
// being served there. The waits block without running this thread's event loop.
QByteArray Get(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        all += socket.readAll();
    // The peer may close along with its last bytes, which ends the loop with data still buffered;
    // the final readAll fetches it.
    return all + socket.readAll();
}

// A Prometheus server of its own, on loopback, scraping one target every second.
class Prometheus
{
public:
    // True means only that the process runs. Its web server may not answer yet, so callers poll
    // Value() until a result comes.
    bool Start(quint16 target)
    {
        const QString binary = QStandardPaths::findExecutable(u"prometheus"_s);
        if (binary.isEmpty())
            return false;
        m_port = FreePort();
        QFile config(m_dir.filePath(u"prometheus.yml"_s));
        config.open(QIODevice::WriteOnly);
        // Prometheus rejects a scrape timeout longer than the interval, and its default timeout is
        // longer than one second, so both are set.
        config.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                     "scrape_configs:\n  - job_name: vantorel\n    static_configs:\n"
                     "      - targets: ['" +
                     Loopback(target).toUtf8() + "']\n");
        // Closing flushes the buffered text to disk before the new process reads it.
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary,
                        {u"--config.file="_s + config.fileName(),
                         u"--storage.tsdb.path="_s + m_dir.filePath(u"data"_s),
                         u"--web.listen-address="_s + Loopback(m_port), u"--log.level=warn"_s});
        return m_process.waitForStarted(10000);
    }
    // Asks for an orderly end first and kills only after ten seconds. With no process running,
    // these calls have no effect.
    ~Prometheus()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    // The value of the one series the query gives; empty while there is none.
    QString Value(const QString& query)
    {
        // Queries hold braces, quotes and backslashes, so they are percent-encoded, and
        // fromEncoded takes the result as it stands instead of encoding it again.
        const QUrl url = QUrl::fromEncoded("http://" + Loopback(m_port).toUtf8() +
                                           "/api/v1/query?query=" + QUrl::toPercentEncoding(query));
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        // The request is asynchronous; this nested loop turns it into a blocking call while events
        // of the window in the same thread go on being handled.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Deletion waits for an event loop to run, so the reply can still be read in the next
        // statement.
        reply->deleteLater();
        // A refused connection or a body that is not JSON falls through these lookups as an empty
        // array, and so as an empty value.
        const QJsonArray result = QJsonDocument::fromJson(reply->readAll())
                                      .object()
                                      .value(u"data"_s)
                                      .toObject()
                                      .value(u"result"_s)
                                      .toArray();
        if (result.size() != 1)
            return {};
        // An instant query gives a pair of time and value, with the value as a string; that is why
        // the tests compare with text such as "0.2".
        return result.at(0).toObject().value(u"value"_s).toArray().at(1).toString();
    }
    QByteArray Said() { return m_process.readAll(); }

private:
    // Declared before m_process so that it is destroyed after it: the folder is removed only once
    // the process writing into it has ended.
    QTemporaryDir m_dir;
    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
};

} // namespace

class TestPrometheus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void prometheusSeesEveryClientsProgress();
    void optionsChooseWhereToServe();
    void aClientNotReadYetHasNoProgress();
    void withoutAWindow_data();
    void withoutAWindow();

private:
    std::unique_ptr<MainFormFixture> fx;
};

// Runs before each test function and each data row. The new fixture is built before the assignment
// destroys the previous one.
void TestPrometheus::init()
{
    fx = std::make_unique<MainFormFixture>();
}

// A real Prometheus scrapes the window; the progress it stores for a client with quotes and a
// backslash in its name follows the client's file from pass to pass.
void TestPrometheus::prometheusSeesEveryClientsProgress()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.10);
    const QString b = fx->MakeClient(u"b"_s, 100, 0.20);
    auto form = fx->MakeForm();
    const QString odd = u"Lab \"B\" \\ 2"_s;
    form->Clients.AddClientRows({{u"Alpha"_s, a, std::nullopt}, {odd, b, std::nullopt}});
    fx->Pass(*form);
    const quint16 port = FreePort();
    // An empty string from ServeMetrics means success; otherwise the comparison prints the text it
    // returned.
    QCOMPARE(form->ServeMetrics(Loopback(port)), QString());
    QCOMPARE(form->MetricsPort(), port);

    Prometheus prometheus;
    if (!prometheus.Start(port))
        QSKIP("prometheus (Debian package prometheus) is not installed");
    const QString query = u"vantorel_client_progress_ratio{name=\"Lab \\\"B\\\" \\\\ 2\"}"_s;
    // The long limit covers Prometheus starting up as well as its first scrape.
    QTRY_COMPARE_WITH_TIMEOUT(prometheus.Value(query), u"0.2"_s, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(prometheus.Value(u"vantorel_clients"_s), u"2"_s, 10000);

    MainFormFixture::WriteState(b, 160, 0.35);
    fx->Pass(*form);
    // Until the next scrape Prometheus still answers 0.2, so the new value is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(prometheus.Value(query), u"0.35"_s, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(prometheus.Value(u"vantorel_client_stalled{name=\"Alpha\"}"_s),
                              u"0"_s, 10000);
    QVERIFY(!prometheus.Value(u"vantorel_sampling_pass_duration_seconds"_s).isEmpty());
}

// Right after a start, and for a client that could never be read, no progress is served: a 0
// would draw each one's chart down to nothing.
void TestPrometheus::aClientNotReadYetHasNoProgress()
{
    const QString a = fx->MakeClient(u"a"_s, 100, 0.10);
    const QString b = fx->clients.path() + u"/b/"_s;
    QVERIFY(QDir().mkpath(b)); // no state file: never read whole
    auto form = fx->MakeForm();
    form->Clients.AddClientRows({{u"Read"_s, a, std::nullopt}, {u"Unread"_s, b, std::nullopt}});
    const quint16 port = FreePort();
    QCOMPARE(form->ServeMetrics(Loopback(port)), QString());
    fx->Pass(*form);
    // Waiting for the client that was read shows that the pass has reached the page; only then
    // does the other client's missing progress mean anything.
    QTRY_VERIFY(Get(port, "/metrics").contains("vantorel_client_progress_ratio{name=\"Read\""));
    const QByteArray page = Get(port, "/metrics");
    QVERIFY(!page.contains("vantorel_client_progress_ratio{name=\"Unread\""));
    QVERIFY(!page.contains("vantorel_client_work_unit_cpu_seconds{name=\"Unread\""));
    // The unread client is still listed, as failing; only its figures are left out.
    QVERIFY(page.contains("vantorel_client_failing{name=\"Unread\""));
}

// The Options page's dialog: a warning for an address others can reach, no OK for one that
// cannot be bound, serving and stopping, and the choice kept with the options.
void TestPrometheus::optionsChooseWhereToServe()
{
    auto form = fx->MakeForm();
    const quint16 port = FreePort();
    // Results are noted here and checked after the click, since QVERIFY returns without a value
    // and so cannot stand in a lambda that returns int.
    bool warned = false;
    bool refused = false;
    fx->execDialog = [&](QDialog* dialog) {
        auto* metrics = qobject_cast<TMetricsDlg*>(dialog);
        if (!metrics)
            return int(QDialog::Rejected);
        metrics->MetricsCheckBox->setChecked(true);
        metrics->MetricsAddressEdit->setText(u"0.0.0.0:9737"_s);
        warned = !metrics->MetricsWarningLabel->isHidden();
        metrics->MetricsAddressEdit->setText(u"nonsense"_s);
        refused = !metrics->OKBtn->isEnabled() && !metrics->MetricsErrorLabel->isHidden();
        metrics->MetricsAddressEdit->setText(Loopback(port));
        // The warning must vanish again for a loopback address. If it stays, the dialog is
        // rejected and the port check below fails.
        return metrics->MetricsWarningLabel->isHidden() ? int(QDialog::Accepted)
                                                        : int(QDialog::Rejected);
    };
    form->MetricsButton->click();
    QVERIFY(warned);
    QVERIFY(refused);
    QCOMPARE(form->MetricsPort(), port);
    QVERIFY(Get(port, "/metrics").contains("vantorel_clients 0"));

    form->SaveCheckBox->setChecked(true);
    QVERIFY(form->close());
    form.reset();
    QCOMPARE(Get(port, "/metrics"), QByteArray()); // closed with the window
    // No dialog is opened this time: the address can only come from the saved options.
    form = fx->MakeForm();
    QCOMPARE(form->MetricsPort(), port);
    QVERIFY(fx->messages.isEmpty());

    fx->execDialog = [](QDialog* dialog) {
        qobject_cast<TMetricsDlg*>(dialog)->MetricsCheckBox->setChecked(false);
        return int(QDialog::Accepted);
    };
    form->MetricsButton->click();
    QCOMPARE(form->MetricsPort(), quint16(0));
    QCOMPARE(Get(port, "/metrics"), QByteArray());
}

void TestPrometheus::withoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: serves until ended
    QTest::addColumn<QString>("said");
    QTest::newRow("no address") << QStringList{u"--no-window"_s} << 1
                                << u"--no-window needs --metrics"_s;
    QTest::newRow("bad address") << QStringList{u"--no-window"_s, u"--metrics"_s, u"x:1"_s} << 1
                                 << u"Not an address and port: \"x:1\""_s;
    // TAKEN and FREE are placeholders that the test replaces with real ports. The expected text
    // stops before the port because that differs from run to run.
    QTest::newRow("port taken") << QStringList{u"--no-window"_s, u"--metrics"_s, u"TAKEN"_s} << 1
                                << u"The figures cannot be served at 127.0.0.1:"_s;
    QTest::newRow("serves") << QStringList{u"--no-window"_s, u"--metrics"_s, u"FREE"_s} << -1
                            << QString();
}

// The program as shipped, without a display: it refuses what it cannot do, and otherwise serves
// until a termination signal ends it.
void TestPrometheus::withoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // Keeps its port bound until the test returns, so the program cannot get it.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 free = FreePort();
    arguments.replaceInStrings(u"TAKEN"_s, Loopback(taken.serverPort()));
    arguments.replaceInStrings(u"FREE"_s, Loopback(free));

    QTemporaryDir config;
    // The program inherits the test's environment, but with its own configuration and data
    // folders, and without display or platform settings that would hide a need for a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    environment.insert(u"XDG_DATA_HOME"_s, config.path() + u"/data"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, config.path()); // private to this user
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    // Declared after config, so a check that fails early ends the process before its folder is
    // removed.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VANTOREL_BINARY), arguments);
    QVERIFY(program.waitForStarted());
    if (exitCode >= 0) {
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), exitCode);
        const QString stderrText = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(stderrText.contains(said), qPrintable(stderrText));
        return;
    }
    // A started process may not be listening yet, so the page is polled. The fresh configuration
    // holds no clients, hence the 0.
    QTRY_VERIFY_WITH_TIMEOUT(Get(free, "/metrics").contains("vantorel_clients 0"), 20000);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(20000));
    // A process killed by an unhandled SIGTERM would be reported as CrashExit; NormalExit shows
    // that the program caught the signal and left by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
