/*
 * Builds a metrics page in the Prometheus text format from one snapshot. Text goes family by
 * family: each gets its HELP and TYPE lines, then one line per client or a single figure, all
 * appended to one byte array. A negative client figure stands for "not known" and drops that
 * client's line while the header stays. Label values are escaped on the way out. Text writes
 * locations as the snapshot gives them; PublicLocation is the separate step that cuts a login out
 * of a URL.
 */
#include "MetricsExposition.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The pointers are not owned: they must outlive the call, as the string literals in Text do.
struct Family
{
    const char* name;
    const char* type;
    const char* help;
};

// Shortest text that reads back as the same double, as Prometheus writes its own figures.
void AppendNumber(QByteArray& out, double value)
{
    // printf would write "nan" and "inf" here; the format spells them NaN, +Inf and -Inf.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    // The longest %.17g text has 24 characters (sign, 17 digits, point, "e-308"), so 32 bytes hold
    // it with its end mark.
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // %.17g always round-trips; a shorter form is tried first to keep the page small.
    char shorter[32];
    const int shortLength = std::snprintf(shorter, sizeof shorter, "%.15g", value);
    // 0.1 reads back from "0.1" and stays short. The sum 0.1 + 0.2 gives "0.3" at 15 digits, which
    // is another double, so 0.30000000000000004 is written instead.
    if (std::strtod(shorter, nullptr) == value)
        out.append(shorter, shortLength);
    else
        out.append(buffer, length);
}

// The help text goes out unescaped, so it must hold no line break or backslash.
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

// Name, computer and location together tell one client's series from another's, so a change to
// this set starts new series for whoever stores them.
void AppendLabels(QByteArray& out, const ClientMetrics& client)
{
    out += "{name=\"";
    out += MetricsExposition::EscapeLabelValue(client.name);
    out += "\",computer=\"";
    out += MetricsExposition::EscapeLabelValue(client.computer);
    out += "\",location=\"";
    out += MetricsExposition::EscapeLabelValue(client.location);
    out += "\"}";
}

// The value function maps a client to its figure, or to a negative number to leave the client out
// of this family.
template <typename Value>
void AppendClientFamily(QByteArray& out, const Family& family,
                        const std::vector<ClientMetrics>& clients, Value value)
{
    AppendHeader(out, family);
    for (const ClientMetrics& client : clients) {
        const double figure = value(client);
        // NaN is not less than 0, so it passes this test and is written as NaN.
        if (figure < 0)
            continue;
        out += family.name;
        AppendLabels(out, client);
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

} // namespace

namespace MetricsExposition {

QByteArray Text(const MetricsSnapshot& snapshot)
{
    const std::vector<ClientMetrics>& clients = snapshot.clients;
    QByteArray out;
    // Room for a usual page, to spare regrowing: 10 clients reserve 14024 bytes. It is no limit;
    // longer names only make the array grow.
    out.reserve(int(1024 + clients.size() * 1300));
    AppendClientFamily(out,
                       {"vantorel_client_progress_ratio", "gauge",
                        "Progress of the client's current work unit, from 0 to 1."},
                       clients, [](const ClientMetrics& c) { return c.progress; });
    AppendClientFamily(out,
                       {"vantorel_client_work_unit_cpu_seconds", "gauge",
                        "CPU time spent on the client's current work unit."},
                       clients, [](const ClientMetrics& c) { return c.cpuSeconds; });
    AppendClientFamily(out,
                       {"vantorel_client_work_units_finished_total", "counter",
                        "Work units the client finished while watched."},
                       clients, [](const ClientMetrics& c) { return double(c.workUnitsFinished); });
    AppendClientFamily(out,
                       {"vantorel_client_seconds_per_work_unit", "gauge",
                        "Time one work unit takes the client at its current rate."},
                       clients, [](const ClientMetrics& c) {
                           // A rate that is not known must not show as 0, which would claim that a
                           // work unit takes no time; -1 drops the line.
                           return c.secondsPerWorkUnit > 0 ? c.secondsPerWorkUnit : -1.0;
                       });
    // The yes-or-no figures map to 1 or 0, never below, so a client that is well still has its
    // line with 0.
    AppendClientFamily(out,
                       {"vantorel_client_stalled", "gauge",
                        "1 when the client's progress has not moved for the stall time."},
                       clients, [](const ClientMetrics& c) { return c.stalled ? 1.0 : 0.0; });
    AppendClientFamily(
        out,
        {"vantorel_client_failing", "gauge", "1 when the client's state file could not be read."},
        clients, [](const ClientMetrics& c) { return c.failing ? 1.0 : 0.0; });
    AppendClientFamily(out,
                       {"vantorel_client_not_answering", "gauge",
                        "1 when a reading asked of the client is overdue."},
                       clients, [](const ClientMetrics& c) { return c.notAnswering ? 1.0 : 0.0; });
    AppendClientFamily(out,
                       {"vantorel_client_last_good_reading_age_seconds", "gauge",
                        "Time since the client was last read whole."},
                       clients, [](const ClientMetrics& c) { return c.lastGoodReadingAge; });
    // Written for an empty snapshot too, as 0, where the client families above have only their
    // headers.
    AppendSingle(out, {"vantorel_clients", "gauge", "Clients watched."}, double(clients.size()));
    AppendSingle(out,
                 {"vantorel_work_units_per_second", "gauge",
                  "Work units all clients finish per second at their current rates."},
                 snapshot.workUnitsPerSecond);
    AppendSingle(out,
                 {"vantorel_samples_taken_total", "counter",
                  "Sampling passes taken since the program started."},
                 double(snapshot.samplesTaken));
    // A negative duration leaves out the whole family, header included, unlike a client figure
    // that is not known.
    if (snapshot.passSeconds >= 0)
        AppendSingle(out,
                     {"vantorel_sampling_pass_duration_seconds", "gauge",
                      "Time from the start of the last sampling pass to its last reading."},
                     snapshot.passSeconds);
    return out;
}

// Backslash, double quote and line break are the characters the format wants escaped inside a
// label: C:\run goes out as C:\\run. Working byte by byte is sound, because the bytes of a longer
// UTF-8 character are all 0x80 or above and match none of the cases.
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

// Returns a location fit to be shown, without its login. A text that does not begin with a scheme,
// such as a plain directory, comes back unchanged.
QString PublicLocation(const QString& location)
{
    // scheme://userinfo@rest: everything before the last '@' of the authority is userinfo.
    static const QRegularExpression withLogin(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/]*@"));
    QString shown = location;
    // The group puts the scheme back. The match is greedy but stops at the first slash:
    // "a:b@c@server" after the scheme leaves "server", and an "@" further down the path stays.
    shown.replace(withLogin, QStringLiteral("\\1"));
    return shown;
}

} // namespace MetricsExposition
