/*
 * Runs the USB print server against a simulated usbmuxd inside the test process. The socket path
 * is made once and published through the environment; each fixture then builds a simulator on it,
 * a processing queue and a server using that queue. Attaching a device starts the server on first
 * use, then waits for both ends: the connection accepted by the simulator and the server's own
 * list of connected devices.
 */
#include "usbtestsupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdlib>

namespace usbtest {

QString simulatorSocketPath()
{
    static const QString path = [] {
        // Lives as long as the process; the directory is removed at exit.
        static QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/framelight-usb-XXXXXX"));
        const QString socket = directory.filePath(QStringLiteral("usbmuxd.sock"));
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socket).toLocal8Bit().constData(), 1);
        return socket;
    }();
    return path;
}

QByteArray pngBase64()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

QJsonObject jsonObjectOf(const testsupport::DeviceFrame &frame)
{
    return QJsonDocument::fromJson(frame.payload).object();
}

std::shared_ptr<testsupport::SimulatedDeviceConnection> waitForConnection(
    testsupport::UsbmuxdSimulator &simulator, quint32 deviceID, std::chrono::milliseconds timeout)
{
    std::shared_ptr<testsupport::SimulatedDeviceConnection> connection;
    testsupport::waitUntil(
        [&] {
            // Asks without blocking, because waitUntil has to keep the event loop spinning between
            // tries. After a timeout the result is still null.
            connection = simulator.waitForConnection(deviceID, std::chrono::milliseconds(0));
            return connection != nullptr;
        },
        timeout);
    return connection;
}

void USBServerFixture::SetUp()
{
    m_simulator = std::make_unique<testsupport::UsbmuxdSimulator>(simulatorSocketPath());
    QString error;
    ASSERT_TRUE(m_simulator->start(&error)) << error.toStdString();
    m_queue = std::make_unique<OperationQueue>(QStringLiteral("USB Print Server Processing"));
    m_server = std::make_unique<USBPrintServer>(QStringLiteral("Booth"), kAppPort, m_queue->executor());
}

void USBServerFixture::TearDown()
{
    // The server goes first, as it works with the queue's executor and talks to the simulator.
    m_server.reset();
    m_queue.reset();
    m_simulator.reset();
}

std::shared_ptr<testsupport::SimulatedDeviceConnection> USBServerFixture::attachConnectedDevice(
    quint32 deviceID)
{
    m_simulator->attach(deviceID);
    if (!m_server->isStarted()) {
        // start() returns an error or nothing, so an empty result is the success.
        EXPECT_FALSE(m_server->start().has_value());
    }
    auto connection = waitForConnection(*m_simulator, deviceID);
    EXPECT_TRUE(connection != nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto connected = m_server->connectedDeviceIDs();
        return std::find(connected.begin(), connected.end(), deviceID) != connected.end();
    }));
    return connection;
}

bool USBServerFixture::waitForConnectedDevices(std::vector<quint32> deviceIDs)
{
    // Compares the whole list: order counts, and an extra device keeps it waiting.
    return testsupport::waitUntil([&] { return m_server->connectedDeviceIDs() == deviceIDs; });
}

} // namespace usbtest
