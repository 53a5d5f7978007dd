#pragma once

class QCoreApplication;

#include <QString>

#include <optional>

// The program's command line: --help, --version and --export-history, which need no display;
// --metrics and --no-window, which serve the figures, with or without the window.
namespace CommandLine {
// Names and version the program is known by; set on whichever application object runs.
void SetIdentity(QCoreApplication& app);
// Whether the arguments ask only for information (help or version).
bool AsksForInformation(int argc, char** argv);
// Prints what was asked for, or the error about the arguments, and returns the exit code. Runs
// without a display.
int PrintInformation(int argc, char** argv);
// Whether the arguments ask for the history to be exported.
bool AsksForExport(int argc, char** argv);
// Writes the history as CSV to the file named (or standard output for "-"), from --since on;
// returns the exit code. Runs without a display, beside a running window too.
int ExportHistory(int argc, char** argv);
// Whether the program is to run without a window (set before the application object is made).
bool AsksForNoWindow(int argc, char** argv);
// What the arguments ask of a run with the window system.
struct RunChoice
{
    std::optional<QString> metrics; // ADDRESS:PORT to serve the figures at
    bool noWindow = false;
};
// Checks the arguments left after the window system took its own; an unknown one ends the
// program with a message, as any command-line program does.
RunChoice Check(QCoreApplication& app);
// Why the choice cannot run, as a sentence; empty when it can.
QString Refusal(const RunChoice& choice);
} // namespace CommandLine
