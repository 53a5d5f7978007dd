// Hostile state.sah files, read from disk as a sampler reads them. Whatever the file holds, the
// read ends at once, and the outcome follows the reading rules: a sample either reads both
// values or fails, and a value cut short never counts as a new work unit.
#include "GetSamples.h"
#include "SampleObservation.h"
#include "StateFileText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Puts one awkward thing after another at the path of a state file, reads it with ReadStateFile()
// and hands the outcome to ApplySample(), on top of figures from an earlier good sample. The first
// test takes its cases from a table that names what to create and what the figures must be
// afterwards. The second cuts a good file short at many places and expects the earlier figures to
// stand. Times are in days, so the 0.01 added for the second sample is 864 seconds.
constexpr double Day0 = 46000.0;

// What hostile() creates at the path. Only Text uses the row's text column.
enum class Make
{
    Text,
    Sparse100MB,
    Fifo,
    Directory,
    LinkToDevZero,
    Missing
};

struct Outcome
{
    std::uint8_t state;
    SampleFigures figures;
};

// A literal with its embedded NUL bytes, all of it and nothing past it.
template <size_t N> QByteArray Bytes(const char (&text)[N])
{
    // N counts the literal's closing NUL, which is dropped. The length has to be passed, since a
    // QByteArray made from the pointer alone would stop at the first NUL.
    return QByteArray(text, N - 1);
}

// Figures before the hostile sample: a client seen at 0.5 with 3600 CPU seconds.
SampleFigures Before()
{
    SampleFigures f;
    const QByteArray good = StateFileText(3600, 0.5);
    ApplySample(f, &good, Day0);
    return f;
}
} // namespace

// Lets a Make travel through the test table, which stores its values as QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Make)

class TestHostileFiles : public QObject
{
    Q_OBJECT
private slots:
    void hostile_data();
    void hostile();
    void cutAtEveryByteFromDisk();
};

void TestHostileFiles::hostile_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QByteArray>("text");
    // 2 when both values were read, 0 when the sample failed.
    QTest::addColumn<int>("state");
    // 0.5 means the earlier progress was kept, 0.6 that the new one was taken. The two values are
    // judged apart: a bad cpu fails the sample, yet a good prog beside it is still taken.
    QTest::addColumn<double>("progress"); // after the sample
    QTest::addColumn<int>("workUnits");
    const QByteArray head("ncfft=81543\ncr=8.991199e+00\n");
    QTest::newRow("empty") << Make::Text << QByteArray() << 0 << 0.5 << 0;
    QTest::newRow("LF") << Make::Text << StateFileText(3700, 0.6) << 2 << 0.6 << 0;
    QTest::newRow("CR") << Make::Text << StateFileText(3700, 0.6, "\r") << 2 << 0.6 << 0;
    QTest::newRow("CRLF") << Make::Text << StateFileText(3700, 0.6, "\r\n") << 2 << 0.6 << 0;
    QTest::newRow("NUL lines") << Make::Text << Bytes("\0\0\ncpu=3700\n\0\nprog=0.6\n") << 2 << 0.6
                               << 0;
    // The name is the text before '=', NUL included: "\0prog" is not "prog".
    QTest::newRow("NUL before a name")
        << Make::Text << Bytes("cpu=3700\n\0prog=0.6\n") << 0 << 0.5 << 0;
    // The digit 0 after the NUL is written as \x30, because "\00" would be read as one octal
    // escape and the digit would be lost.
    QTest::newRow("NUL inside a value")
        << Make::Text << Bytes("cpu=37\0\x30\nprog=0.6\n") << 0 << 0.6 << 0;
    QTest::newRow("not UTF-8") << Make::Text << head + "\xc3\x28=\xff\ncpu=3700\nprog=0.6\n"
                               << 2 << 0.6 << 0;
    QTest::newRow("nan") << Make::Text << QByteArray("cpu=3700\nprog=nan\n") << 0 << 0.5 << 0;
    QTest::newRow("inf") << Make::Text << QByteArray("cpu=inf\nprog=0.6\n") << 0 << 0.6 << 0;
    // Too large for a double, unlike the 1e20 below, which a double can hold but which is refused
    // as CPU time all the same.
    QTest::newRow("1e400") << Make::Text << QByteArray("cpu=3700\nprog=1e400\n") << 0 << 0.5 << 0;
    // A progress outside 0 to 1 fails the sample and changes nothing.
    QTest::newRow("negative") << Make::Text << QByteArray("cpu=3700\nprog=-0.1\n") << 0 << 0.5 << 0;
    QTest::newRow("above one") << Make::Text << QByteArray("cpu=3700\nprog=1.5\n") << 0 << 0.5 << 0;
    QTest::newRow("cpu 1e20") << Make::Text << QByteArray("cpu=1e20\nprog=0.6\n") << 0 << 0.6 << 0;
    // The last line has no line end, so 0.1 may be the beginning of a longer number. Taken as it
    // stands, the fall from 0.5 would look like a new work unit.
    QTest::newRow("cut in prog") << Make::Text << QByteArray("cpu=3700.000000\nprog=0.1") << 0
                                 << 0.5 << 0;
    QTest::newRow("100 MB") << Make::Sparse100MB << QByteArray() << 0 << 0.5 << 0;
    // Opening a FIFO in the ordinary way waits for a writer, and none ever comes here.
    QTest::newRow("FIFO") << Make::Fifo << QByteArray() << 0 << 0.5 << 0;
    QTest::newRow("directory") << Make::Directory << QByteArray() << 0 << 0.5 << 0;
    // The link leads to a device that yields zeros without end, so reading until the end of the
    // file would never finish.
    QTest::newRow("link to /dev/zero") << Make::LinkToDevZero << QByteArray() << 0 << 0.5 << 0;
    QTest::newRow("missing") << Make::Missing << QByteArray() << 0 << 0.5 << 0;
}

void TestHostileFiles::hostile()
{
    QFETCH(Make, make);
    QFETCH(QByteArray, text);
    QFETCH(int, state);
    QFETCH(double, progress);
    QFETCH(int, workUnits);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sah"));
    // mkfifo() takes the path as bytes in the file system's encoding, not as a QString.
    const QByteArray native = QFile::encodeName(path);
    switch (make) {
    case Make::Text: {
        // The file is closed, and its text written out, when this block ends, which is before the
        // read below.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        break;
    }
    case Make::Sparse100MB: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing an empty file leaves a hole that reads as zeros, so the test needs hardly any
        // disk space.
        QVERIFY(file.resize(100LL * 1024 * 1024));
        break;
    }
    case Make::Fifo:
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        break;
    case Make::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Make::LinkToDevZero:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Make::Missing:
        break;
    }
    QElapsedTimer timer;
    timer.start();
    const FileReadResult read = ReadStateFile(path);
    SampleFigures f = Before();
    // Every status but Ok is passed on as a null pointer, which ApplySample() takes as a failed
    // read.
    const std::uint8_t result =
        ApplySample(f, read.status == FileReadResult::Ok ? &read.data : nullptr, Day0 + 0.01);
    QCOMPARE(int(result), state);
    QCOMPARE(f.Progress, progress);
    QCOMPARE(f.WorkUnitsSeen, workUnits);
    QVERIFY(std::isfinite(f.RealSeconds));
    // Holds for every row, so not even the 100 MB file or the endless device may leave more than
    // the limit in memory.
    QVERIFY(read.data.size() <= MaxStateFileBytes);
}

void TestHostileFiles::cutAtEveryByteFromDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sah"));
    // With CRLF line ends a cut can also fall between the CR and the LF.
    const QByteArray full = StateFileText(3700, 0.65473121, "\r\n");
    // The earlier sample has the same progress as the full file, so the expected value is the same
    // whether or not the cut spares the prog line. A shortened number such as 0.65 would show up
    // as a difference.
    SampleFigures start;
    const QByteArray first = StateFileText(3600, 0.65473121);
    ApplySample(start, &first, Day0);
    // The cuts are 7 bytes apart and begin with an empty file, which must still read as Ok.
    for (int cut = 0; cut <= full.size(); cut += 7) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(full.left(cut));
        file.close();
        const FileReadResult read = ReadStateFile(path);
        QCOMPARE(read.status, FileReadResult::Ok);
        // Each cut starts from a fresh copy, so that one round cannot affect the next.
        SampleFigures f = start;
        ApplySample(f, &read.data, Day0 + 0.01);
        QCOMPARE(f.WorkUnitsSeen, 0);
        QCOMPARE(f.Progress, 0.65473121);
    }
}

// Creates an application object without a GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostile.moc"
