/*
 * Sends requests that cannot be printed to a running AppDelegate and checks each refusal in three
 * places: the reply the app gets, the count and text in the window, and the local report. HTTP
 * requests go through a curl process started by post(), USB requests as frames on one simulated
 * device connection. A shared counter ties the parts together: it grows with each refusal, must
 * equal the window's count, and finally the number of report lines. The order of the rows
 * therefore matters, because the report is checked by index. The environment, the simulator and
 * the reporter must be set up before the delegate is constructed.
 */
#include "appdelegate.h"
#include "localreporter.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "uifakes.h"
#include "usbmuxdsimulator.h"
#include "viewcontroller.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The window on the relay's real transports, inside the test environment of scripts/testenv: requests the
// transports refuse, over HTTP on port 11000 and over USB through the simulated usbmuxd.

namespace {

// Both error fields of an HTTP refusal hold exactly this text, and the USB replies for an
// unreadable picture and an unknown print type start with it.
const QString kInvalid = QStringLiteral("The request was invalid.");

// A picture that does decode, so that a row using it is refused for its other field and not for
// the image.
QByteArray pngBase64()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// A status that is not a number stays 0, and a body that is not a JSON object becomes an empty
// object, so either one fails the comparisons in the test.
struct HttpReply
{
    int status = 0;
    QJsonObject body;
};

/// A POST to the relay's endpoint by curl: a multipart form of `fields` (each value sent from a file, so any
/// bytes and any size go as they are), or, with no fields, `rawBody` as plain text.
std::optional<HttpReply> post(
    const QList<std::pair<QString, QByteArray>> &fields, const QByteArray &rawBody = {})
{
    // Owns the files until curl has ended, since a QTemporaryFile deletes its file when destroyed.
    std::vector<std::unique_ptr<QTemporaryFile>> files;
    // The -w text puts a line break and the status code after the body. Curl is not told to fail
    // on HTTP errors, so a 400 still exits with 0 and its body can be read.
    QStringList arguments { QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("60"),
        QStringLiteral("-w"), QStringLiteral("\n%{http_code}") };
    for (const auto &[name, value] : fields) {
        files.push_back(std::make_unique<QTemporaryFile>());
        // The file has no name until it is opened, and the name is needed for curl's argument
        // below.
        if (!files.back()->open()) {
            return std::nullopt;
        }
        files.back()->write(value);
        // Curl is another process and sees only what has left this object's write buffer.
        files.back()->flush();
        // With "=<" curl sends the file's content as an ordinary field, not as an upload. A value
        // such as "@@not base64@@" given directly would be taken for a file name because of its
        // leading @.
        arguments << QStringLiteral("-F") << name + QStringLiteral("=<") + files.back()->fileName();
    }
    if (fields.isEmpty()) {
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: text/plain")
                  << QStringLiteral("--data-binary") << QString::fromLatin1(rawBody);
    }
    arguments << QStringLiteral("http://127.0.0.1:11000/print/image");
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    // Longer than curl's own limit of 60 seconds, so a stalled request normally ends with curl's
    // error code before this wait runs out.
    if (!curl.waitForFinished(90000) || curl.exitCode() != 0) {
        return std::nullopt;
    }
    const QByteArray output = curl.readAllStandardOutput();
    // The last line break is the one added by -w, even when the body has its own: a body {"a":1}
    // arrives as {"a":1}, a line break and 400, and is split before the 400.
    const qsizetype split = output.lastIndexOf('\n');
    HttpReply reply;
    reply.status = output.mid(split + 1).trimmed().toInt();
    reply.body = QJsonDocument::fromJson(output.left(split)).object();
    return reply;
}

// Returns the attributes of each refusal in the order of the log. longestLine is only ever raised,
// over records of every name, so the caller starts it at 0; a log that cannot be opened gives an
// empty list.
QList<QJsonObject> refusalLines(const QString &logPath, qsizetype *longestLine)
{
    QList<QJsonObject> lines;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        *longestLine = std::max(*longestLine, line.size());
        // The empty piece after the final line break parses to an empty object, whose name does
        // not match, and is skipped.
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(QStringLiteral("name")).toString() == QStringLiteral("request_refused")) {
            lines << record.value(QStringLiteral("attributes")).toObject();
        }
    }
    return lines;
}

} // namespace

TEST(RefusedRequests, FromBothTransportsTheyAreShownCountedAndReportedWhileTheAppsReplyStaysTheSame)
{
    const QString tmp = qEnvironmentVariable("FRAMELIGHT_TEST_TMP");
    ASSERT_FALSE(tmp.isEmpty()) << "runs inside scripts/testenv only";
    QTemporaryDir folder(QDir(tmp).filePath(QStringLiteral("refusedXXXXXX")));
    ASSERT_TRUE(folder.isValid());
    qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("data")).toUtf8());
    // The simulator takes the bare path, the environment variable the same path with the UNIX:
    // prefix.
    const QString socket = QDir(folder.path()).filePath(QStringLiteral("usbmuxd.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", (QStringLiteral("UNIX:") + socket).toUtf8());
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);
    const QString reports = QDir(folder.path()).filePath(QStringLiteral("reports"));
    LocalReporter::shared().start(reports, LocalReporter::Component::none);

    AppDelegate delegate;
    auto controller = std::make_unique<ViewController>();
    uifakes::ScriptedDialogRunner dialogs;
    controller->setDialogRunner(std::make_unique<uifakes::ScriptedDialogRunner>(dialogs));
    controller->loadViewIfNeeded();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return delegate.coordinator().isReady(); }, std::chrono::seconds(20)));
    const QByteArray photo = pngBase64();
    int refused = 0;
    // Call once for each refused request, after its reply: the counter is raised first and the
    // window must catch up with it. After the first row the label has to start with "1 request"
    // and contain " over Wi-Fi: " with the reason; the prefix fits the plural too.
    const auto expectShown = [&](const QString &why, const char *transport) {
        ++refused;
        EXPECT_TRUE(testsupport::waitUntil([&] { return controller->refusedRequestCount() == refused; }))
            << controller->refusedRequestCount();
        const QString text = controller->refusedRequestsLabel()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1 request").arg(refused))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" over %1: %2").arg(QString::fromLatin1(transport), why)))
            << text.toStdString();
    };

    // Over Wi-Fi: whatever is wrong, the app reads the same reply; the operator reads which field was.
    const QByteArray hugeID(1024 * 1024, 'u');
    struct HttpRow
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> fields;
        QString why;
    };
    // Each row is refused for a different reason. The second also carries a user_id of 1 MiB,
    // which the report must shorten, and the last has no fields, so post() sends its raw body
    // instead.
    const HttpRow httpRows[] = {
        { "no image", { { QStringLiteral("print_type"), "standard" } },
            QStringLiteral("The field \"image\" is missing.") },
        { "not base64",
            { { QStringLiteral("print_type"), "strip" }, { QStringLiteral("image"), "@@not base64@@" },
                { QStringLiteral("user_id"), hugeID } },
            QStringLiteral("The image (\"image\") is not base64 text.") },
        { "not a picture",
            { { QStringLiteral("print_type"), "standard" },
                { QStringLiteral("image"), QByteArray("hello, world").toBase64() } },
            QStringLiteral("The image (\"image\") is not a picture the relay can read.") },
        { "unknown kind",
            { { QStringLiteral("print_type"), "poster" }, { QStringLiteral("image"), photo },
                { QStringLiteral("device_id"), "ipad-7" } },
            QStringLiteral("The print type \"poster\" is none of standard, strip and strip_landscape.") },
        { "not a form", {}, QStringLiteral("The request is not a complete form.") },
    };
    for (const HttpRow &row : httpRows) {
        SCOPED_TRACE(row.name);
        const std::optional<HttpReply> reply = post(row.fields, "print_type=standard");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        // Compares the whole object, so an additional key or a hint of the reason in the app's
        // reply would fail.
        EXPECT_EQ(reply->body,
            (QJsonObject { { QStringLiteral("status"), false }, { QStringLiteral("error"), kInvalid },
                { QStringLiteral("human_error"), kInvalid }, { QStringLiteral("data"), QJsonValue::Null } }));
        expectShown(row.why, "Wi-Fi");
    }

    // Over USB: the error frame as ever, the reason in the window.
    const auto device = usbmuxd.waitForConnection(1, std::chrono::seconds(20));
    ASSERT_TRUE(device);
    // An empty replyDescription means that the text of the reply is not compared; its type and tag
    // still are.
    struct UsbRow
    {
        const char *name;
        QByteArray payload;
        QString why;
        QString replyDescription;
    };
    const auto json
        = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    // These use the USB field names image_data, type and count. "Standard" with a capital is
    // refused, so print types are matched by case.
    const UsbRow usbRows[] = {
        { "no image",
            json({ { QStringLiteral("type"), QStringLiteral("standard") }, { QStringLiteral("count"), 1 } }),
            QStringLiteral("The field \"image_data\" is missing."),
            QStringLiteral("The data couldn't be read because the key \"image_data\" is missing.") },
        { "not a picture",
            json({ { QStringLiteral("image_data"),
                       QString::fromLatin1(QByteArray("hello, world").toBase64()) },
                { QStringLiteral("type"), QStringLiteral("strip") }, { QStringLiteral("count"), 1 } }),
            QStringLiteral("The image (\"image_data\") is not a picture the relay can read."),
            kInvalid + QStringLiteral(" The image data is invalid.") },
        { "copies not a number",
            json({ { QStringLiteral("image_data"), QString::fromLatin1(photo) },
                { QStringLiteral("type"), QStringLiteral("strip") },
                { QStringLiteral("count"), QStringLiteral("two") } }),
            QStringLiteral("The number of copies (\"count\") is not a whole number of 0 or more."),
            QString() },
        { "unknown kind",
            json({ { QStringLiteral("image_data"), QString::fromLatin1(photo) },
                { QStringLiteral("type"), QStringLiteral("Standard") }, { QStringLiteral("count"), 1 } }),
            QStringLiteral("The print type \"Standard\" is none of standard, strip and strip_landscape."),
            kInvalid },
        { "not JSON", QByteArray("{not json"), QStringLiteral("The request is not a JSON object."),
            QString() },
    };
    quint32 tag = 10;
    for (const UsbRow &row : usbRows) {
        SCOPED_TRACE(row.name);
        // Tags run from 11 to 15 and the reply must repeat the tag of its request. All rows share
        // one connection, so a refusal must leave it usable for the next frame.
        ASSERT_TRUE(device->writeFrame(423, ++tag, row.payload));
        const auto reply = device->readFrame(std::chrono::seconds(30));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, 421u);
        EXPECT_EQ(reply->tag, tag);
        if (!row.replyDescription.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(reply->payload)
                          .object()
                          .value(QStringLiteral("localized_description"))
                          .toString(),
                row.replyDescription);
        }
        expectShown(row.why, "USB");
    }

    // One line of each in the local report, short whatever the request carried; nothing was printed.
    LocalReporter::shared().waitUntilWritten();
    qsizetype longestLine = 0;
    const QList<QJsonObject> lines = refusalLines(
        QDir(reports).filePath(QString::fromLatin1(LocalReporter::kLogFileName)), &longestLine);
    // Stops here on a mismatch, because the checks below index the list: 0 to 4 are the HTTP rows
    // and 5 to 9 the USB rows, so lines[7] is the copies row.
    ASSERT_EQ(lines.size(), refused);
    EXPECT_LT(longestLine, 2048);
    EXPECT_EQ(lines[1].value(QStringLiteral("reason")).toString(), QStringLiteral("image_not_base64"));
    // The cut text is kMaxTextLength characters long including the ellipsis that replaces the
    // rest.
    EXPECT_EQ(lines[1].value(QStringLiteral("user_id")).toString(),
        QString(RequestRefusal::kMaxTextLength - 1, QLatin1Char('u')) + QChar(0x2026));
    EXPECT_EQ(lines[3].value(QStringLiteral("reason")).toString(), QStringLiteral("unknown_print_type"));
    EXPECT_EQ(lines[3].value(QStringLiteral("device_id")).toString(), QStringLiteral("ipad-7"));
    EXPECT_EQ(lines[7].value(QStringLiteral("field")).toString(), QStringLiteral("count"));
    EXPECT_EQ(lines[8].value(QStringLiteral("transport")).toString(), QStringLiteral("usb"));
    EXPECT_LT(controller->refusedRequestsLabel()->text().size(), 600);

    // The window goes while the delegate still exists, and events already posted are delivered
    // before the test's other objects are destroyed.
    controller.reset();
    QCoreApplication::sendPostedEvents();
}
