/*
 * Reads the program's arguments in two stages. Plain scans of argv tell, before any application
 * object exists, whether the run is for help, for an export or without a window. PrintInformation
 * and ExportHistory then make a QCoreApplication of their own and return an exit code, while Check
 * parses with the application it is handed and fills a RunChoice, which Refusal judges. Every full
 * parse goes through Describe, so an option known on one path is known on the others.
 */
#include "CommandLine.h"

#include "HistoryExport.h"
#include "HistoryStore.h"
#include "MetricsAddress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The option objects both register with the parser and name the option in isSet and value. The
// argv scans spell "--export-history" and "--no-window" out again, so a renamed option must be
// changed there too.
const QCommandLineOption ExportOption(u"export-history"_s,
                                      u"Write the finished work units and the samples kept in "
                                      u"the history to FILE as CSV (- for standard output), "
                                      u"without a window."_s,
                                      u"FILE"_s);
const QCommandLineOption SinceOption(u"since"_s,
                                     u"With --export-history: only from DATE on (YYYY-MM-DD, "
                                     u"local time, or an ISO 8601 date and time)."_s,
                                     u"DATE"_s);

const QCommandLineOption MetricsOption(u"metrics"_s,
                                       u"Serve every client's figures to Prometheus at "
                                       u"http://ADDRESS:PORT/metrics for this run, as "
                                       u"127.0.0.1:9737."_s,
                                       u"ADDRESS:PORT"_s);
const QCommandLineOption NoWindowOption(u"no-window"_s,
                                        u"Run without a window, only serving the figures "
                                        u"(needs --metrics); ends on SIGTERM."_s);

void Describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Watches SETI@home clients on this computer and on the network: their "
                       "progress, hours and work units, and each one's share of the work."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(ExportOption);
    parser.addOption(SinceOption);
    parser.addOption(MetricsOption);
    parser.addOption(NoWindowOption);
}

// Unix seconds of a date (its local midnight) or of an ISO 8601 date and time to the second
// (local time, "Z" or an offset). Anything else, an hour 24 or a second 60 included, is none.
std::optional<qint64> ParseSince(const QString& text)
{
    // Groups 1 to 3 hold the date, 4 to 6 the time and 7 the zone. An optional group that took no
    // part comes back empty, which is how the steps below tell the forms apart: "2024-05-01" fills
    // only the first three.
    static const QRegularExpression form(
        u"^(\\d{4})-(\\d{2})-(\\d{2})"
        u"(?:T(\\d{2}):(\\d{2})(?::(\\d{2}))?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"_s);
    const QRegularExpressionMatch parts = form.match(text);
    if (!parts.hasMatch())
        return std::nullopt;
    const QDate date(parts.captured(1).toInt(), parts.captured(2).toInt(),
                     parts.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // startOfDay gives the first moment of the day even where a clock change skips midnight, which
    // a fixed 00:00 would not.
    if (parts.captured(4).isEmpty())
        return date.startOfDay().toSecsSinceEpoch();
    const QTime time(parts.captured(4).toInt(), parts.captured(5).toInt(),
                     parts.captured(6).isEmpty() ? 0 : parts.captured(6).toInt());
    if (!time.isValid())
        return std::nullopt;
    const QString zone = parts.captured(7);
    if (zone.isEmpty())
        return QDateTime(date, time).toSecsSinceEpoch();
    int offset = 0;
    if (zone != u"Z"_s) {
        // Sign and colon go, so "-05:30" becomes "0530": 5 hours, 30 minutes and an offset of
        // -19800 seconds. "+02" leaves two digits, and its minutes count as 0.
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (zone.front() == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    // The clock time is read as if it were UTC and the offset then taken off: 12:00+02:00 is 12:00
    // UTC less 7200 seconds, so 10:00 UTC.
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offset;
}

// Returns the exit code of a failed run, so that callers can report and leave in one statement.
int Fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}
} // namespace

namespace CommandLine {
// Has to run before a parser processes the arguments, as Qt's version option prints the name and
// version set here.
void SetIdentity(QCoreApplication& app)
{
    app.setOrganizationName(QStringLiteral("Quillmarsh"));
    app.setApplicationName(QStringLiteral("Vantorel"));
    app.setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
}

bool AsksForInformation(int argc, char** argv)
{
    // Starts at 1 to skip the program's own name. Only whole arguments count, so "--helpful" is no
    // match.
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

int PrintInformation(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetIdentity(app);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app); // prints and exits
    return 0;
}

bool AsksForExport(int argc, char** argv)
{
    // The 16 characters are the whole option name, so "--export-history=FILE" matches as well as
    // the name with FILE as the next argument.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--export-history", 16) == 0)
            return true;
    return false;
}

int ExportHistory(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetIdentity(app);
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    // Without --since the lower bound is the smallest number there is, so no sample is too old to
    // be written.
    qint64 since = std::numeric_limits<qint64>::min();
    if (parser.isSet(SinceOption)) {
        const std::optional<qint64> parsed = ParseSince(parser.value(SinceOption));
        if (!parsed)
            return Fail(u"Not a date: %1"_s.arg(parser.value(SinceOption)));
        since = *parsed;
    }
    const QString path = HistoryStore::DefaultPath();
    if (!QFileInfo::exists(path))
        return Fail(u"No history has been kept yet: %1 does not exist."_s.arg(path));
    QString failure;
    const std::unique_ptr<HistoryStore> store = HistoryStore::OpenToRead(path, &failure);
    if (!store)
        return Fail(failure);
    const QString target = parser.value(ExportOption);
    if (target == u"-"_s) {
        // Written whole only once every byte has left: a full disk or a closed pipe is told.
        QFile out;
        // The chain stops at the first step that fails, and the flush belongs to it because
        // buffered bytes may only meet a full disk there.
        const bool written = out.open(stdout, QIODevice::WriteOnly) &&
                             store->ExportCsv(out, since, std::numeric_limits<qint64>::max()) &&
                             out.flush();
        // Taken before close, which resets the error text.
        const QString reason = out.errorString();
        out.close();
        // The C library buffers stdout apart from QFile, so its own flush can still fail after the
        // export succeeded; then errno gives the reason instead of the QFile's text.
        if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
            return Fail(u"The history could not be written to standard output: %1"_s.arg(
                written ? QString::fromLocal8Bit(std::strerror(errno)) : reason));
        return 0;
    }
    failure = ExportHistoryFile(store.get(), target, since, std::numeric_limits<qint64>::max());
    return failure.isEmpty() ? 0 : Fail(failure);
}

bool AsksForNoWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-window") == 0)
            return true;
    return false;
}

RunChoice Check(QCoreApplication& app)
{
    QCommandLineParser parser;
    Describe(parser);
    parser.process(app);
    RunChoice choice;
    if (parser.isSet(MetricsOption))
        choice.metrics = parser.value(MetricsOption);
    choice.noWindow = parser.isSet(NoWindowOption);
    return choice;
}

QString Refusal(const RunChoice& choice)
{
    // Looked at before the address, so the check below only has to deal with an address that was
    // given.
    if (choice.noWindow && !choice.metrics)
        return u"--no-window needs --metrics ADDRESS:PORT: without a window the figures served "
               u"are all the program gives."_s;
    if (choice.metrics && !MetricsAddress::Parse(*choice.metrics))
        return u"Not an address and port: \"%1\" (give an IP address and a port, as %2)."_s.arg(
            *choice.metrics, MetricsAddress::Default);
    return {};
}
} // namespace CommandLine
