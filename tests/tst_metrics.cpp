// The figures served to Prometheus: the page's text, and the server facing hostile peers.
#include "MetricsAddress.h"
#include "MetricsExposition.h"
#include "MetricsServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

MetricsSnapshot HostileSnapshot()
{
    MetricsSnapshot snapshot;
    ClientMetrics quoted;
    quoted.name = u"say \"hi\"\\ C:\\seti\nnext line \u00e9\u6f22"_s;
    quoted.computer = u"lab-1"_s;
    quoted.location = MetricsExposition::PublicLocation(u"smb://ann:s3cret@lab-1/seti"_s);
    quoted.progress = 0.25;
    quoted.cpuSeconds = 3600.5;
    quoted.workUnitsFinished = 3;
    quoted.secondsPerWorkUnit = 14402;
    quoted.stalled = true;
    quoted.lastGoodReadingAge = 12;
    ClientMetrics fresh; // never read whole: no rate, no age
    fresh.name = u"fresh"_s;
    fresh.computer = u"here"_s;
    fresh.location = u"/home/a/seti"_s;
    fresh.notAnswering = true;
    snapshot.clients = {quoted, fresh};
    const QString box = u"boinc://box:31416/"_s;
    snapshot.boincComputers = {{box, true, {{u"error"_s, 1}, {u"running"_s, 2}}}};
    snapshot.boincProjects = {{box, u"Vantorel \"test\""_s, 4, 1}};
    snapshot.boincTasks = {{box, u"Vantorel \"test\""_s, 3, 0.5}};
    snapshot.workUnitsPerSecond = 1.0 / 14402;
    snapshot.samplesTaken = 7;
    snapshot.passSeconds = 0.125;
    return snapshot;
}

// An answer read whole from the server: status line, headers and body.
struct Reply
{
    QByteArray status;
    QByteArray headers;
    QByteArray body;
    bool closed = false;
};

Reply Exchange(quint16 port, const QByteArray& request, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(1000);
    QByteArray all;
    QDeadlineTimer deadline(waitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        all += socket.readAll();
    }
    all += socket.readAll();
    Reply reply;
    reply.closed = socket.state() != QAbstractSocket::ConnectedState;
    const qsizetype headEnd = all.indexOf("\r\n\r\n");
    const QByteArray head = headEnd < 0 ? all : all.left(headEnd);
    reply.status = head.left(head.indexOf("\r\n"));
    reply.headers = head;
    if (headEnd >= 0)
        reply.body = all.mid(headEnd + 4);
    return reply;
}

// Whether count peers asking at once all have their answer.
bool AllAnswered(quint16 port, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(3000))
            return false;
        socket->write("HEAD /metrics HTTP/1.1\r\n\r\n");
        peers.push_back(std::move(socket));
    }
    for (const auto& socket : peers) {
        while (socket->bytesAvailable() < 15 && socket->waitForReadyRead(3000)) {
        }
        if (!socket->readAll().startsWith("HTTP/1.1 200 OK"))
            return false;
    }
    return true;
}

} // namespace

class TestMetrics : public QObject
{
    Q_OBJECT
private slots:
    void labelValuesAreEscaped_data();
    void labelValuesAreEscaped();
    void pageCarriesEveryFigure();
    void promtoolFindsThePageClean();
    void publicLocationLeavesLoginsOut_data();
    void publicLocationLeavesLoginsOut();
    void addressesAreParsedAsWritten_data();
    void addressesAreParsedAsWritten();

    void requestsAreAnsweredOrRefused_data();
    void requestsAreAnsweredOrRefused();
    void slowSendersAndSilentReadersAreCutOff();
    void manyConnectionsDoNoHarm();
    void aScrapeIsAnsweredWhateverIdlePeersDo_data();
    void aScrapeIsAnsweredWhateverIdlePeersDo();
    void aTakenPortIsTold();

    void dashboardAsksOnlyForServedFigures();

private:
    std::unique_ptr<MetricsServer> Serve(QByteArray page = "vantorel_clients 0\n");
};

void TestMetrics::labelValuesAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << u"Lab 1"_s << QByteArray("Lab 1");
    QTest::newRow("quotes") << u"say \"hi\""_s << QByteArray("say \\\"hi\\\"");
    QTest::newRow("backslashes") << u"C:\\seti\\"_s << QByteArray("C:\\\\seti\\\\");
    QTest::newRow("newline") << u"a\nb"_s << QByteArray("a\\nb");
    QTest::newRow("non-ASCII") << u"\u00e9t\u00e9 \u6f22"_s << u"\u00e9t\u00e9 \u6f22"_s.toUtf8();
    QTest::newRow("percent and braces") << u"100% {x}"_s << QByteArray("100% {x}");
}

void TestMetrics::labelValuesAreEscaped()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QCOMPARE(MetricsExposition::EscapeLabelValue(value), written);
}

void TestMetrics::pageCarriesEveryFigure()
{
    const QByteArray text = MetricsExposition::Text(HostileSnapshot());
    const QByteArray labels = "{name=\"say \\\"hi\\\"\\\\ C:\\\\seti\\nnext line " +
                              u"\u00e9\u6f22"_s.toUtf8() +
                              "\",computer=\"lab-1\",location=\"smb://lab-1/seti\"}";
    for (const QByteArray& line :
         {"vantorel_client_progress_ratio" + labels + " 0.25",
          "vantorel_client_work_unit_cpu_seconds" + labels + " 3600.5",
          "vantorel_client_work_units_finished_total" + labels + " 3",
          "vantorel_client_seconds_per_work_unit" + labels + " 14402",
          "vantorel_client_stalled" + labels + " 1", "vantorel_client_failing" + labels + " 0",
          "vantorel_client_last_good_reading_age_seconds" + labels + " 12",
          QByteArray("vantorel_clients 2"), QByteArray("vantorel_samples_taken_total 7"),
          QByteArray("vantorel_sampling_pass_duration_seconds 0.125"),
          QByteArray("# TYPE vantorel_client_work_units_finished_total counter"),
          // A BOINC computer's view: by computer, state, project and slot, never by task name.
          QByteArray("vantorel_boinc_computer_up{computer=\"boinc://box:31416/\"} 1"),
          QByteArray("vantorel_boinc_tasks{computer=\"boinc://box:31416/\",state=\"running\"} 2"),
          QByteArray("vantorel_boinc_tasks_finished_total{computer=\"boinc://box:31416/\","
                     "project=\"Vantorel \\\"test\\\"\"} 4"),
          QByteArray("vantorel_boinc_tasks_failed_total{computer=\"boinc://box:31416/\","
                     "project=\"Vantorel \\\"test\\\"\"} 1"),
          QByteArray("vantorel_boinc_task_progress_ratio{computer=\"boinc://box:31416/\","
                     "project=\"Vantorel \\\"test\\\"\",slot=\"3\"} 0.5"),
          QByteArray("# TYPE vantorel_boinc_tasks_failed_total counter")})
        QVERIFY2(text.contains(line + '\n'), line.constData());
    // What a client does not have is left out, not given as 0.
    QVERIFY(text.contains("vantorel_client_not_answering{name=\"fresh\""));
    QVERIFY(!text.contains("vantorel_client_seconds_per_work_unit{name=\"fresh\""));
    QVERIFY(!text.contains("vantorel_client_last_good_reading_age_seconds{name=\"fresh\""));
    QVERIFY(!text.contains("s3cret"));
    QVERIFY(!text.contains("ann"));
    // Before a pass has ended there is no duration to give.
    QVERIFY(!MetricsExposition::Text({}).contains("vantorel_sampling_pass_duration_seconds "));
}

void TestMetrics::promtoolFindsThePageClean()
{
    const QString promtool = QStandardPaths::findExecutable(u"promtool"_s);
    if (promtool.isEmpty())
        QSKIP("promtool (Debian package prometheus) is not installed");
    QProcess check;
    check.start(promtool, {u"check"_s, u"metrics"_s});
    QVERIFY(check.waitForStarted());
    check.write(MetricsExposition::Text(HostileSnapshot()));
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(20000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    QVERIFY2(check.exitCode() == 0, said.constData());
    QVERIFY2(said.trimmed().isEmpty(), said.constData()); // no lint remarks either
}

void TestMetrics::publicLocationLeavesLoginsOut_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");
    QTest::newRow("local") << u"/home/ann/seti/"_s << u"/home/ann/seti/"_s;
    QTest::newRow("share") << u"smb://lab/seti/"_s << u"smb://lab/seti/"_s;
    QTest::newRow("user and password") << u"smb://ann:s3cret@lab/seti/"_s << u"smb://lab/seti/"_s;
    QTest::newRow("user alone") << u"smb://ann@lab/seti/"_s << u"smb://lab/seti/"_s;
    QTest::newRow("@ in the password")
        << u"boinc://x:p@ss@host:31416/1"_s << u"boinc://host:31416/1"_s;
    QTest::newRow("@ in the path") << u"smb://lab/a@b/"_s << u"smb://lab/a@b/"_s;
    QTest::newRow("@ in a local path") << u"/home/a@b/seti"_s << u"/home/a@b/seti"_s;
}

void TestMetrics::publicLocationLeavesLoginsOut()
{
    QFETCH(QString, location);
    QFETCH(QString, shown);
    QCOMPARE(MetricsExposition::PublicLocation(location), shown);
}

void TestMetrics::addressesAreParsedAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // empty: refused
    QTest::addColumn<bool>("loopback");
    QTest::newRow("default") << u"127.0.0.1:9737"_s << u"127.0.0.1:9737"_s << true;
    QTest::newRow("all interfaces") << u" 0.0.0.0:9100 "_s << u"0.0.0.0:9100"_s << false;
    QTest::newRow("IPv6 loopback") << u"[::1]:9737"_s << u"[::1]:9737"_s << true;
    QTest::newRow("LAN") << u"192.168.1.5:80"_s << u"192.168.1.5:80"_s << false;
    QTest::newRow("IPv6 without brackets") << u"::1:9737"_s << QString() << false;
    QTest::newRow("no port") << u"127.0.0.1"_s << QString() << false;
    QTest::newRow("port 0") << u"127.0.0.1:0"_s << QString() << false;
    QTest::newRow("port too big") << u"127.0.0.1:65536"_s << QString() << false;
    QTest::newRow("signed port") << u"127.0.0.1:+80"_s << QString() << false;
    QTest::newRow("a name") << u"localhost:9737"_s << QString() << false;
    QTest::newRow("empty") << QString() << QString() << false;
}

void TestMetrics::addressesAreParsedAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QFETCH(bool, loopback);
    const std::optional<MetricsAddress> address = MetricsAddress::Parse(text);
    QCOMPARE(address ? address->ToString() : QString(), parsed);
    if (address)
        QCOMPARE(address->IsLoopback(), loopback);
}

std::unique_ptr<MetricsServer> TestMetrics::Serve(QByteArray page)
{
    auto server = std::make_unique<MetricsServer>([page] { return page; });
    const QString failure = server->Listen(QHostAddress::LocalHost, 0);
    if (!failure.isEmpty())
        qWarning("%s", qPrintable(failure));
    return server;
}

void TestMetrics::requestsAreAnsweredOrRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body"); // checked when not empty
    const QByteArray end = "\r\n\r\n";
    QTest::newRow("GET") << "GET /metrics HTTP/1.1\r\nHost: x" + end << QByteArray("200 OK")
                         << QByteArray("vantorel_clients 0\n");
    QTest::newRow("GET with a query") << "GET /metrics?x=1 HTTP/1.0" + end << QByteArray("200 OK")
                                      << QByteArray("vantorel_clients");
    QTest::newRow("bare line feeds") << QByteArray("GET /metrics HTTP/1.1\nHost: x\n\n")
                                     << QByteArray("200 OK") << QByteArray("vantorel_clients");
    QTest::newRow("HEAD") << "HEAD /metrics HTTP/1.1" + end << QByteArray("200 OK") << QByteArray();
    QTest::newRow("other path") << "GET / HTTP/1.1" + end << QByteArray("404 Not Found")
                                << QByteArray();
    QTest::newRow("traversal") << "GET /../../etc/passwd HTTP/1.1" + end
                               << QByteArray("404 Not Found") << QByteArray();
    QTest::newRow("prefix of the path")
        << "GET /metricsx HTTP/1.1" + end << QByteArray("404 Not Found") << QByteArray();
    QTest::newRow("POST") << "POST /metrics HTTP/1.1\r\nContent-Length: 3" + end + "abc"
                          << QByteArray("405 Method Not Allowed") << QByteArray();
    QTest::newRow("DELETE") << "DELETE /metrics HTTP/1.1" + end
                            << QByteArray("405 Method Not Allowed") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe garbage\r\n\r\n", 16)
                             << QByteArray("400 Bad Request") << QByteArray();
    QTest::newRow("not HTTP") << "GET /metrics SMB/2" + end << QByteArray("400 Bad Request")
                              << QByteArray();
    QTest::newRow("long line") << "GET /" + QByteArray(20000, 'a') + " HTTP/1.1" + end
                               << QByteArray("431 Request Header Fields Too Large") << QByteArray();
    QByteArray endless = "GET /metrics HTTP/1.1\r\n";
    for (int i = 0; i < 2000; ++i)
        endless += "X-Header-" + QByteArray::number(i) + ": value\r\n";
    QTest::newRow("no end of headers")
        << endless << QByteArray("431 Request Header Fields Too Large") << QByteArray();
}

void TestMetrics::requestsAreAnsweredOrRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    const auto server = Serve();
    QVERIFY(server->IsListening());
    const Reply reply = Exchange(server->Port(), request);
    QCOMPARE(reply.status, "HTTP/1.1 " + status);
    QVERIFY(reply.closed);
    if (!body.isEmpty())
        QVERIFY2(reply.body.startsWith(body), reply.body.constData());
    if (status.startsWith("405"))
        QVERIFY(reply.headers.contains("\r\nAllow: GET, HEAD"));
    if (request.startsWith("HEAD")) {
        QVERIFY(reply.body.isEmpty());
        QVERIFY(reply.headers.contains("\r\nContent-Length: 19"));
        QVERIFY(reply.headers.contains("text/plain; version=0.0.4"));
    }
}

// A peer that sends its request too slowly, or never takes its answer, loses its connection at
// its deadline; the server answers others meanwhile and afterwards.
void TestMetrics::slowSendersAndSilentReadersAreCutOff()
{
    // Far more than the socket buffers hold: the answer cannot be written out unread.
    const auto server = Serve(QByteArray(32 * 1024 * 1024, '#'));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server->Port());
    QVERIFY(slow.waitForConnected(3000));
    slow.write("GET /met");
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < MetricsServer::MaxConnections - 2; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(1);
        socket->connectToHost(QHostAddress::LocalHost, server->Port());
        QVERIFY(socket->waitForConnected(3000));
        socket->write("GET /metrics HTTP/1.1\r\n\r\n");
        silent.push_back(std::move(socket));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server->Answered(), MetricsServer::MaxConnections - 2, 5000);
    // A place is left: a good request is answered while the others hang.
    const Reply meanwhile = Exchange(server->Port(), "HEAD /metrics HTTP/1.1\r\n\r\n");
    QCOMPARE(meanwhile.status, QByteArray("HTTP/1.1 200 OK"));

    const int timeout = std::max(MetricsServer::RequestTimeoutMs, MetricsServer::AnswerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, timeout + 3000);
    // The silent readers' places are given back: as many peers as the server holds at once are
    // all answered. (The readers themselves, reading nothing, cannot see that they were cut off.)
    // Tried until it holds once, not with QTRY: that asks once more straight after, while the
    // server may not have seen the last try's peers go.
    const QDeadlineTimer deadline(timeout + 3000);
    bool allAnswered = false;
    while (!(allAnswered = AllAnswered(server->Port(), MetricsServer::MaxConnections)) &&
           !deadline.hasExpired())
        QTest::qWait(50);
    QVERIFY(allAnswered);
}

// Fifty idle connections: those past the cap are dropped at once, the rest at their deadline,
// and the server then answers as before.
void TestMetrics::manyConnectionsDoNoHarm()
{
    const auto server = Serve();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 50; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->Port());
        idle.push_back(std::move(socket));
    }
    const auto closed = [&] {
        int count = 0;
        for (const auto& socket : idle)
            count += socket->state() == QAbstractSocket::UnconnectedState;
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closed() >= 50 - MetricsServer::MaxConnections, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(closed(), 50, MetricsServer::RequestTimeoutMs + 3000);
    QCOMPARE(Exchange(server->Port(), "GET /metrics HTTP/1.1\r\n\r\n").status,
             QByteArray("HTTP/1.1 200 OK"));
}

void TestMetrics::aScrapeIsAnsweredWhateverIdlePeersDo_data()
{
    QTest::addColumn<int>("peers");
    QTest::addColumn<QByteArray>("sent"); // what each peer sends of a request, and no more
    QTest::newRow("8 idle") << 8 << QByteArray();
    QTest::newRow("8 slow") << 8 << QByteArray("GET /met");
    QTest::newRow("1000 idle") << 1000 << QByteArray();
    QTest::newRow("1000 slow") << 1000 << QByteArray("G");
}

// Peers that hold a place without a whole request, renewed as soon as they are dropped, never
// keep a scrape from its answer.
void TestMetrics::aScrapeIsAnsweredWhateverIdlePeersDo()
{
    QFETCH(int, peers);
    QFETCH(QByteArray, sent);
    const auto server = Serve();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    idle.resize(static_cast<size_t>(peers));
    const auto renew = [&] {
        for (std::unique_ptr<QTcpSocket>& socket : idle) {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                continue;
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server->Port());
            if (socket->waitForConnected(3000) && !sent.isEmpty())
                socket->write(sent);
        }
    };
    for (int scrape = 0; scrape < 5; ++scrape) {
        renew();
        QTest::qWait(20); // the server takes them in first
        QCOMPARE(Exchange(server->Port(), "GET /metrics HTTP/1.1\r\n\r\n").status,
                 QByteArray("HTTP/1.1 200 OK"));
    }
}

void TestMetrics::aTakenPortIsTold()
{
    const auto first = Serve();
    MetricsServer second([] { return QByteArray(); });
    const QString failure = second.Listen(QHostAddress::LocalHost, first->Port());
    QVERIFY(!failure.isEmpty());
    QVERIFY(!second.IsListening());
    // The first goes on serving.
    QCOMPARE(Exchange(first->Port(), "GET /metrics HTTP/1.1\r\n\r\n").status,
             QByteArray("HTTP/1.1 200 OK"));
}

// The shipped dashboard is a Grafana dashboard whose every query names only served figures: a
// misspelt metric would show an empty panel.
void TestMetrics::dashboardAsksOnlyForServedFigures()
{
    QFile file(QStringLiteral(VANTOREL_DASHBOARD));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject dashboard = QJsonDocument::fromJson(file.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!dashboard.value(u"title"_s).toString().isEmpty());
    QVERIFY(dashboard.value(u"schemaVersion"_s).toInt() > 0);
    QSet<QString> served;
    static const QRegularExpression family(u"^# TYPE (\\S+) (gauge|counter)$"_s,
                                           QRegularExpression::MultilineOption);
    for (auto match =
             family.globalMatch(QString::fromUtf8(MetricsExposition::Text(HostileSnapshot())));
         match.hasNext();)
        served.insert(match.next().captured(1));
    QVERIFY(served.size() >= 12);
    static const QRegularExpression used(u"\\bvantorel_[a-z_]+"_s);
    QSet<QString> asked;
    QSet<int> ids;
    const QJsonArray panels = dashboard.value(u"panels"_s).toArray();
    QVERIFY(!panels.isEmpty());
    for (const QJsonValue& value : panels) {
        const QJsonObject panel = value.toObject();
        QVERIFY(!panel.value(u"type"_s).toString().isEmpty());
        QVERIFY(panel.value(u"gridPos"_s).toObject().contains(u"w"_s));
        ids.insert(panel.value(u"id"_s).toInt());
        for (const QJsonValue& target : panel.value(u"targets"_s).toArray()) {
            const QString expr = target.toObject().value(u"expr"_s).toString();
            QVERIFY2(!expr.isEmpty(), qPrintable(panel.value(u"title"_s).toString()));
            for (auto match = used.globalMatch(expr); match.hasNext();) {
                const QString name = match.next().captured();
                asked.insert(name);
                QVERIFY2(served.contains(name), qPrintable(name));
            }
        }
    }
    QCOMPARE(ids.size(), panels.size()); // panel ids are unique
    for (const char* needed :
         {"vantorel_client_progress_ratio", "vantorel_client_stalled",
          "vantorel_client_seconds_per_work_unit", "vantorel_work_units_per_second"})
        QVERIFY2(asked.contains(QString::fromLatin1(needed)), needed);
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
