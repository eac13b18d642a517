#pragma once

#include "executor.h"
#include "printserver.h"
#include "qtestsupport.h"
#include "usbmuxdsimulator.h"
#include "usbprintserver.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace usbtest {

constexpr quint16 kAppPort = 57007;

/// The simulator's socket for this test process. The first call sets USBMUXD_SOCKET_ADDRESS, before any
/// thread of libusbmuxd reads it; every later simulator of the process binds the same path.
QString simulatorSocketPath();

/// A small PNG, base64-encoded as a capture app sends it.
QByteArray pngBase64();

/// The JSON object of a frame's payload (empty when it is not one).
QJsonObject jsonObjectOf(const testsupport::DeviceFrame &frame);

/// Waits, spinning the main event loop (the reconnect timers need it), for the simulator's next accepted
/// connection.
std::shared_ptr<testsupport::SimulatedDeviceConnection> waitForConnection(
    testsupport::UsbmuxdSimulator &simulator, quint32 deviceID,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// A simulator and a USB print server on port 57007 with its own processing queue, made fresh for every test
/// and torn down server first.
class USBServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Attaches a listening device, starts the server if needed, and returns the app's end once the server
    /// counts the channel as connected.
    std::shared_ptr<testsupport::SimulatedDeviceConnection> attachConnectedDevice(quint32 deviceID);
    bool waitForConnectedDevices(std::vector<quint32> deviceIDs);

    std::unique_ptr<testsupport::UsbmuxdSimulator> m_simulator;
    std::unique_ptr<OperationQueue> m_queue;
    std::unique_ptr<USBPrintServer> m_server;
};

} // namespace usbtest
