#include "HistoryExport.h"

#include "HistoryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

using namespace Qt::StringLiterals;

// The history as CSV, for the export of the window and of the command line.

namespace {
QString IsoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// A CSV field: quoted when it holds a quote, a comma or a line break, quotes doubled.
QString CsvField(const QString& text)
{
    if (!text.contains(u'"') && !text.contains(u',') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', u"\"\""_s) + u'"';
}
} // namespace

QString HistoryStore::OutcomeWord(WorkUnitOutcome outcome)
{
    switch (outcome) {
    case WorkUnitOutcome::Error:
        return u"error"_s;
    case WorkUnitOutcome::Aborted:
        return u"aborted"_s;
    default:
        return u"finished"_s;
    }
}

bool HistoryStore::ExportCsv(QIODevice& out, qint64 since, qint64 until) const
{
    // Written a row at a time: two days of a thousand clients are millions of rows.
    const auto row = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvField(field);
        const QByteArray line = (quoted.join(u',') + u"\r\n"_s).toUtf8();
        return out.write(line) == line.size();
    };
    if (!row({u"kind"_s, u"client"_s, u"location"_s, u"start"_s, u"end"_s, u"cpu_seconds"_s,
              u"wall_seconds"_s, u"progress"_s, u"good"_s, u"task"_s, u"project"_s, u"outcome"_s,
              u"exit_status"_s}))
        return false;
    for (const FinishedWorkUnit& u : WorkUnits(since, until))
        if (!row({u"work unit"_s, u.name, u.location, IsoTime(u.started), IsoTime(u.finished),
                  QString::number(u.cpuSeconds, 'f', 3), QString::number(u.wallSeconds, 'f', 3),
                  QString(), QString(), u.task, u.project, OutcomeWord(u.outcome),
                  u.task.isEmpty() ? QString() : QString::number(u.exitStatus)}))
            return false;
    return ForEachSample(since, until, [&](const HistorySample& s) {
        return row({u"sample"_s, s.name, s.location, IsoTime(s.taken), QString(),
                    QString::number(s.cpuSeconds, 'f', 3), QString::number(s.realSeconds, 'f', 3),
                    QString::number(s.progress, 'f', 6), s.good ? u"1"_s : u"0"_s, QString(),
                    QString(), QString(), QString()});
    });
}

QString ExportHistoryFile(const HistoryStore* store, const QString& path, qint64 since,
                          qint64 until)
{
    const QString where = QDir::toNativeSeparators(path);
    if (!store)
        return u"No history is kept."_s;
    // A device, a pipe or a socket is written as it is: a file put in its place would replace
    // it (as root, /dev/full itself), and its own errors would go untold.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        QFile device(path);
        const bool written = device.open(QIODevice::WriteOnly) &&
                             store->ExportCsv(device, since, until) && device.flush();
        const QString reason = device.errorString();
        device.close();
        if (!written || device.error() != QFileDevice::NoError)
            return u"The history could not be written to %1: %2"_s.arg(where, reason);
        return {};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return u"The history could not be written to %1: %2"_s.arg(where, file.errorString());
    if (!store->ExportCsv(file, since, until) || !file.commit())
        return u"The history could not be written to %1: %2"_s.arg(where, file.errorString());
    return {};
}
