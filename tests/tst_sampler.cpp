// One sample of one client: the observation rules, and the sampler thread's hand-back.
#include "ClientAlerts.h"
#include "GetSamples.h"
#include "SampleObservation.h"
#include "StateFileText.h"
#include "TaskStateFile.h"
#include "TaskStateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr double Day0 = 46000.0;
constexpr double Hour = 1.0 / 24;

std::uint8_t Apply(SampleFigures& f, const QByteArray& text, double now)
{
    return ApplySample(f, &text, now);
}

QByteArray File(const char* text)
{
    return QByteArray(text);
}
} // namespace

class TestSampler : public QObject
{
    Q_OBJECT
private slots:
    void firstSample();
    void nextSampleGivesRealTime();
    void newWorkUnit();
    void sameProgressStretchesRealTime();
    void firstSampleAtZeroKeepsChangeTime();
    void failures_data();
    void failures();
    void cutValueIsNeverANewWorkUnit();
    void readerRefusesWhatIsNotAStateFile();
    void samplerWritesBackOnMainThread();
    void writeBackForDeletedRowIsDropped();
    void taskSlotThroughItsTasks();
    void classicClientIsReadWithoutLookingForASlotFile();
    void unchangedFileIsNotReadAgain();
    void fileStampTellsVersionsApart();

private:
    // Runs one sampler of the record over a directory and waits for its write-back.
    static void SampleOnce(const std::shared_ptr<ClientSample>& sample, const QString& location,
                           double now, QStringList* asked = nullptr);
};

void TestSampler::firstSample()
{
    SampleFigures f;
    f.LastChangeTime = Day0 - 1;
    const auto state = Apply(f, StateFileText(3600, 0.25), Day0);
    QCOMPARE(int(state), 2);
    QCOMPARE(f.StartTime, Day0);
    QCOMPARE(f.StartProgress, 0.25);
    QCOMPARE(f.Progress, 0.25);
    QCOMPARE(f.LastChangeTime, Day0);
    QCOMPARE(f.CpuSeconds, 3600.0);
    QCOMPARE(f.RealSeconds, 0.0);
}

void TestSampler::nextSampleGivesRealTime()
{
    SampleFigures f;
    Apply(f, StateFileText(3600, 0.25), Day0);
    const auto state = Apply(f, StateFileText(4000, 0.30), Day0 + Hour);
    QCOMPARE(int(state), 2);
    // 0.05 of a work unit in an hour: twenty hours a unit, six of them behind 0.30.
    QVERIFY(qAbs(f.RealSeconds - 6 * 3600) < 1e-3);
    QVERIFY(qAbs(f.RealSeconds / f.Progress - 20 * 3600) < 1e-3);
    QCOMPARE(f.WorkUnitsSeen, 0);
}

void TestSampler::newWorkUnit()
{
    SampleFigures f;
    Apply(f, StateFileText(3600, 0.90), Day0);
    Apply(f, StateFileText(50, 0.01), Day0 + Hour);
    QCOMPARE(f.WorkUnitsSeen, 1);
    QCOMPARE(f.StartTime, Day0 + Hour);
    QCOMPARE(f.StartProgress, 0.01);
    QCOMPARE(f.Progress, 0.01);
    QCOMPARE(f.RealSeconds, 0.0);
}

void TestSampler::sameProgressStretchesRealTime()
{
    SampleFigures f;
    Apply(f, StateFileText(3600, 0.25), Day0);
    Apply(f, StateFileText(3700, 0.30), Day0 + Hour);
    const double before = f.RealSeconds;
    Apply(f, StateFileText(3700, 0.30), Day0 + 2 * Hour);
    QCOMPARE(f.Progress, 0.30);
    QCOMPARE(f.LastChangeTime, Day0 + Hour);
    QVERIFY(f.RealSeconds > before);
}

void TestSampler::firstSampleAtZeroKeepsChangeTime()
{
    SampleFigures f;
    f.LastChangeTime = Day0 - 1;
    Apply(f, StateFileText(0, 0), Day0);
    QCOMPARE(f.LastChangeTime, Day0 - 1);
    QCOMPARE(f.StartTime, Day0);
}

void TestSampler::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("cpu");
    QTest::addColumn<bool>("realTimeRecomputed");
    // Starting figures: progress 0.25 at Day0, cpu 3600; the failing sample comes an hour later.
    QTest::newRow("unreadable") << QByteArray() << false << 0.25 << 3600.0 << false;
    QTest::newRow("no prog") << File("cpu=4000\n") << true << 0.25 << 4000.0 << true;
    QTest::newRow("no cpu") << File("prog=0.30\n") << true << 0.30 << 3600.0 << true;
    QTest::newRow("prog does not convert")
        << File("prog=x\ncpu=4000\n") << true << 0.25 << 3600.0 << false;
    QTest::newRow("cpu does not convert")
        << File("prog=0.30\ncpu=x\n") << true << 0.30 << 3600.0 << false;
    QTest::newRow("empty file") << QByteArray() << true << 0.25 << 3600.0 << true;
}

void TestSampler::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QFETCH(double, progress);
    QFETCH(double, cpu);
    QFETCH(bool, realTimeRecomputed);
    SampleFigures f;
    Apply(f, StateFileText(3600, 0.25), Day0);
    f.RealSeconds = -1; // a marker: recomputing overwrites it
    const auto state = ApplySample(f, readable ? &text : nullptr, Day0 + Hour);
    QCOMPARE(int(state), 0);
    QCOMPARE(f.Progress, progress);
    QCOMPARE(f.CpuSeconds, cpu);
    QCOMPARE(f.RealSeconds != -1, realTimeRecomputed);
}

void TestSampler::cutValueIsNeverANewWorkUnit()
{
    SampleFigures f;
    Apply(f, StateFileText(3600, 0.65473121), Day0);
    const QByteArray full = StateFileText(3700, 0.65473121);
    for (int cut = 0; cut <= full.size(); ++cut) {
        SampleFigures g = f;
        const QByteArray part = full.left(cut);
        ApplySample(g, &part, Day0 + Hour);
        QCOMPARE(g.WorkUnitsSeen, 0);
        QCOMPARE(g.StartTime, Day0);
        QCOMPARE(g.Progress, 0.65473121);
    }
}

void TestSampler::readerRefusesWhatIsNotAStateFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QCOMPARE(ReadStateFile(fifo).status, FileReadResult::NotRegular); // and does not block
    QCOMPARE(ReadStateFile(dir.path()).status, FileReadResult::NotRegular);
    const QString zeroLink = dir.filePath(QStringLiteral("zero"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    QCOMPARE(ReadStateFile(zeroLink).status, FileReadResult::NotRegular);
    QCOMPARE(ReadStateFile(dir.filePath(QStringLiteral("none"))).status, FileReadResult::Missing);

    QFile big(dir.filePath(QStringLiteral("big")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(MaxStateFileBytes + 1));
    big.close();
    QCOMPARE(ReadStateFile(big.fileName()).status, FileReadResult::TooLarge);

    QFile real(dir.filePath(QStringLiteral("state.sah")));
    QVERIFY(real.open(QIODevice::WriteOnly));
    real.write(StateFileText(1, 0.5));
    real.close();
    const FileReadResult ok = ReadStateFile(real.fileName());
    QCOMPARE(ok.status, FileReadResult::Ok);
    QCOMPARE(ok.data, StateFileText(1, 0.5));
    if (::geteuid() != 0) { // root reads anything
        real.setPermissions(QFileDevice::WriteOwner);
        QCOMPARE(ReadStateFile(real.fileName()).status, FileReadResult::ReadError);
    }
}

void TestSampler::samplerWritesBackOnMainThread()
{
    MainThreadDispatcher dispatcher;
    auto sample = std::make_shared<ClientSample>();
    std::atomic<bool> readOffMainThread{false};
    const auto mainThread = std::this_thread::get_id();
    auto* sampler = new GetSamples(
        dispatcher.Link(), sample, QStringLiteral("/clients/a/"),
        [&](const QString& path) {
            readOffMainThread = std::this_thread::get_id() != mainThread;
            FileReadResult r;
            r.status = path == QStringLiteral("/clients/a/state.sah") ? FileReadResult::Ok
                                                                      : FileReadResult::Missing;
            r.data = StateFileText(3600, 0.25);
            return r;
        },
        [] { return Day0; });
    QCOMPARE(int(sample->Busy), 1);
    bool done = false;
    bool writtenBeforeDone = false;
    sampler->OnTerminate = [&](TThread*) {
        done = true;
        writtenBeforeDone = sample->SampleState == 2;
    };
    sampler->Start();
    QTRY_VERIFY(done);
    QVERIFY(readOffMainThread);
    QVERIFY(writtenBeforeDone);
    QCOMPARE(int(sample->Busy), 0);
    QCOMPARE(sample->Progress, 0.25);
    QCOMPARE(sample->StartTime, Day0);
}

void TestSampler::writeBackForDeletedRowIsDropped()
{
    MainThreadDispatcher dispatcher;
    auto sample = std::make_shared<ClientSample>();
    std::weak_ptr<ClientSample> watch = sample;
    auto* sampler = new GetSamples(
        dispatcher.Link(), sample, QStringLiteral("x"),
        [](const QString&) {
            FileReadResult r;
            r.status = FileReadResult::Ok;
            r.data = StateFileText(3600, 0.25);
            return r;
        },
        [] { return Day0; });
    sample->Deleted = true; // the row goes before the sampler reports
    sample.reset();
    bool done = false;
    sampler->OnTerminate = [&](TThread*) { done = true; };
    sampler->Start();
    QTRY_VERIFY(done);
    QTRY_VERIFY(watch.expired()); // released with the sampler, untouched
}

void TestSampler::SampleOnce(const std::shared_ptr<ClientSample>& sample, const QString& location,
                             double now, QStringList* asked)
{
    MainThreadDispatcher dispatcher;
    auto* sampler = new GetSamples(
        dispatcher.Link(), sample, location,
        [asked](const QString& path) {
            if (asked)
                *asked << QFileInfo(path).fileName(); // read once the sampler has ended
            return ReadStateFile(path);
        },
        [now] { return now; });
    bool done = false;
    sampler->OnTerminate = [&](TThread*) { done = true; };
    sampler->Start();
    QTRY_VERIFY(done);
}

// A slot directory of a real BOINC data directory, through two tasks: its own file wins over
// the state.sah the slot's application keeps beside it, a torn or vanished file is a failed
// read that changes nothing, and a task that starts again from the beginning is a new unit.
void TestSampler::taskSlotThroughItsTasks()
{
    QTemporaryDir slot;
    const QString location = slot.path() + u'/';
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(location + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const QString task = QString::fromLatin1(TaskStateFileName);
    write(QStringLiteral("state.sah"), "<state>\n<prog>0.38467190</prog>\n</state>\n");
    write(task, TaskStateText(4301.51288, 0.386102));
    auto sample = std::make_shared<ClientSample>();

    SampleOnce(sample, location, Day0);
    QCOMPARE(int(sample->SampleState), 2);
    QCOMPARE(sample->Progress, 0.386102);
    QCOMPARE(sample->CpuSeconds, 4301.51288);

    write(task, TaskStateText(5000, 0.45));
    SampleOnce(sample, location, Day0 + Hour);
    QCOMPARE(sample->Progress, 0.45);
    QVERIFY(sample->RealSeconds > 0);

    // Caught in the middle of a checkpoint: nothing changes, and no new unit.
    write(task, TaskStateText(5100, 0.46).left(120));
    SampleOnce(sample, location, Day0 + 2 * Hour);
    QCOMPARE(int(sample->SampleState), 0);
    QCOMPARE(sample->Progress, 0.45);
    QCOMPARE(sample->WorkUnitsSeen, 0);

    // A file too large to be a task's is refused: nothing changes.
    write(task, TaskStateText(5100, 0.46)
                    .replace("<result_name>",
                             "<pad>" + QByteArray(MaxStateFileBytes, ' ') + "</pad><result_name>"));
    SampleOnce(sample, location, Day0 + 2 * Hour);
    QCOMPARE(int(sample->SampleState), 0);
    QCOMPARE(sample->Progress, 0.45);

    // The task ends and its file goes with it; the state.sah left beside it is no reading.
    QVERIFY(QFile::remove(location + task));
    SampleOnce(sample, location, Day0 + 3 * Hour);
    QCOMPARE(int(sample->SampleState), 0);
    QCOMPARE(sample->Progress, 0.45);
    QVERIFY(!sample->SlotIdle);
    // With the slot cleaned up it holds nothing: idle, which is no failing client.
    QVERIFY(QFile::remove(location + QStringLiteral("state.sah")));
    sample->ReadAt = Day0;
    sample->FailedReadings = 5;
    SampleOnce(sample, location, Day0 + 3 * Hour);
    QVERIFY(sample->SlotIdle);
    QCOMPARE(ConditionOf(*sample, false, false), ClientCondition::Idle);

    write(task, TaskStateText(60, 0.01));
    SampleOnce(sample, location, Day0 + 4 * Hour);
    QCOMPARE(int(sample->SampleState), 2);
    QCOMPARE(sample->WorkUnitsSeen, 1);
    QCOMPARE(sample->Progress, 0.01);
    QCOMPARE(sample->CpuSeconds, 60.0);

    // The next task, of another project, checkpoints first above where this one stands: its
    // name makes it a new work unit all the same, begun at this reading.
    write(task, TaskStateText(30, 0.2, "\n", "other_project_task_0"));
    SampleOnce(sample, location, Day0 + 5 * Hour);
    QCOMPARE(sample->WorkUnitsSeen, 2);
    QCOMPARE(sample->StartProgress, 0.2);
    QCOMPARE(sample->StartTime, Day0 + 5 * Hour);
    write(task, TaskStateText(90, 0.3, "\n", "other_project_task_0"));
    SampleOnce(sample, location, Day0 + 6 * Hour);
    QCOMPARE(sample->WorkUnitsSeen, 2);
}

// A classic client pays for no second look: once its state.sah has been read whole, the next
// sample reads only that. After a failed read the slot's file is looked for again first.
void TestSampler::classicClientIsReadWithoutLookingForASlotFile()
{
    QTemporaryDir client;
    const QString location = client.path() + u'/';
    QFile state(location + QStringLiteral("state.sah"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(StateFileText(3600, 0.25));
    state.close();
    auto sample = std::make_shared<ClientSample>();
    QStringList asked;
    SampleOnce(sample, location, Day0, &asked);
    QCOMPARE(asked,
             QStringList({QString::fromLatin1(TaskStateFileName), QStringLiteral("state.sah")}));
    asked.clear();
    SampleOnce(sample, location, Day0 + Hour, &asked);
    QCOMPARE(asked, QStringList({QStringLiteral("state.sah")}));
    QCOMPARE(int(sample->SampleState), 2);

    QVERIFY(state.remove());
    asked.clear();
    SampleOnce(sample, location, Day0 + 2 * Hour, &asked);
    SampleOnce(sample, location, Day0 + 3 * Hour, &asked);
    QCOMPARE(asked,
             QStringList({QStringLiteral("state.sah"), QString::fromLatin1(TaskStateFileName),
                          QStringLiteral("state.sah")}));
}

namespace {
// Files held in memory with the stamps a test gives them; records what the sampler reads and
// what it only looks at. Used by one sampler at a time.
struct StampedFiles
{
    struct File
    {
        QByteArray text;
        FileStamp stamp;
    };
    QHash<QString, File> files;
    QStringList reads;
    QStringList looks;

    static FileStamp Stamp(qint64 changedSecondsBeforeTaken, qint64 version = 1)
    {
        FileStamp stamp;
        stamp.inode = 7;
        stamp.size = 4000;
        stamp.modifiedNs = stamp.changedNs = version * 1'000'000'000;
        stamp.takenNs = stamp.changedNs + changedSecondsBeforeTaken * 1'000'000'000;
        return stamp;
    }
    StateFileReader Reader()
    {
        return [this](const QString& path) {
            reads << QFileInfo(path).fileName();
            FileReadResult result;
            const auto found = files.constFind(path);
            result.status =
                found == files.constEnd() ? FileReadResult::Missing : FileReadResult::Ok;
            if (found != files.constEnd()) {
                result.data = found->text;
                result.stamp = found->stamp;
            }
            return result;
        };
    }
    StateFileProbe Probe()
    {
        return [this](const QString& path) -> std::optional<FileStamp> {
            looks << QFileInfo(path).fileName();
            const auto found = files.constFind(path);
            if (found == files.constEnd())
                return std::nullopt;
            return found->stamp;
        };
    }
};

void SampleWith(const std::shared_ptr<ClientSample>& sample, const QString& location, double now,
                StampedFiles& files, bool probe = true)
{
    MainThreadDispatcher dispatcher;
    auto* sampler = new GetSamples(
        dispatcher.Link(), sample, location, files.Reader(), [now] { return now; },
        probe ? files.Probe() : nullptr);
    bool done = false;
    sampler->OnTerminate = [&](TThread*) { done = true; };
    sampler->Start();
    QTRY_VERIFY(done);
}
} // namespace

// A file found just as it was last read is not read again: its reading stands, applied at the
// new time, so the figures are those a read would give. Anything that may hide a change reads.
void TestSampler::unchangedFileIsNotReadAgain()
{
    const QString location = QStringLiteral("/clients/a/");
    const QString path = location + QStringLiteral("state.sah");
    StampedFiles files;
    files.files[path] = {StateFileText(3600, 0.25), StampedFiles::Stamp(60)};
    auto sample = std::make_shared<ClientSample>();
    SampleWith(sample, location, Day0, files);
    files.files[path] = {StateFileText(7200, 0.5), StampedFiles::Stamp(60, 2)};
    SampleWith(sample, location, Day0 + Hour, files);
    QCOMPARE(files.reads.size(), 3); // the slot's file, state.sah twice

    // What a read at Day0 + 2 hours would make of the same file.
    SampleFigures expected = *sample;
    QCOMPARE(ApplySample(expected, &files.files[path].text, Day0 + 2 * Hour), 2);
    files.reads.clear();
    files.looks.clear();
    SampleWith(sample, location, Day0 + 2 * Hour, files);
    QCOMPARE(files.reads, QStringList());
    QCOMPARE(files.looks, QStringList({QStringLiteral("state.sah")}));
    QCOMPARE(int(sample->SampleState), 2);
    QCOMPARE(sample->RealSeconds, expected.RealSeconds);
    QVERIFY(sample->RealSeconds > 0);
    QCOMPARE(sample->LastChangeTime, expected.LastChangeTime);
    QCOMPARE(sample->CpuSeconds, 7200.0);

    // Changed under the same size and write time: the change time tells.
    files.files[path].stamp.changedNs += 1;
    files.files[path].text = StateFileText(7300, 0.51);
    SampleWith(sample, location, Day0 + 3 * Hour, files);
    QCOMPARE(files.reads, QStringList({QStringLiteral("state.sah")}));
    QCOMPARE(sample->Progress, 0.51);

    // Written just before it was read: it could be written again unseen, so it is read each time.
    files.files[path].stamp = StampedFiles::Stamp(1, 3);
    files.reads.clear();
    SampleWith(sample, location, Day0 + 4 * Hour, files);
    SampleWith(sample, location, Day0 + 5 * Hour, files);
    QCOMPARE(files.reads.size(), 2);

    // Without a probe (a network file system) every sample reads.
    files.files[path].stamp = StampedFiles::Stamp(60, 4);
    files.reads.clear();
    SampleWith(sample, location, Day0 + 6 * Hour, files, false);
    SampleWith(sample, location, Day0 + 7 * Hour, files, false);
    QCOMPARE(files.reads.size(), 2);

    // Gone: the read fails, and the reading does not stand for it.
    files.files.remove(path);
    files.reads.clear();
    SampleWith(sample, location, Day0 + 8 * Hour, files);
    QCOMPARE(int(sample->SampleState), 0);
    QCOMPARE(files.reads, QStringList({QStringLiteral("state.sah")}));

    // A new location is read, whatever its file's stamp.
    const QString moved = QStringLiteral("/clients/b/");
    files.files[moved + QStringLiteral("state.sah")] = {StateFileText(100, 0.1),
                                                        StampedFiles::Stamp(60, 4)};
    files.reads.clear();
    SampleWith(sample, moved, Day0 + 9 * Hour, files);
    QCOMPARE(sample->Progress, 0.1);
    QCOMPARE(files.reads.size(), 2);
}

// Stamps of real files: an untouched file keeps its stamp, anything written into it or put in
// its place changes it, and only a file left alone for a few seconds counts as settled.
void TestSampler::fileStampTellsVersionsApart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sah"));
    auto write = [](const QString& name, const QByteArray& text) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write(path, StateFileText(3600, 0.25));
    const FileReadResult read = ReadStateFile(path);
    QCOMPARE(read.status, FileReadResult::Ok);
    const std::optional<FileStamp> looked = StampFile(path);
    QVERIFY(looked);
    QVERIFY(looked->SameVersion(read.stamp));
    QVERIFY(!read.stamp.Settled()); // written a moment ago

    write(path, StateFileText(3600, 0.25) + '\n'); // a byte longer
    QVERIFY(!StampFile(path)->SameVersion(read.stamp));

    // Replaced by a new file renamed over it, as careful writers do.
    const std::optional<FileStamp> before = StampFile(path);
    const QString fresh = dir.filePath(QStringLiteral("state.tmp"));
    write(fresh, StateFileText(3600, 0.255));
    QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) ==
            0);
    QVERIFY(!StampFile(path)->SameVersion(*before));

    QVERIFY(!StampFile(dir.path())); // not a regular file
    QVERIFY(!StampFile(dir.filePath(QStringLiteral("none"))));

    FileStamp stamp = StampedFiles::Stamp(3);
    QVERIFY(stamp.Settled());
    stamp.takenNs -= 1;
    QVERIFY(!stamp.Settled());
    stamp = StampedFiles::Stamp(60);
    stamp.modifiedNs = stamp.takenNs + 1'000'000'000; // a write time set into the future
    QVERIFY(!stamp.Settled());
}

QTEST_GUILESS_MAIN(TestSampler)
#include "tst_sampler.moc"
