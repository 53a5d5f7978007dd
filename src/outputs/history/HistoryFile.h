#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The history's file: its connections, its checks and its schema, brought up to date one step
// at a time.
namespace HistoryFile {
QString NewConnectionName();
// Runs statements separated by semicolons; false at the first that fails.
bool Exec(QSqlDatabase& db, const QString& statements);
std::optional<qint64> Scalar(QSqlDatabase& db, const QString& statement);
// Brings the file up to HistoryStore::SchemaVersion, each step in a transaction of its own.
bool Migrate(QSqlDatabase& db);
// Whether the file's pages are sound; false for a file that is not a database at all. Without
// the full check, only the file's header and schema are read.
bool Sound(QSqlDatabase& db, bool fullCheck);
QSqlDatabase AddConnection(const QString& connection, const QString& path);
// Opens the file and checks it; the connection is removed again when that fails.
bool OpenChecked(const QString& connection, const QString& path, bool fullCheck);
// The schema's first version, as the oldest files were made (for the tests of migrating).
bool MakeFirstVersion(QSqlDatabase& db);
} // namespace HistoryFile
