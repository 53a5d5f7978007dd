#pragma once

#include <QByteArray>

#include <QString>

#include <optional>

// Which file a client directory was read from: a classic client's state.sah, or a BOINC task
// slot's boinc_task_state.xml.
enum class StateFormat
{
    Classic,
    TaskSlot
};

// One value looked up in a state file.
struct StateValue
{
    bool found = false;           // a line with this name exists
    std::optional<double> number; // its value, when it converts
};

struct StateFileValues
{
    StateValue prog;
    StateValue cpu;
    // The task the figures belong to, where the file names it (a task slot's result name);
    // empty for a classic client, whose file names none.
    QString task;
    // Where a task slot's reading says so: the task's project and the deadline for its report
    // (Unix seconds, 0 when not known).
    QString project;
    double deadline = 0;
    // The task's application, where the reading names it (a BOINC client read over its port).
    QString application;
};

// Finds "prog" and "cpu" in the text of a state.sah: lines end at CR, LF or CR LF; the name is
// the text before the first '=', compared ignoring case; the first matching line wins. A line
// that is not ended by a line terminator was cut by a rewrite of the file in progress, so its
// value never converts. Neither does a "prog" outside 0 to 1, or a "cpu" that is negative or
// above MaxCpuSeconds.
constexpr double MaxCpuSeconds = 1e9;
constexpr const char* ClassicStateFileName = "state.sah";
StateFileValues ParseStateFile(const QByteArray& text);

// Whether a value can come from a working client: a progress is a fraction, and CPU time on one
// task is hours, not centuries. Anything else is a damaged file, and taking it would break every
// rate.
bool ProgressInRange(double value);
bool CpuSecondsInRange(double value);

// Converts a decimal number as written in the state file: spaces, optional sign, digits with an
// optional '.' and fraction (at least one digit in all), optional exponent, spaces. '.' is the
// separator whatever the locale. Anything else, and a number out of the range of a double,
// fails.
std::optional<double> ConvertStateNumber(const char* begin, const char* end);
