#include "MetricsExposition.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

struct Family
{
    const char* name;
    const char* type;
    const char* help;
};

// The shortest text that reads back as the same double, as Prometheus writes its own figures.
void AppendNumber(QByteArray& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr - buffer);
}

void AppendHeader(QByteArray& out, const Family& family)
{
    out += "# HELP ";
    out += family.name;
    out += ' ';
    out += family.help;
    out += "\n# TYPE ";
    out += family.name;
    out += ' ';
    out += family.type;
    out += '\n';
}

// A client's label set, written once for all its lines.
QByteArray Labels(const ClientMetrics& client)
{
    return "{name=\"" + MetricsExposition::EscapeLabelValue(client.name) + "\",computer=\"" +
           MetricsExposition::EscapeLabelValue(client.computer) + "\",location=\"" +
           MetricsExposition::EscapeLabelValue(client.location) + "\"}";
}

template <typename Value>
void AppendClientFamily(QByteArray& out, const Family& family,
                        const std::vector<ClientMetrics>& clients,
                        const std::vector<QByteArray>& labels, Value value)
{
    AppendHeader(out, family);
    for (size_t i = 0; i < clients.size(); ++i) {
        const double figure = value(clients[i]);
        if (figure < 0)
            continue;
        out += family.name;
        out += labels[i];
        out += ' ';
        AppendNumber(out, figure);
        out += '\n';
    }
}

void AppendSingle(QByteArray& out, const Family& family, double value)
{
    AppendHeader(out, family);
    out += family.name;
    out += ' ';
    AppendNumber(out, value);
    out += '\n';
}

// Writes one labelled series a line: name{labels} value.
void AppendSeries(QByteArray& out, const char* name, const QByteArray& labels, double value)
{
    out += name;
    out += labels;
    out += ' ';
    AppendNumber(out, value);
    out += '\n';
}

QByteArray BoincLabels(std::initializer_list<std::pair<const char*, QString>> labels)
{
    QByteArray text = "{";
    for (const auto& [name, value] : labels) {
        if (text.size() > 1)
            text += ',';
        text += name;
        text += "=\"";
        text += MetricsExposition::EscapeLabelValue(value);
        text += '"';
    }
    return text + '}';
}

void AppendBoinc(QByteArray& out, const MetricsSnapshot& snapshot)
{
    if (snapshot.boincComputers.empty())
        return;
    AppendHeader(out, {"vantorel_boinc_computer_up", "gauge",
                       "1 when the BOINC computer answered its last reading."});
    for (const BoincComputerMetrics& c : snapshot.boincComputers)
        AppendSeries(out, "vantorel_boinc_computer_up", BoincLabels({{"computer", c.computer}}),
                     c.answering ? 1 : 0);
    AppendHeader(out,
                 {"vantorel_boinc_tasks", "gauge", "Tasks the BOINC computer holds, by state."});
    for (const BoincComputerMetrics& c : snapshot.boincComputers)
        for (const auto& [state, count] : c.tasksByState)
            AppendSeries(out, "vantorel_boinc_tasks",
                         BoincLabels({{"computer", c.computer}, {"state", state}}), count);
    AppendHeader(out, {"vantorel_boinc_tasks_finished_total", "counter",
                       "Tasks that finished without error while watched."});
    for (const BoincProjectMetrics& p : snapshot.boincProjects)
        AppendSeries(out, "vantorel_boinc_tasks_finished_total",
                     BoincLabels({{"computer", p.computer}, {"project", p.project}}), p.finished);
    AppendHeader(out, {"vantorel_boinc_tasks_failed_total", "counter",
                       "Tasks that ended in error or were aborted while watched."});
    for (const BoincProjectMetrics& p : snapshot.boincProjects)
        AppendSeries(out, "vantorel_boinc_tasks_failed_total",
                     BoincLabels({{"computer", p.computer}, {"project", p.project}}), p.failed);
    AppendHeader(out, {"vantorel_boinc_task_progress_ratio", "gauge",
                       "Progress of each running task, from 0 to 1, by its slot."});
    for (const BoincTaskMetrics& t : snapshot.boincTasks)
        AppendSeries(out, "vantorel_boinc_task_progress_ratio",
                     BoincLabels({{"computer", t.computer},
                                  {"project", t.project},
                                  {"slot", QString::number(t.slot)}}),
                     t.progress);
}

} // namespace

namespace MetricsExposition {

QByteArray Text(const MetricsSnapshot& snapshot)
{
    const std::vector<ClientMetrics>& clients = snapshot.clients;
    std::vector<QByteArray> labels;
    labels.reserve(clients.size());
    qsizetype labelBytes = 0;
    for (const ClientMetrics& client : clients) {
        labels.push_back(Labels(client));
        labelBytes += labels.back().size();
    }
    QByteArray out;
    out.reserve(4096 + 8 * (labelBytes + qsizetype(clients.size()) * 64));
    AppendClientFamily(out,
                       {"vantorel_client_progress_ratio", "gauge",
                        "Progress of the client's current work unit, from 0 to 1."},
                       clients, labels, [](const ClientMetrics& c) { return c.progress; });
    AppendClientFamily(out,
                       {"vantorel_client_work_unit_cpu_seconds", "gauge",
                        "CPU time spent on the client's current work unit."},
                       clients, labels, [](const ClientMetrics& c) { return c.cpuSeconds; });
    AppendClientFamily(out,
                       {"vantorel_client_work_units_finished_total", "counter",
                        "Work units the client finished while watched."},
                       clients, labels,
                       [](const ClientMetrics& c) { return double(c.workUnitsFinished); });
    AppendClientFamily(out,
                       {"vantorel_client_seconds_per_work_unit", "gauge",
                        "Time one work unit takes the client at its current rate."},
                       clients, labels, [](const ClientMetrics& c) {
                           return c.secondsPerWorkUnit > 0 ? c.secondsPerWorkUnit : -1.0;
                       });
    AppendClientFamily(out,
                       {"vantorel_client_stalled", "gauge",
                        "1 when the client's progress has not moved for the stall time."},
                       clients, labels,
                       [](const ClientMetrics& c) { return c.stalled ? 1.0 : 0.0; });
    AppendClientFamily(
        out,
        {"vantorel_client_failing", "gauge", "1 when the client's state file could not be read."},
        clients, labels, [](const ClientMetrics& c) { return c.failing ? 1.0 : 0.0; });
    AppendClientFamily(out,
                       {"vantorel_client_not_answering", "gauge",
                        "1 when a reading asked of the client is overdue."},
                       clients, labels,
                       [](const ClientMetrics& c) { return c.notAnswering ? 1.0 : 0.0; });
    AppendClientFamily(out,
                       {"vantorel_client_last_good_reading_age_seconds", "gauge",
                        "Time since the client was last read whole."},
                       clients, labels,
                       [](const ClientMetrics& c) { return c.lastGoodReadingAge; });
    AppendSingle(out, {"vantorel_clients", "gauge", "Clients watched."}, double(clients.size()));
    AppendSingle(out,
                 {"vantorel_work_units_per_second", "gauge",
                  "Work units all clients finish per second at their current rates."},
                 snapshot.workUnitsPerSecond);
    AppendSingle(out,
                 {"vantorel_samples_taken_total", "counter",
                  "Sampling passes taken since the program started."},
                 double(snapshot.samplesTaken));
    if (snapshot.passSeconds >= 0)
        AppendSingle(out,
                     {"vantorel_sampling_pass_duration_seconds", "gauge",
                      "Time from the start of the last sampling pass to its last reading."},
                     snapshot.passSeconds);
    AppendBoinc(out, snapshot);
    return out;
}

QByteArray EscapeLabelValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString PublicLocation(const QString& location)
{
    // scheme://userinfo@rest: everything before the last '@' of the authority is userinfo.
    static const QRegularExpression withLogin(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/]*@"));
    QString shown = location;
    shown.replace(withLogin, QStringLiteral("\\1"));
    return shown;
}

} // namespace MetricsExposition
