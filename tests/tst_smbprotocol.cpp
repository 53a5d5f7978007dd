// What the program and its SMB workers say to each other: frames, and which server a URL names
// (the server a login may be sent to).
#include "SmbWorkerProtocol.h"

#include <QTest>

using namespace SmbWorkerProtocol;

// The slots work on plain strings and start neither a server nor a worker. A login goes to the
// host and port that ServerOfUrl reports, so its rows mix in parts of a URL that could be mistaken
// for them.
class TestSmbProtocol : public QObject
{
    Q_OBJECT
private slots:
    void serverOfUrl_data();
    void serverOfUrl();
    void framesRoundTripAndCutOnesFail();
};

void TestSmbProtocol::serverOfUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // A URL without a port gives 0, and the host comes back in small letters.
    QTest::newRow("no port") << "smb://Server/share/" << true << "server" << 0;
    QTest::newRow("port") << "smb://127.0.0.1:4450/farm/x/" << true << "127.0.0.1" << 4450;
    QTest::newRow("scheme in capitals") << "SMB://HOST:1" << true << "host" << 1;
    QTest::newRow("user information") << "smb://dom;ann:pw@files:445/s/" << true << "files" << 445;
    // An @ after the first slash belongs to the path, so what stands before it is not a user.
    QTest::newRow("@ in the path") << "smb://files/s/a@b/" << true << "files" << 0;
    // %6C is the letter l, so the host is "files".
    QTest::newRow("escaped host") << "smb://fi%6Ces/s" << true << "files" << 0;
    QTest::newRow("options") << "smb://files:139/s?mb=.any" << true << "files" << 139;
    QTest::newRow("colon in options only") << "smb://files/s?a=b:c" << true << "files" << 0;
    QTest::newRow("port not a number") << "smb://files:x/s" << false << "" << 0;
    // A port has 16 bits, so 65535 is the largest.
    QTest::newRow("port too large") << "smb://files:70000/s" << false << "" << 0;
    QTest::newRow("empty port") << "smb://files:/s" << false << "" << 0;
    QTest::newRow("not smb") << "/home/ann/seti/" << false << "" << 0;
}

void TestSmbProtocol::serverOfUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    ServerAddress server;
    QCOMPARE(ServerOfUrl(url.toStdString(), &server), valid);
    if (!valid)
        return;
    QTEST(QString::fromStdString(server.host), "host");
    QTEST(int(server.port), "port");
}

void TestSmbProtocol::framesRoundTripAndCutOnesFail()
{
    // The length is given because the constructor would otherwise stop at the zero byte.
    const std::string name("100%25\0x", 8); // any bytes, a zero among them
    const std::string frame = FrameWriter(Command::List, 7)
                                  .U32(0xfffffff3u)
                                  .U64(0x0102030405060708ull)
                                  .Bytes(name)
                                  .U16(445)
                                  .Finish();
    // The reader is given the frame without its first four bytes.
    FrameReader reader(std::string_view(frame).substr(4));
    std::int32_t error = 0;
    std::uint64_t inode = 0;
    std::string read;
    std::uint16_t port = 0;
    QCOMPARE(reader.command(), Command::List);
    QCOMPARE(reader.id(), 7u);
    QVERIFY(reader.I32(&error) && reader.U64(&inode) && reader.Bytes(&read) && reader.U16(&port));
    // 0xfffffff3 is 2^32 - 13, which read as a signed number is -13.
    QCOMPARE(error, -13);
    QCOMPARE(inode, 0x0102030405060708ull);
    QVERIFY(read == name);
    QCOMPARE(port, 445);
    // Nothing is left to read, so U8 fails before it would write to the null pointer.
    QVERIFY(!reader.U8(nullptr) && !reader.ok());

    // A byte string longer than what is left fails, and so does everything after it.
    FrameReader cut(std::string_view(frame).substr(4, frame.size() - 8));
    // Four bytes are also missing at the end: the two of the port and the last two of the name,
    // which leaves six of its eight.
    QVERIFY(cut.I32(&error) && cut.U64(&inode));
    QVERIFY(!cut.Bytes(&read));
    QVERIFY(!cut.U16(&port));
}

QTEST_APPLESS_MAIN(TestSmbProtocol)
#include "tst_smbprotocol.moc"
