// Reading state.sah and a task slot's boinc_task_state.xml: lines, names, elements, number
// conversion, and the cuts a rewrite in progress leaves.
#include "StateFile.h"
#include "StateFileText.h"
#include "TaskStateFile.h"
#include "TaskStateText.h"

#include <QTest>

#include <clocale>

// Feeds byte arrays built in memory to ConvertStateNumber, ParseStateFile and ParseTaskStateFile
// and compares what they return with the numbers that went into the text. The table tests get
// their rows from the slot with the same name plus _data; the two cut tests loop over the prefixes
// of a generated file instead. ParseStateFile judges prog and cpu apart, each with a found flag
// and an optional number, while ParseTaskStateFile returns both values or nothing. Expected
// figures are repeated as literals in the checking slots, so a figure changed in a row builder
// must be changed there too.
Q_DECLARE_METATYPE(std::optional<double>)

class TestStateFile : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void conversionIgnoresLocale();
    void realFiles_data();
    void realFiles();
    void lines_data();
    // Qt Test pairs a slot with its rows by name, not by position, so this pair may stand between
    // lines_data and lines.
    void cpuRange_data();
    void cpuRange();
    void lines();
    void cutAtEveryByteNeverGivesAWrongValue();
    void taskSlotFiles_data();
    void taskSlotFiles();
    void taskSlotCutAtEveryByteIsWholeOrNothing();
};

// In rows where ok is false the value is only a filler, since conversion() compares it solely for
// successful conversions.
void TestStateFile::conversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << QByteArray("0.22203413") << true << 0.22203413;
    QTest::newRow("spaces and sign") << QByteArray("  +963.5 ") << true << 963.5;
    QTest::newRow("negative") << QByteArray("-1") << true << -1.0;
    QTest::newRow("exponent") << QByteArray("8.991199e+00") << true << 8.991199;
    QTest::newRow("leading point") << QByteArray(".5") << true << 0.5;
    QTest::newRow("trailing point") << QByteArray("5.") << true << 5.0;
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
    QTest::newRow("point only") << QByteArray(".") << false << 0.0;
    QTest::newRow("comma") << QByteArray("0,5") << false << 0.0;
    QTest::newRow("text") << QByteArray("abc") << false << 0.0;
    // C's strtod would accept nan, inf and 0x10, so these three rows pin down that only finite
    // decimal notation counts as a number.
    QTest::newRow("nan") << QByteArray("nan") << false << 0.0;
    QTest::newRow("inf") << QByteArray("inf") << false << 0.0;
    QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
    // 1e400 lies beyond the largest double, about 1.8e308, and has to come back as a failure
    // rather than as infinity.
    QTest::newRow("out of range") << QByteArray("1e400") << false << 0.0;
    // The whole text must be a number: reading 1 and stopping at the stray "e" would be a wrong
    // success, and likewise for "1 2" below.
    QTest::newRow("bare exponent") << QByteArray("1e") << false << 0.0;
    QTest::newRow("two signs") << QByteArray("+-1") << false << 0.0;
    QTest::newRow("inner space") << QByteArray("1 2") << false << 0.0;
}

void TestStateFile::conversion()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // The converter takes a begin and an end pointer, the end being one past the last byte; for
    // the empty row both are equal.
    const std::optional<double> result =
        ConvertStateNumber(text.constData(), text.constData() + text.size());
    // QCOMPARE leaves the function when it fails, so the dereference below is reached only with a
    // number present.
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, value);
}

void TestStateFile::conversionIgnoresLocale()
{
    // A user whose locale writes "0,5" still reads the files the client writes with '.'.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QByteArray text("0.65473121");
    const auto result = ConvertStateNumber(text.constData(), text.constData() + text.size());
    // setlocale returns null when the system lacks the German locale; nothing was changed then,
    // and the checks run under the locale already in force. The reset comes before the checks
    // because a failing QVERIFY returns at once and would leave the comma locale set for the tests
    // after it.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    QVERIFY(result.has_value());
    QCOMPARE(*result, 0.65473121);
}

void TestStateFile::realFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("progOk");
    QTest::addColumn<bool>("cpuOk");
    QTest::newRow("LF") << StateFileText(963.091196, 0.22203413) << true << true;
    QTest::newRow("CRLF") << StateFileText(963.091196, 0.22203413, "\r\n") << true << true;
    QTest::newRow("CR") << StateFileText(963.091196, 0.22203413, "\r") << true << true;
    // The replaced line must match the output of StateFileText to the byte. If it did not, cpu
    // would stay in the text and this row would fail, as it expects prog alone.
    QByteArray noCpu = StateFileText(963.091196, 0.22203413);
    noCpu.replace("cpu=963.091196\n", "");
    QTest::newRow("no cpu") << noCpu << true << false;
}

void TestStateFile::realFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, progOk);
    QFETCH(bool, cpuOk);
    const StateFileValues values = ParseStateFile(text);
    QCOMPARE(values.prog.number.has_value(), progOk);
    QCOMPARE(values.cpu.number.has_value(), cpuOk);
    if (progOk)
        QCOMPARE(*values.prog.number, 0.22203413);
    if (cpuOk)
        QCOMPARE(*values.cpu.number, 963.091196);
}

// progFound tells whether a prog line was recognised, prog whether its value was usable. A row
// with true and an empty optional therefore means the line was there but its value was refused.
void TestStateFile::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("progFound");
    QTest::addColumn<std::optional<double>>("prog");
    QTest::newRow("upper case name") << QByteArray("PROG=0.5\n") << true << std::optional(0.5);
    // The blank belongs to the name, so "prog " is not taken for "prog" and the line is not found
    // at all.
    QTest::newRow("blank after name")
        << QByteArray("prog = 0.5\n") << false << std::optional<double>();
    QTest::newRow("first line wins")
        << QByteArray("prog=0.1\nprog=0.9\n") << true << std::optional(0.1);
    // The first prog line settles the matter even when it is unusable: "x" gives no number, and
    // the 0.9 after it is not used as a substitute.
    QTest::newRow("first line wins even if bad")
        << QByteArray("prog=x\nprog=0.9\n") << true << std::optional<double>();
    // The name ends at the first "=", which leaves "0.5=1" as the value, and that does not
    // convert.
    QTest::newRow("value holds =") << QByteArray("prog=0.5=1\n") << true << std::optional<double>();
    // Without a line end 0.6 could be the beginning of a longer number such as 0.65, so the line
    // is found but yields no value.
    QTest::newRow("no terminator") << QByteArray("prog=0.6") << true << std::optional<double>();
    QTest::newRow("empty file") << QByteArray() << false << std::optional<double>();
    QTest::newRow("line without =")
        << QByteArray("prog\nprog=0.25\n") << true << std::optional(0.25);
    // The length is given because the constructor would otherwise stop at the NUL: 6 bytes for the
    // first line and 10 for the second make 16.
    QTest::newRow("NUL bytes") << QByteArray("x\0y=1\nprog=0.25\n", 16) << true
                               << std::optional(0.25);
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe=\x80\nprog=0.25\n") << true
                               << std::optional(0.25);
    // Figures no working client writes are failed conversions, not values.
    QTest::newRow("progress 500 %") << QByteArray("prog=5\n") << true << std::optional<double>();
    QTest::newRow("negative progress")
        << QByteArray("prog=-0.1\n") << true << std::optional<double>();
    QTest::newRow("progress 1e12") << QByteArray("prog=1e12\n") << true << std::optional<double>();
    // Both ends of the range 0 to 1 are valid progress.
    QTest::newRow("progress 0") << QByteArray("prog=0\n") << true << std::optional(0.0);
    QTest::newRow("progress 1") << QByteArray("prog=1.0\n") << true << std::optional(1.0);
}

void TestStateFile::cpuRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<double>>("cpu");
    QTest::newRow("negative") << QByteArray("cpu=-1\n") << std::optional<double>();
    QTest::newRow("1e20") << QByteArray("cpu=1e20\n") << std::optional<double>();
    // Together with the next row this fixes the upper limit: 1e9 itself is accepted, half a unit
    // more is not.
    QTest::newRow("just above 1e9") << QByteArray("cpu=1000000000.5\n") << std::optional<double>();
    QTest::newRow("1e9") << QByteArray("cpu=1e9\n") << std::optional(1e9);
    QTest::newRow("tiny") << QByteArray("cpu=1e-300\n") << std::optional(1e-300);
}

void TestStateFile::cpuRange()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<double>, cpu);
    const StateFileValues values = ParseStateFile(text);
    // The line is recognised in each of these rows, so an empty number here comes from the value
    // being refused, not from a missing line.
    QVERIFY(values.cpu.found);
    QCOMPARE(values.cpu.number, cpu);
}

void TestStateFile::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, progFound);
    QFETCH(std::optional<double>, prog);
    const StateFileValues values = ParseStateFile(text);
    QCOMPARE(values.prog.found, progFound);
    QCOMPARE(values.prog.number.has_value(), prog.has_value());
    if (prog)
        QCOMPARE(*values.prog.number, *prog);
}

void TestStateFile::cutAtEveryByteNeverGivesAWrongValue()
{
    // A reader can see the file cut anywhere while the client rewrites it; a value it returns is
    // always the whole value the client wrote.
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        const QByteArray full = StateFileText(963.091196, 0.65473121, eol);
        // Runs from the empty text to the complete file. A cut just after "prog=0.65", for
        // instance, must not give 0.65.
        for (int cut = 0; cut <= full.size(); ++cut) {
            const StateFileValues values = ParseStateFile(full.left(cut));
            // A missing number is acceptable at any cut, so only values that are returned get
            // compared; that complete files do yield their values is checked by realFiles.
            if (values.prog.number)
                QCOMPARE(*values.prog.number, 0.65473121);
            if (values.cpu.number)
                QCOMPARE(*values.cpu.number, 963.091196);
        }
    }
}

void TestStateFile::taskSlotFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read"); // both values taken; else no reading at all
    const QByteArray normal = TaskStateText(4301.51288, 0.386102);
    // Works on a copy, so normal stays intact for the later rows. A pattern that does not occur
    // leaves the text unchanged, so the patterns must follow the exact output of TaskStateText,
    // down to the six decimals.
    auto replaced = [&](const char* from, const char* to) {
        return QByteArray(normal).replace(from, to);
    };
    QTest::newRow("as written") << normal << true;
    QTest::newRow("CRLF") << TaskStateText(4301.51288, 0.386102, "\r\n") << true;
    QTest::newRow("no line end after the closing tag") << normal.chopped(1) << true;
    QTest::newRow("declaration and comment")
        << "<?xml version=\"1.0\"?>\n<!-- checkpoint -->\n" + normal << true;
    QTest::newRow("unknown elements, attributes and nesting")
        << replaced("<result_name>",
                    "<app version=\"8\"><plan>avx</plan><cuda/></app>\n<result_name>")
        << true;
    QTest::newRow("spaces around a value")
        << replaced("<fraction_done>0.386102", "<fraction_done> 0.386102 ") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("only white space") << QByteArray("\n\n") << false;
    // One missing or unusable value discards the other as well, unlike in ParseStateFile, where a
    // file without cpu still gives prog.
    QTest::newRow("no fraction_done")
        << replaced("<fraction_done>0.386102</fraction_done>", "") << false;
    QTest::newRow("no checkpoint_cpu_time")
        << replaced("<checkpoint_cpu_time>4301.512880</checkpoint_cpu_time>", "") << false;
    QTest::newRow("empty fraction_done") << replaced("0.386102", "") << false;
    QTest::newRow("fraction above 1") << replaced("0.386102", "1.500000") << false;
    QTest::newRow("fraction below 0") << replaced("0.386102", "-0.100000") << false;
    QTest::newRow("fraction not a number") << replaced("0.386102", "nan") << false;
    QTest::newRow("negative CPU time") << replaced("4301.512880", "-1.000000") << false;
    QTest::newRow("CPU time of centuries") << replaced("4301.512880", "1e12") << false;
    QTest::newRow("element inside a value")
        << replaced("<fraction_done>0.386102", "<fraction_done><b>0.386102</b>") << false;
    // The damage lies outside both values, yet the file is refused: they count only if the text
    // around them is well formed.
    QTest::newRow("mismatched tags") << replaced("</result_name>", "</name>") << false;
    QTest::newRow("another root") << "<other/>\n" + normal << false;
    QTest::newRow("text after the closing tag") << normal + "x" << false;
    QTest::newRow("classic file") << StateFileText(963.091196, 0.65473121) << false;
    QTest::newRow("the slot application's own state.sah")
        << QByteArray("<state>\n<prog>0.38467190</prog>\n</state>\n") << false;
    // Entities that expand without end are refused, not followed.
    QByteArray laughs = "<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    QByteArray previous = "a";
    // Each entity from b to k stands for ten of the one before, so &k; would grow to 10^10 copies
    // of the text of a from a very short declaration.
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs +=
            "<!ENTITY " + QByteArray(1, c) + " \"" + ("&" + previous + ";").repeated(10) + "\">";
        previous = QByteArray(1, c);
    }
    laughs += "]>\n" + replaced("<result_name>", "<result_name>&k;");
    QTest::newRow("entity expansion") << laughs << false;
    // 921,600 bytes in an element that holds neither value must not make the parser give up.
    QTest::newRow("large but whole")
        << replaced("<result_name>", "<padding>" + QByteArray(900 * 1024, 'x') +
                                         "</padding>\n"
                                         "<result_name>")
        << true;
}

void TestStateFile::taskSlotFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    const std::optional<StateFileValues> values = ParseTaskStateFile(text);
    QCOMPARE(values.has_value(), read);
    if (!read)
        return;
    QCOMPARE(*values->prog.number, 0.386102);
    QCOMPARE(*values->cpu.number, 4301.51288);
}

// The BOINC client truncates and rewrites the file at each checkpoint: a reader may see any
// beginning of it. Only the whole task, closing tag included, gives a reading, and then the
// values the client wrote.
void TestStateFile::taskSlotCutAtEveryByteIsWholeOrNothing()
{
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        const QByteArray full = TaskStateText(4301.51288, 0.386102, eol);
        // Length of the shortest prefix that still holds the complete closing tag. With "\r\n" it
        // is two bytes less than the full size, so the last three cuts give a reading and the cut
        // before them, lacking the final ">", gives none.
        const qsizetype whole = full.size() - eol.size();
        for (qsizetype cut = 0; cut <= full.size(); ++cut) {
            const std::optional<StateFileValues> values = ParseTaskStateFile(full.left(cut));
            QCOMPARE(values.has_value(), cut >= whole);
            if (values) {
                QCOMPARE(*values->prog.number, 0.386102);
                QCOMPARE(*values->cpu.number, 4301.51288);
            }
        }
    }
}

// The guiless main creates only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestStateFile)
#include "tst_statefile.moc"
