#pragma once

#include <QString>

class HistoryStore;

// Writes the samples and work units of [since, until) to path as CSV, for the window's Export
// and the command line's --export-history: a file is replaced whole only once written whole; a
// device, a pipe or a socket is written in place. The failure, if any, as a sentence for the
// user. Any thread.
QString ExportHistoryFile(const HistoryStore* store, const QString& path, qint64 since,
                          qint64 until);
