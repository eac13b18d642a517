#include "appdelegate.h"
#include "composedprintserver.h"
#include "httpimageserver.h"
#include "httpprintserver.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "relayprocess.h"
#include "uifakes.h"
#include "usbmuxdsimulator.h"
#include "usbprintserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

using namespace uifakes;
using namespace std::chrono_literals;

namespace {

std::string multipart(const QByteArray &imageBase64)
{
    const QByteArray boundary = "threads-test-boundary";
    QByteArray body;
    for (const auto &[name, value] : { std::pair<QByteArray, QByteArray> { "image", imageBase64 },
             { "print_type", "standard" }, { "number_of_copies", "1" } }) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value
            + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body.toStdString();
}

} // namespace

// A print request goes forward on its transport's own threads, from the upload to the scheduler's job id and
// back: the main thread is held still (this test's own thread, which does not run the event loop while it
// waits for the replies) and both transports still print and answer. The main thread hears of the prints
// afterwards.
TEST(Threads, BothTransportsPrintAndAnswerWhileTheMainThreadIsBusy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("usbmuxd.sock"));
    // Read by libusbmuxd when the USB server starts, before any of its threads exists.
    qputenv("USBMUXD_SOCKET_ADDRESS", (QStringLiteral("UNIX:") + socket).toLocal8Bit());
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);

    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    auto backend = makeFakePrintBackend();
    auto prefs = std::make_unique<UserPrefs>(backend, QStringLiteral("FramelightTest"),
        QStringLiteral("Threads-") + QUuid::createUuid().toString(QUuid::Id128));
    OperationQueue usbQueue(QStringLiteral("USB Print Server Processing"), 4);
    auto httpServer = std::make_unique<HttpImageServer>(0, QStringLiteral("127.0.0.1"));
    HttpImageServer *http = httpServer.get();
    auto usb = std::make_unique<USBPrintServer>(QStringLiteral("Threads"), 57007, usbQueue.executor());
    USBPrintServer *usbMember = usb.get();
    std::vector<std::unique_ptr<PrintServer>> members;
    members.push_back(std::make_unique<HttpPrintServer>(std::move(httpServer), QStringLiteral("Threads")));
    members.push_back(std::move(usb));
    auto analytics = std::make_unique<FakeAnalyticsService>();
    const auto events = analytics->events;
    Journal journal;
    AppDelegate delegate(std::make_unique<AppDependencies>(std::move(prefs),
        std::make_unique<ComposedPrintServer>(std::move(members), QStringLiteral("Threads")),
        std::make_unique<ReportingService>(std::move(analytics)), usbMember, backend,
        std::make_unique<FakeNetServicePublisher>(&journal)));
    RelayCoordinator &coordinator = delegate.coordinator();
    coordinator.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator.isReady(); }));

    std::shared_ptr<testsupport::SimulatedDeviceConnection> device;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        device = usbmuxd.waitForConnection(1, 50ms);
        return device != nullptr;
    }));

    // From here on the main thread runs no event: whatever a reply waited for there would never come.
    const QByteArray photo = relaytest::photoBase64();
    httplib::Client client("127.0.0.1", http->boundPort());
    client.set_read_timeout(std::chrono::seconds(20));
    const httplib::Result reply = client.Post(
        "/print/image", multipart(photo), "multipart/form-data; boundary=threads-test-boundary");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                  .object()
                  .value(QStringLiteral("status")),
        QJsonValue(true));

    const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(photo) },
        { QStringLiteral("type"), QStringLiteral("strip") }, { QStringLiteral("count"), 1 } };
    ASSERT_TRUE(device->writeFrame(423, 9, QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const auto printed = device->readFrame(20s);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->type, 424u) << printed->payload.toStdString();
    EXPECT_EQ(printed->tag, 9u);

    ASSERT_EQ(backend->jobs(), 2);
    for (const testfakes::FakePrintBackend::Record &record : backend->records()) {
        EXPECT_NE(record.thread, QThread::currentThread());
    }
    // The usage events were posted to the main thread, which gets to them now.
    EXPECT_TRUE(events->empty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return events->size() == 2; }));
}
