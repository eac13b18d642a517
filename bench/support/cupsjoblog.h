#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

/// What cupsd's error log (LogLevel debug) tells of each job: the filters and the backend it started, in
/// order, and the options it passed them (argv[5]).
struct CupsJobLog
{
    struct Job
    {
        /// File names of the programs, a backend marked as "backend <name>".
        QStringList programs;
        QByteArray options;

        /// Whether argv[5] holds `option` ("PageSize=w288h432") as one of its words.
        bool hasOption(const QByteArray &option) const { return options.split(' ').contains(option); }
    };

    /// The jobs of the log at `path` by id; empty when it cannot be read.
    static std::map<int, Job> read(const QString &path);
    /// The error log of the test environment's scheduler ($FRAMELIGHT_TEST_TMP/cups/log/error_log).
    static QString testEnvironmentPath();
};
