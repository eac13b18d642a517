/*
 * Drives a LocalReporter against a temporary folder and reads back the JSON-lines files it leaves
 * there. The tests call start() with a folder, log records directly or through the analytics
 * service, and call waitUntilWritten() before they look at a file, since a read made earlier could
 * miss records. Between them they cover what a line holds, records made before start(), rotation
 * by size, recovery after a failed write and the cutting of long texts.
 */
#include "localreporter.h"
#include "logcapture.h"
#include "reportinganalyticsservice.h"
#include "reportingservice.h"
#include "reportingtestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using reportingtest::readLines;

namespace {

// The path of the file being written now; rotated files carry a number in their name and are
// looked up separately.
QString logOf(const QTemporaryDir &dir)
{
    return QDir(dir.path()).filePath(QStringLiteral("reports.jsonl"));
}

} // namespace

TEST(LocalReporter, ForwardedEventsAndErrorsBecomeOneLineEach)
{
    QTemporaryDir dir;
    LocalReporter reporter;
    reporter.start(dir.path(), LocalReporter::Component::none);
    // Declared after the reporter it is built on, so it is destroyed first.
    ReportingService service(std::make_unique<ReportingAnalyticsService>(reporter));

    // The last value holds a line break and quotes. readLines() splits at every raw newline, so
    // the break has to be escaped in the file or this event would become two broken lines and the
    // count of three below would fail.
    service.analyticsService().logEvent(QStringLiteral("image_printed"),
        { { QStringLiteral("type"), QStringLiteral("strip") },
            { QStringLiteral("count"), QStringLiteral("0") },
            { QStringLiteral("user_id"), QStringLiteral("line\nbreak \"quoted\"") } });
    service.analyticsService().logEvent(QStringLiteral("empty"), {});
    // Nested in the outer error below, to check that causes are written inside their error's own
    // line and not as further records.
    const Error inner(QStringLiteral("PrintServerError"), 1, QStringLiteral("Port 11000 is already in use."));
    service.analyticsService().recordNonFatalError(Error(QStringLiteral("ComposedPrintServer.Error"), 0,
        QStringLiteral("Unable to start Wireless Printer. Port 11000 is already in use."), {}, { inner }));
    reporter.waitUntilWritten();

    const QList<QJsonObject> lines = readLines(logOf(dir));
    // ASSERT rather than EXPECT: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0][QStringLiteral("kind")].toString(), QStringLiteral("event"));
    EXPECT_EQ(lines[0][QStringLiteral("name")].toString(), QStringLiteral("image_printed"));
    const QJsonObject attributes = lines[0][QStringLiteral("attributes")].toObject();
    EXPECT_EQ(attributes.size(), 3);
    EXPECT_EQ(attributes[QStringLiteral("type")].toString(), QStringLiteral("strip"));
    EXPECT_EQ(attributes[QStringLiteral("count")].toString(), QStringLiteral("0"));
    EXPECT_EQ(attributes[QStringLiteral("user_id")].toString(), QStringLiteral("line\nbreak \"quoted\""));
    EXPECT_FALSE(lines[0][QStringLiteral("time")].toString().isEmpty());

    EXPECT_EQ(lines[1][QStringLiteral("name")].toString(), QStringLiteral("empty"));
    EXPECT_TRUE(lines[1][QStringLiteral("attributes")].toObject().isEmpty());

    EXPECT_EQ(lines[2][QStringLiteral("kind")].toString(), QStringLiteral("non_fatal_error"));
    EXPECT_EQ(lines[2][QStringLiteral("domain")].toString(), QStringLiteral("ComposedPrintServer.Error"));
    EXPECT_EQ(lines[2][QStringLiteral("code")].toInteger(), 0);
    EXPECT_EQ(lines[2][QStringLiteral("description")].toString(),
        QStringLiteral("Unable to start Wireless Printer. Port 11000 is already in use."));
    const QJsonArray underlying = lines[2][QStringLiteral("underlying_errors")].toArray();
    ASSERT_EQ(underlying.size(), 1);
    EXPECT_EQ(
        underlying[0].toObject()[QStringLiteral("domain")].toString(), QStringLiteral("PrintServerError"));
}

TEST(LocalReporter, RecordsMadeBeforeStartAreWrittenInOrderAndBounded)
{
    QTemporaryDir dir;
    LocalReporter::Limits limits;
    // Five events meet room for three, so the oldest two (0 and 1) are dropped and 2, 3 and 4
    // remain.
    limits.maxPendingRecords = 3;
    LocalReporter reporter(limits);
    for (int i = 0; i < 5; ++i) {
        reporter.logCustomEvent(QStringLiteral("event %1").arg(i), {});
    }
    // Must return even though no folder is known yet; the pending records stay in memory and no
    // file appears.
    reporter.waitUntilWritten();
    EXPECT_FALSE(QFileInfo::exists(logOf(dir)));

    reporter.start(dir.path(), LocalReporter::Component::none);
    // Logged right after start() without waiting, so it checks that the pending records still go
    // ahead of new ones.
    reporter.logCustomEvent(QStringLiteral("after start"), {});
    reporter.waitUntilWritten();

    QStringList names;
    for (const QJsonObject &line : readLines(logOf(dir))) {
        names << line[QStringLiteral("name")].toString();
    }
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("event 2"), QStringLiteral("event 3"), QStringLiteral("event 4"),
            QStringLiteral("after start") }));
}

TEST(LocalReporter, RotatesBeforeTheFileOutgrowsItsLimitAndKeepsTheNewestFiles)
{
    QTemporaryDir dir;
    LocalReporter::Limits limits;
    // Small enough that 60 events force many rotations: three files of 400 bytes hold at most 1200
    // bytes, or 20 per event, and a record with its kind, name, time and attributes is longer than
    // that.
    limits.maxFileBytes = 400;
    limits.rotatedFiles = 2;
    LocalReporter reporter(limits);
    reporter.start(dir.path(), LocalReporter::Component::none);
    constexpr int kEvents = 60;
    for (int i = 0; i < kEvents; ++i) {
        reporter.logCustomEvent(QStringLiteral("event"), { { QStringLiteral("n"), QString::number(i) } });
    }
    reporter.waitUntilWritten();

    // The whole folder is compared, so a leftover third rotated file would fail the test too.
    // Digits sort before letters, which puts reports.jsonl last.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
        QStringList({ QStringLiteral("reports.1.jsonl"), QStringLiteral("reports.2.jsonl"),
            QStringLiteral("reports.jsonl") }));
    // Oldest file first: the numbers run on without a gap and end with the last event.
    QList<int> numbers;
    // A higher number means an older file, so the current log comes last.
    for (const QString &name : { QStringLiteral("reports.2.jsonl"), QStringLiteral("reports.1.jsonl"),
             QStringLiteral("reports.jsonl") }) {
        const QString path = QDir(dir.path()).filePath(name);
        EXPECT_LE(QFileInfo(path).size(), limits.maxFileBytes) << name.toStdString();
        for (const QJsonObject &line : readLines(path)) {
            numbers << line[QStringLiteral("attributes")].toObject()[QStringLiteral("n")].toString().toInt();
        }
    }
    // Guards back() and front(), which need a non-empty list.
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.back(), kEvents - 1);
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    // Event 0 must be gone; otherwise nothing was discarded and the limit on rotated files was not
    // exercised.
    EXPECT_GT(numbers.front(), 0);
}

// A record that cannot be written is lost with a warning that names the file and says why; once the obstacle
// is gone the next record is written.
TEST(LocalReporter, ARecordThatCannotBeWrittenIsLostWithAWarning)
{
    const struct
    {
        // Shown by SCOPED_TRACE, so that a failure tells which row it belongs to.
        const char *name;
        // Puts the obstacle in place before the reporter starts; unblock takes it away while the
        // same reporter keeps running. Both return false when the setup itself fails, which ends
        // the test.
        std::function<bool(const QString &folder)> block;
        std::function<bool(const QString &folder)> unblock;
        // Whether the folder exists despite the obstacle. If not, a warning about the folder comes
        // before the one about the record.
        bool folderCreated;
    } rows[] = {
        { "a file where the folder belongs",
            [](const QString &folder) {
                // Opening for writing creates an empty file at the folder's path; the destructor
                // closes it.
                QFile file(folder);
                return file.open(QIODevice::WriteOnly);
            },
            [](const QString &folder) { return QFile::remove(folder) && QDir().mkpath(folder); }, false },
        { "a folder where the log belongs",
            [](const QString &folder) {
                // Creates the reports folder as well, so only opening the log fails: a directory
                // cannot be opened for writing.
                return QDir().mkpath(QDir(folder).filePath(QStringLiteral("reports.jsonl")));
            },
            [](const QString &folder) { return QDir(folder).rmdir(QStringLiteral("reports.jsonl")); }, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        // A child of the temporary folder, because the folder's own path has to be free for the
        // first row to put a file there.
        const QString folder = QDir(root.path()).filePath(QStringLiteral("reports"));
        const QString log = QDir(folder).filePath(QStringLiteral("reports.jsonl"));
        ASSERT_TRUE(row.block(folder));

        // Installed before the reporter exists and destroyed after it, so warnings from start()
        // onwards are caught. Each row has its own capture and counts from zero.
        testsupport::LogCapture capture;
        LocalReporter reporter;
        reporter.start(folder, LocalReporter::Component::none);
        reporter.logCustomEvent(QStringLiteral("lost"), {});
        reporter.waitUntilWritten();
        const std::vector<QString> warnings = capture.texts("framelight.reporting", QtWarningMsg);
        // One warning for the lost record, plus one for the folder in the first row. The check
        // also protects front() and back() below.
        ASSERT_EQ(warnings.size(), row.folderCreated ? 1u : 2u);
        if (!row.folderCreated) {
            EXPECT_TRUE(
                warnings.front().startsWith(QStringLiteral("Cannot create the report folder %1").arg(folder)))
                << warnings.front().toStdString();
        }
        const QString notRecorded = QStringLiteral("Report not recorded: cannot open %1: ").arg(log);
        EXPECT_TRUE(warnings.back().startsWith(notRecorded)) << warnings.back().toStdString();
        // The reason's wording is not compared, only that some text follows the prefix.
        EXPECT_GT(warnings.back().size(), notRecorded.size()) << "the reason is missing";

        ASSERT_TRUE(row.unblock(folder));
        reporter.logCustomEvent(QStringLiteral("kept"), {});
        reporter.waitUntilWritten();
        // An unchanged count means the successful write warned about nothing.
        EXPECT_EQ(capture.texts("framelight.reporting", QtWarningMsg).size(), warnings.size());
        const QList<QJsonObject> lines = readLines(log);
        // Just one line: the lost record is not kept and written later.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0][QStringLiteral("name")].toString(), QStringLiteral("kept"));
    }
}

// An app decides what the ids of its requests hold: a huge one still makes one short line, cut where a
// character ends; short texts and values of other kinds are kept whole.
TEST(LocalReporter, LongTextAttributesAreCutSoThatARecordStaysALine)
{
    QTemporaryDir dir;
    LocalReporter reporter;
    reporter.start(dir.path(), LocalReporter::Component::none);
    const QString huge(8 * 1024 * 1024, QLatin1Char('x'));
    // A character outside the BMP at the cut: half of its pair must not be left behind.
    QString emoji = QString(LocalReporter::kMaxAttributeLength - 2, QLatin1Char('e')) + QStringLiteral("😀😀");
    // Exactly at the limit, so it must come through without a cut or an ellipsis.
    const QString exact(LocalReporter::kMaxAttributeLength, QLatin1Char('k'));
    reporter.logCustomEvent(QStringLiteral("request_refused"),
        { { QStringLiteral("user_id"), huge }, { QStringLiteral("device_id"), emoji },
            { QStringLiteral("app_version"), exact }, { QStringLiteral("count"), 3 } });
    reporter.waitUntilWritten();

    // Three texts of about the limit's length, nearly all ASCII and so one byte per character,
    // leave a fourth share and 1024 bytes for the keys and other fields.
    EXPECT_LT(QFileInfo(logOf(dir)).size(), 4 * LocalReporter::kMaxAttributeLength + 1024);
    const QList<QJsonObject> lines = readLines(logOf(dir));
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject attributes = lines[0][QStringLiteral("attributes")].toObject();
    const QString userID = attributes[QStringLiteral("user_id")].toString();
    // The ellipsis counts towards the limit: one character less than the limit is kept, then
    // U+2026 is added.
    EXPECT_EQ(userID.size(), LocalReporter::kMaxAttributeLength);
    EXPECT_TRUE(userID.startsWith(QStringLiteral("xxxx")));
    EXPECT_TRUE(userID.endsWith(QChar(0x2026)));
    const QString deviceID = attributes[QStringLiteral("device_id")].toString();
    // The text is two UTF-16 units over the limit. Keeping limit - 1 units would end on the first
    // half of the first emoji's pair, so the cut moves back by one and the result is one unit
    // shorter than the limit.
    EXPECT_EQ(deviceID, emoji.left(LocalReporter::kMaxAttributeLength - 2) + QChar(0x2026));
    EXPECT_EQ(attributes[QStringLiteral("app_version")].toString(), exact);
    // Stays a JSON number: toInt() would return 0 for a string.
    EXPECT_EQ(attributes[QStringLiteral("count")].toInt(), 3);
}
