/*
 * Builds and upgrades the history's tables by running, in order, the steps between the file's
 * version and the wanted one. Each step and its new version number are committed together, so an
 * interrupted upgrade resumes at the step that did not finish.
 */
#include "historyschema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <array>

namespace {

// Each step's statements, from version i to i + 1. A released step never changes: a file that went through it
// must look exactly like one made by it. Changes go into a new step.
const std::array<QStringList, HistorySchema::kCurrentVersion> kSteps {
    QStringList {
        QStringLiteral("CREATE TABLE prints ("
                       " id INTEGER PRIMARY KEY,"
                       " time INTEGER NOT NULL," // milliseconds since the epoch, UTC
                       " transport TEXT NOT NULL,"
                       " kind TEXT NOT NULL,"
                       " copies INTEGER NOT NULL,"
                       " sheets INTEGER NOT NULL,"
                       " user_id TEXT,"
                       " app_version TEXT,"
                       " device_id TEXT,"
                       " printer TEXT NOT NULL DEFAULT '',"
                       " state TEXT NOT NULL,"
                       " error TEXT NOT NULL DEFAULT '',"
                       " thumbnail BLOB,"
                       " reprint_of INTEGER)"),
        QStringLiteral("CREATE TABLE jobs ("
                       " print_id INTEGER NOT NULL REFERENCES prints(id) ON DELETE CASCADE,"
                       " job_id INTEGER NOT NULL,"
                       " state TEXT NOT NULL,"
                       " PRIMARY KEY (print_id, job_id))"),
        QStringLiteral("CREATE INDEX prints_state ON prints(state)"),
    },
    QStringList {
        QStringLiteral("ALTER TABLE prints ADD COLUMN photo_file TEXT"),
        QStringLiteral("ALTER TABLE prints ADD COLUMN photo_size INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("CREATE INDEX prints_time ON prints(time)"),
        QStringLiteral("CREATE INDEX jobs_job ON jobs(job_id)"),
        QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
    },
    QStringList {
        QStringLiteral("ALTER TABLE prints ADD COLUMN submission TEXT"),
        // SQLite lets any number of rows have no submission.
        QStringLiteral("CREATE UNIQUE INDEX prints_submission ON prints(submission)"),
    },
};

} // namespace

// A new, empty file answers 0, so it goes through every step like an old one; -1 is kept apart for
// a file that gives no answer.
int HistorySchema::version(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        return -1;
    }
    return query.value(0).toInt();
}

// A file at version 1 with target 3 runs kSteps[1] and kSteps[2], committing version 2 and then 3.
// A target at or below the file's version runs nothing and succeeds; there is no way down.
bool HistorySchema::migrate(QSqlDatabase &db, QString &error, int target)
{
    const int from = version(db);
    if (from < 0) {
        error = db.lastError().text();
        return false;
    }
    // Checked before anything is written, so a newer layout is left untouched.
    if (from > kCurrentVersion) {
        error = QStringLiteral("the history was written by a newer relay (version %1, this one knows %2)")
                    .arg(from)
                    .arg(kCurrentVersion);
        return false;
    }
    // The index is the version the step starts from, which is why step + 1 is written as the new
    // version.
    for (int step = from; step < std::min(target, kCurrentVersion); ++step) {
        if (!db.transaction()) {
            error = db.lastError().text();
            return false;
        }
        QSqlQuery query(db);
        QStringList statements = kSteps[step];
        // PRAGMA takes no bound values; the number is ours.
        statements.append(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                error = QStringLiteral("migration to version %1: %2")
                            .arg(step + 1)
                            .arg(query.lastError().text());
                // The statement is ended first, as one still active can stand in the way of the
                // rollback.
                query.finish();
                db.rollback();
                return false;
            }
        }
        query.finish();
        // The version number is part of the transaction too: tables and number change together or
        // not at all.
        if (!db.commit()) {
            error = db.lastError().text();
            return false;
        }
    }
    return true;
}
