#pragma once

#include <QSqlDatabase>
#include <QString>

/// The history database's layout and its migrations. The file's version is SQLite's `PRAGMA user_version`
/// (0 for a new file); each step takes a database of one version to the next inside one transaction, so a
/// file is always at a version some relay wrote.
///
/// Version 1: `prints` (one row per print request) and `jobs` (the scheduler's jobs of each print).
/// Version 2: the kept photo of each print (`photo_file`, `photo_size`), `meta` (the start of the event)
/// and an index on the time.
/// Version 3: the print's own id (`submission`, the UUID the relay names its job with), unique where set.
namespace HistorySchema {

inline constexpr int kCurrentVersion = 3;

/// The version of an open database, or -1 when it cannot be read (not a database).
int version(QSqlDatabase &db);

/// Brings `db` from its version up to `target` (at most kCurrentVersion). False with `error` set when a step
/// failed (that step is rolled back) or the file is newer than this relay knows.
bool migrate(QSqlDatabase &db, QString &error, int target = kCurrentVersion);

} // namespace HistorySchema
