/*
 * Runs the real relay end to end and checks what comes out at the far side: HTTP and USB replies,
 * CUPS jobs, usage events and the published service. Each test makes a fresh folder for the
 * relay's preferences and data, and expects exit code 0 from stop(). The queues outlive a single
 * test, so new jobs are found by listing a queue before and after and taking the difference. Port
 * 11000 is fixed, so two of these tests cannot run at the same time.
 */
#include "printinfo.h"
#include "printtype.h"
#include "qtestsupport.h"
#include "relayprocess.h"
#include "relaysetups.h"
#include "usbmuxdsimulator.h"
#include "userprefs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QSettings>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

using namespace relaytest;

namespace {

// Takes the first event of that type; with none it returns an empty object, so the comparison in
// the test fails.
QJsonObject attributesOf(const QList<QJsonObject> &events, const QString &type)
{
    for (const QJsonObject &event : events) {
        const QJsonObject attributes = event.value(QStringLiteral("attributes")).toObject();
        if (attributes.value(QStringLiteral("type")).toString() == type) {
            return attributes;
        }
    }
    return {};
}

// Makes every value a JSON string, as the events hold even the count ("1"). Comparing whole
// objects also fails on an attribute that should not be there.
QJsonObject object(std::initializer_list<std::pair<const char *, QString>> entries)
{
    QJsonObject result;
    for (const auto &[key, value] : entries) {
        result.insert(QString::fromLatin1(key), value);
    }
    return result;
}

} // namespace

// As a user runs it: the real relay with no stored settings, a photo over Wi-Fi and one over USB.
TEST(Relay, PrintsAPhotoFromEachTransportReportsBothAndIsFoundOnTheNetwork)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString folder = freshFolder(QStringLiteral("relay"));
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));
    // Listens, with device 1 attached, before the relay starts, so that both are there from the
    // relay's first look.
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);

    const QStringList jobsBefore = jobsOn(queue);
    RelayProcess relay(QDir(folder).filePath(QStringLiteral("config")),
        QDir(folder).filePath(QStringLiteral("data")), socket);
    ASSERT_TRUE(relay.start());

    // Wi-Fi: a multipart POST to port 11000.
    const std::optional<HttpReply> reply
        = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("1") },
            { QStringLiteral("user_id"), QStringLiteral("guest-42") },
            { QStringLiteral("app_version"), QStringLiteral("5.1") } });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body.value(QStringLiteral("status")), QJsonValue(true));
    // The key has to be sent as null: for a missing key value() gives an undefined value, and
    // isNull() is false for that.
    EXPECT_TRUE(reply->body.value(QStringLiteral("error")).isNull());

    // USB: the capture app on an attached device, through usbmuxd.
    const auto device = usbmuxd.waitForConnection(1, std::chrono::seconds(20));
    ASSERT_TRUE(device);
    // The test plays the app's side of the connection. Its frame of type 420 is answered by
    // another of type 420, whose JSON payload names the server.
    ASSERT_TRUE(device->writeFrame(420, 1));
    const auto handshake = device->readFrame();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->type, 420u);
    EXPECT_EQ(
        QJsonDocument::fromJson(handshake->payload).object().value(QStringLiteral("server_name")).toString(),
        QStringLiteral("Framelight Print Server"));
    // The null user_id and the missing app_version must leave no such attributes in the strip
    // event compared below.
    const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(photoBase64()) },
        { QStringLiteral("type"), QStringLiteral("strip") }, { QStringLiteral("count"), 1 },
        { QStringLiteral("user_id"), QJsonValue::Null },
        { QStringLiteral("device_id"), QStringLiteral("ipad-7") } };
    // The tag 7 has to come back in the answer, which ties it to this request. A print that went
    // through is answered with 424, a refused one with 421.
    ASSERT_TRUE(device->writeFrame(423, 7, QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const auto printed = device->readFrame(std::chrono::seconds(60));
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->type, 424u) << printed->payload.toStdString();
    EXPECT_EQ(printed->tag, 7u);

    // Both jobs reached the default queue of the scheduler.
    QStringList newJobs = jobsOn(queue);
    for (const QString &job : jobsBefore) {
        newJobs.removeAll(job);
    }
    // Two in all, for one photo over each transport; a photo printed twice would show here.
    EXPECT_EQ(newJobs.size(), 2) << newJobs.join(QLatin1Char(' ')).toStdString();
    for (const QString &job : newJobs) {
        // CUPS names a spooled document after the job id padded to five digits: job 42 is
        // d00042-001.
        EXPECT_TRUE(
            QFile::exists(QDir(qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_SPOOL"))
                              .filePath(QStringLiteral("d%1-001").arg(job.toInt(), 5, 10, QLatin1Char('0')))))
            << "document of job " << job.toStdString();
    }

    // Two usage events with their attributes, in the reporter's log under the data folder.
    QList<QJsonObject> events;
    // Polls, because the events may reach the log after the replies. The list keeps the last
    // reading, so a failure prints how many there were.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        events = imagePrintedEvents(relay.reportLogPath());
        return events.size() == 2;
    })) << events.size();
    EXPECT_EQ(attributesOf(events, QStringLiteral("standard")),
        object({ { "type", "standard" }, { "count", "1" }, { "printer_name", queue },
            { "user_id", "guest-42" }, { "app_version", "5.1" } }));
    EXPECT_EQ(attributesOf(events, QStringLiteral("strip")),
        object(
            { { "type", "strip" }, { "count", "1" }, { "printer_name", queue }, { "device_id", "ipad-7" } }));

    // Capture apps find it by DNS-SD.
    EXPECT_TRUE(browseRelayServices().contains(QStringLiteral("Framelight Print Server 11000")))
        << browseRelayServices().join(QLatin1Char('|')).toStdString();

    // stop() gives an optional, so a crash or a timeout compares unequal to 0 too.
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
}

// The operator renames the server and configures both printers in one run; the next run of the relay serves
// with those settings.
TEST(Relay, SettingsSurviveARestart)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString other = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER");
    const QString folder = freshFolder(QStringLiteral("restart"));
    const QString configHome = QDir(folder).filePath(QStringLiteral("config"));
    const QString dataHome = QDir(folder).filePath(QStringLiteral("data"));
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));

    // First run: the operator's session, driven through the main window with scripted dialogs.
    QProcess session;
    // Matches the environment that RelayProcess builds, so the session writes its preferences
    // where the relay of the second run reads them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + socket);
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start(QStringLiteral(FRAMELIGHT_OPERATOR_SESSION_PROBE_PATH));
    ASSERT_TRUE(session.waitForFinished(120000));
    const QString sessionOutput = QString::fromLocal8Bit(session.readAll());
    ASSERT_EQ(session.exitCode(), 0) << sessionOutput.toStdString();
    // Exit code 0 is not enough: GoogleTest also exits with 0 when no test ran, and then counts 0
    // tests here.
    ASSERT_TRUE(sessionOutput.contains(QStringLiteral("[  PASSED  ] 1 test"))) << sessionOutput.toStdString();

    // Second run: the real relay.
    const QStringList otherJobsBefore = jobsOn(other);
    // This test starts no simulator for the socket; the relay has to serve Wi-Fi all the same.
    RelayProcess relay(configHome, dataHome, socket);
    ASSERT_TRUE(relay.start());
    QStringList services;
    // Compares the whole list, so the new name has to be the only service: one still published
    // under the default name fails.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        services = browseRelayServices();
        return services == QStringList { QStringLiteral("Booth 7 11000") };
    })) << services.join(QLatin1Char('|')).toStdString();

    for (const auto &[type, copies] : { std::pair { QStringLiteral("standard"), QStringLiteral("1") },
             std::pair { QStringLiteral("strip"), QStringLiteral("2") } }) {
        const auto reply = postPhoto(
            { { QStringLiteral("print_type"), type }, { QStringLiteral("number_of_copies"), copies } });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << type.toStdString();
        EXPECT_EQ(reply->body.value(QStringLiteral("status")), QJsonValue(true));
    }
    // Both photos are sent by now, so a strip that went to this queue by mistake would make two
    // new jobs.
    QStringList newJobs = jobsOn(other);
    for (const QString &job : otherJobsBefore) {
        newJobs.removeAll(job);
    }
    // The standard print went to the printer chosen for it; the strip, in single-strip mode, prints two
    // sheets.
    ASSERT_EQ(newJobs.size(), 1) << "the standard print on " << other.toStdString();
    EXPECT_EQ(loggedCopies(other, newJobs.front()), 1);
    QList<QJsonObject> events;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        events = imagePrintedEvents(relay.reportLogPath());
        return events.size() == 2;
    }));
    EXPECT_EQ(
        attributesOf(events, QStringLiteral("standard")).value(QStringLiteral("printer_name")).toString(),
        other);
    // The strip's queue is not known in advance, so its name comes from the event. The last job
    // listed there is taken as the strip's, and back() needs the list not to be empty.
    const QString stripQueue
        = attributesOf(events, QStringLiteral("strip")).value(QStringLiteral("printer_name")).toString();
    const QStringList stripJobs = jobsOn(stripQueue);
    ASSERT_FALSE(stripJobs.isEmpty());
    EXPECT_EQ(loggedCopies(stripQueue, stripJobs.back()), 2);

    // Stopped first so that the search below sees the relay's complete output, shutdown included.
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
    // The file the first run wrote is whole: nothing about damaged preferences.
    EXPECT_FALSE(relay.output().contains(QLatin1String("The preference"))) << relay.output().toStdString();
}

// A camera photo printed on 4 x 6 in paper: the page carries the photo at 300 pixels per inch of paper, not
// its 12 megapixels; the document's page is the paper, turned to suit the photo.
TEST(Relay, PrintsALargePhotoAtTheResolutionOfThePaper)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString spool = qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_SPOOL");
    // Checked here because insideTestEnvironment() does not look at this variable, and the
    // document paths below are built from it.
    ASSERT_FALSE(spool.isEmpty());
    const QString folder = freshFolder(QStringLiteral("large-photo"));
    const QString configHome = QDir(folder).filePath(QStringLiteral("config"));
    // As the operator left it: both kinds on the queue, on 4 x 6 in paper.
    PrintInfo info;
    info.setPrinterName(queue);
    info.setPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch));
    // Stored before the relay starts. One setup serves both kinds, so the two rows below differ
    // only in layout.
    ASSERT_TRUE(storePrintSetups(configHome, { { PrintType::standard, info }, { PrintType::strip, info } }));
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG"));

    RelayProcess relay(configHome, QDir(folder).filePath(QStringLiteral("data")),
        QDir(folder).filePath(QStringLiteral("none.sock")));
    ASSERT_TRUE(relay.start());
    // The sizes follow from the photo's 4000 x 3000. Standard: 4 in x 300 = 1200 high, so 1600
    // wide; 3/8 gives 1500 x 1125, too small, and 4/8 gives 2000 x 1500. Strip: 3 in x 300 = 900
    // wide, so 675 high; 1/8 gives 500 x 375, too small, and 2/8 gives 1000 x 750.
    const struct
    {
        const char *type;
        QString imageSize; // as pdfimages lists it: width, height
    } rows[] = {
        // Landscape 6 x 4 in: the photo fills the 4 in height, 1600 x 1200 at 300 dpi; the JPEG is decoded at
        // the smallest eighth that covers it, 4/8.
        { "standard", QStringLiteral("2000 1500") },
        // Two side by side, 3 in wide each: 900 x 675, covered by 2/8.
        { "strip", QStringLiteral("1000 750") },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        const QStringList jobsBefore = jobsOn(queue);
        const auto reply
            = postPhoto({ { QStringLiteral("print_type"), QString::fromLatin1(row.type) } }, jpeg.toBase64());
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        QStringList newJobs = jobsOn(queue);
        for (const QString &job : jobsBefore) {
            newJobs.removeAll(job);
        }
        ASSERT_EQ(newJobs.size(), 1);
        const QString document = QDir(spool).filePath(
            QStringLiteral("d%1-001").arg(newJobs.front().toInt(), 5, 10, QLatin1Char('0')));
        // The job may be listed before its document is in the spool.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(document); }));
        const std::optional<QByteArray> info = run(QStringLiteral("pdfinfo"), { document });
        ASSERT_TRUE(info);
        // 6 in x 72 = 432 and 4 in x 72 = 288 points: the paper in landscape, for the strip too.
        EXPECT_TRUE(info->contains("432 x 288 pts")) << info->toStdString();
        const std::optional<QByteArray> images
            = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), document });
        ASSERT_TRUE(images);
        // Header, rule, then one line per image drawn: page, number, type, width, height, ...
        const QList<QByteArray> lines = images->trimmed().split('\n');
        // Asks for at least one image line after the two heading lines; without this the loop
        // below would pass on a page with no image.
        ASSERT_GE(lines.size(), 3) << images->toStdString();
        for (qsizetype i = 2; i < lines.size(); ++i) {
            // pdfimages pads its columns with spaces; simplified() makes each run a single space,
            // so that column 3 is the width and column 4 the height.
            const QList<QByteArray> columns = lines[i].simplified().split(' ');
            ASSERT_GE(columns.size(), 5);
            EXPECT_EQ(QString::fromLatin1(columns[3] + ' ' + columns[4]), row.imageSize)
                << images->toStdString();
        }
    }
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
}

// Another program holds port 11000 at launch: the failure is recorded and shown, the service is still
// published, and the relay still ends in order.
TEST(Relay, AHeldPortAtLaunchIsRecordedAndTheServiceStillPublished)
{
    ASSERT_TRUE(insideTestEnvironment());
    // Takes the port before the launch and keeps it to the end of the test, as locals are
    // destroyed in reverse order and the relay goes first.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 11000)) << holder.errorString().toStdString();
    const QString folder = freshFolder(QStringLiteral("held-port"));
    RelayProcess relay(QDir(folder).filePath(QStringLiteral("config")),
        QDir(folder).filePath(QStringLiteral("data")), QDir(folder).filePath(QStringLiteral("usbmuxd.sock")));
    // Uses launch() because start() would connect to the holder and so report the relay as serving
    // the port.
    ASSERT_TRUE(relay.launch());

    QJsonObject record;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            // Reads the whole log again on each poll and keeps the first non-fatal error. If none
            // comes, the record stays empty and the checks below fail as well.
            for (const QJsonObject &line : reportLines(relay.reportLogPath())) {
                if (line.value(QStringLiteral("kind")).toString() == QStringLiteral("non_fatal_error")) {
                    record = line;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(record.value(QStringLiteral("domain")).toString(), QStringLiteral("ComposedPrintServer.Error"));
    EXPECT_TRUE(record.value(QStringLiteral("description"))
                    .toString()
                    .startsWith(QStringLiteral("Unable to start Wireless Printer. ")))
        << record.value(QStringLiteral("description")).toString().toStdString();
    EXPECT_TRUE(browseRelayServices().contains(QStringLiteral("Framelight Print Server 11000")));
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
}

// The operator's limit of copies holds on both transports: a request above it is told why and prints
// nothing; one at the limit prints; none (0 copies) succeeds with nothing printed, as ever.
TEST(Relay, RequestsForMoreCopiesThanTheOperatorAllowsAreRefused)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString folder = freshFolder(QStringLiteral("copies"));
    const QString configHome = QDir(folder).filePath(QStringLiteral("config"));
    {
        // The inner scope matters: QSettings may hold a change back, and its destructor writes it,
        // so the limit is in the file before the relay starts.
        QSettings settings(settingsFile(configHome), QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(UserPrefs::kMostCopiesKey), 3);
    }
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);
    const QStringList jobsBefore = jobsOn(queue);
    RelayProcess relay(configHome, QDir(folder).filePath(QStringLiteral("data")), socket);
    ASSERT_TRUE(relay.start());

    const QString tooMany
        = QStringLiteral("4 copies were asked for; at most 3 copies of a photo are printed here.");
    struct Row
    {
        const char *copies;
        int status;
        // Empty where only the status is checked.
        QString error;
    };
    // 4 is the first count above the limit of 3. 4294967297 is 2^32 + 1: cut to 32 bits it would
    // be 1 and pass the limit, so it has to be judged in full. 3 and 0 both succeed, but 0 makes
    // no job.
    for (const Row &row : { Row { "4", 400, tooMany }, Row { "4294967297", 400, {} }, Row { "3", 200, {} },
             Row { "0", 200, {} } }) {
        SCOPED_TRACE(row.copies);
        const auto reply = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QString::fromLatin1(row.copies) } });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        if (!row.error.isEmpty()) {
            EXPECT_EQ(reply->body.value(QStringLiteral("human_error")).toString(), row.error);
            EXPECT_EQ(reply->body.value(QStringLiteral("error")).toString(), row.error);
        }
    }

    // The test plays the device again, this time without the 420 exchange: the print request is
    // the first frame it sends.
    const auto device = usbmuxd.waitForConnection(1, std::chrono::seconds(20));
    ASSERT_TRUE(device);
    const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(photoBase64()) },
        { QStringLiteral("type"), QStringLiteral("standard") }, { QStringLiteral("count"), 4 } };
    ASSERT_TRUE(device->writeFrame(423, 5, QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const auto refused = device->readFrame(std::chrono::seconds(60));
    ASSERT_TRUE(refused);
    // The refusal has its own frame type, and its payload carries the same text as the HTTP reply.
    EXPECT_EQ(refused->type, 421u);
    const QJsonObject usbError = QJsonDocument::fromJson(refused->payload).object();
    EXPECT_EQ(usbError.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(usbError.value(QStringLiteral("localized_description")).toString(), tooMany);

    // Only the print at the limit reached the scheduler.
    QStringList newJobs = jobsOn(queue);
    for (const QString &job : jobsBefore) {
        newJobs.removeAll(job);
    }
    // Four Wi-Fi requests and one over USB leave one job. It holds all 3 copies, so three jobs of
    // one copy each would fail.
    ASSERT_EQ(newJobs.size(), 1) << newJobs.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(loggedCopies(queue, newJobs.front()), 3);
}
