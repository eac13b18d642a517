/*
 * Folds a scheduler log into one record per job: each matching line adds its program or its
 * options to the entry of the job it names. Lines of different jobs may interleave, since the id
 * on the line picks the entry.
 */
#include "cupsjoblog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

std::map<int, CupsJobLog::Job> CupsJobLog::read(const QString &path)
{
    std::map<int, Job> jobs;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) {
        return jobs;
    }
    // D [17/Dec/2026:09:08:34 +0000] [Job 1] argv[5]="finishings=3 number-up=1 ..."
    // I [17/Dec/2026:09:08:34 +0000] [Job 1] Started filter /usr/lib/cups/filter/imagetoraster (PID 216)
    static const QRegularExpression line(
        QStringLiteral(R"re(\[Job (\d+)\] (?:Started (filter|backend) (\S+) \(PID|argv\[5\]="(.*)"$))re"));
    while (!log.atEnd()) {
        const QByteArray text = log.readLine().trimmed();
        // A cheap byte test spares lines without a job tag the UTF-8 conversion and the regular
        // expression.
        if (!text.contains("[Job ")) {
            continue;
        }
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (!match.hasMatch()) {
            continue;
        }
        Job &job = jobs[match.captured(1).toInt()];
        // Group 2 takes part only in the "Started" form; an argv[5] line leaves it empty and falls
        // to the branch that keeps the first non-empty options.
        if (match.capturedLength(2) > 0) {
            const QString program = QFileInfo(match.captured(3)).fileName();
            job.programs.append(match.captured(2) == QLatin1String("backend")
                    ? QStringLiteral("backend ") + program
                    : program);
        } else if (job.options.isEmpty()) {
            job.options = match.captured(4).toUtf8();
        }
    }
    return jobs;
}

QString CupsJobLog::testEnvironmentPath()
{
    return QDir(qEnvironmentVariable("FRAMELIGHT_TEST_TMP")).filePath(QStringLiteral("cups/log/error_log"));
}
