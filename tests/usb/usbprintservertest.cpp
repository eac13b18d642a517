// The device state machine of the USB print server, through the real libusbmuxd and the simulated usbmuxd.
#include "logcapture.h"
#include "usbhub.h"
#include "usbprintserverinfo.h"
#include "usbtestsupport.h"

#include <QJsonObject>

using namespace std::chrono_literals;
using testsupport::AppBehaviour;
using testsupport::DeviceFrame;
using testsupport::UsbmuxdSimulator;
using usbtest::USBServerFixture;

namespace {

// Used in both directions: the device asks with this type and the server answers with the same
// one.
constexpr quint32 kHandshake = 420;
constexpr quint32 kNameChange = 422;

// Gives the seconds between neighbouring attempts, one value fewer than there are attempts: starts
// at 0, 1.0 and 2.1 s give 1.0 and 1.1. With no attempt or a single one the result is empty, so a
// loop over it checks nothing; callers make sure of enough attempts first.
std::vector<double> secondsBetween(const std::vector<UsbmuxdSimulator::ConnectAttempt> &attempts)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < attempts.size(); ++i) {
        gaps.push_back(std::chrono::duration<double>(attempts[i].time - attempts[i - 1].time).count());
    }
    return gaps;
}

} // namespace

using USBPrintServerStateTest = USBServerFixture;

TEST_F(USBPrintServerStateTest, NothingConnectsBeforeStartThenOneChannelToTheAppPort)
{
    m_simulator->attach(1);
    // Longer than the one-second retry interval, so a server that was already working would have
    // shown an attempt by now.
    testsupport::runEventLoopFor(1500ms);
    EXPECT_TRUE(m_simulator->connectAttempts().empty());
    EXPECT_TRUE(m_server->attachedDeviceIDs().empty());
    EXPECT_FALSE(m_server->isStarted());

    // start returns an optional error; no value means that it succeeded.
    EXPECT_FALSE(m_server->start().has_value());
    EXPECT_TRUE(m_server->isStarted());
    auto device = usbtest::waitForConnection(*m_simulator, 1);
    ASSERT_TRUE(device);
    // The simulator can see the connection before the server has recorded it, so the server's own
    // view is awaited separately before its sets and counts are read.
    ASSERT_TRUE(waitForConnectedDevices({ 1 }));
    const auto attempts = m_simulator->connectAttempts();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].port, usbtest::kAppPort);
    EXPECT_EQ(m_server->attachedDeviceIDs(), std::set<quint32>({ 1 }));
    EXPECT_EQ(m_server->connectedDeviceCount(), 1);
}

// A device attached again (by usbmuxd, or by a notification posted on the hub) while it has a channel gets no
// second channel; a notification without a device number is ignored.
TEST_F(USBPrintServerStateTest, SecondAttachOpensNoSecondChannel)
{
    auto device = attachConnectedDevice(1);
    // The same device is announced a second time by the simulated usbmuxd, and then once more
    // straight through the hub.
    m_simulator->attach(1);
    USBHub::shared().post(USBHub::Notification::deviceAttached, { { QStringLiteral("DeviceID"), 1u } });
    // Here the number is a string. If it were accepted, device 2 would appear in the attached set
    // compared below.
    USBHub::shared().post(
        USBHub::Notification::deviceAttached, { { QStringLiteral("DeviceID"), QStringLiteral("2") } });
    USBHub::shared().post(USBHub::Notification::deviceAttached, {});
    // Waits past the retry interval, so that an attempt scheduled with a delay would be counted
    // too.
    testsupport::runEventLoopFor(1500ms);
    EXPECT_EQ(m_simulator->connectAttempts().size(), 1u);
    EXPECT_EQ(m_server->attachedDeviceIDs(), std::set<quint32>({ 1 }));
    EXPECT_EQ(m_server->connectedDeviceIDs(), std::vector<quint32>({ 1 }));
    EXPECT_FALSE(device->hasEnded());
}

TEST_F(USBPrintServerStateTest, RefusingDeviceIsRetriedEverySecondUntilDetached)
{
    m_simulator->attach(2, AppBehaviour::refuses);
    ASSERT_FALSE(m_server->start().has_value());
    // Four attempts give three gaps to check, which take about three seconds; the limit of 10 s
    // leaves room for a slow machine.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_simulator->connectAttempts(2).size() >= 4; }, 10s));
    const auto attempts = m_simulator->connectAttempts(2);
    for (double gap : secondsBetween(attempts)) {
        // The lower bound leaves some slack for a timer that fires early and still rules out
        // immediate retries. The upper bound is wide to allow for load.
        EXPECT_GE(gap, 0.9);
        EXPECT_LT(gap, 2.5);
    }
    for (const auto &attempt : attempts) {
        EXPECT_FALSE(attempt.accepted);
    }
    EXPECT_TRUE(m_server->connectedDeviceIDs().empty());

    m_simulator->detach(2);
    // The server learns of the detach through the event loop, so its set has to be awaited.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_server->attachedDeviceIDs().empty(); }));
    // Lets an attempt that was already on its way at the detach arrive before the baseline is
    // taken.
    testsupport::runEventLoopFor(300ms);
    const size_t afterDetach = m_simulator->connectAttempts(2).size();
    // More than two retry intervals, so a timer left running would have raised the count.
    testsupport::runEventLoopFor(2500ms);
    EXPECT_EQ(m_simulator->connectAttempts(2).size(), afterDetach);
}

// However a connected channel ends, the device is connected again about a second later; only an end with an
// error writes the diagnostic line.
TEST_F(USBPrintServerStateTest, LostChannelIsReconnectedAboutOneSecondLater)
{
    struct Row
    {
        const char *name;
        std::function<void(testsupport::SimulatedDeviceConnection &)> end;
        const char *expectedLine; // nullptr: no line
    };
    const std::vector<Row> rows = {
        { "device closes", [](auto &device) { device.close(); }, nullptr },
        { "malformed header",
            [](auto &device) {
                // A handshake frame that is correct except for its version, the last argument.
                device.writeRaw(testsupport::SimulatedDeviceConnection::encodeFrame(420, 1, {}, 2));
            },
            "USB Channel disconnected. The device sent a frame of protocol version 2; only version 1 is "
            "understood." },
    };
    // The rows use devices 11 and 12, so deviceID - 10 is the number of rows run so far. The count
    // check at the end of the loop relies on it.
    quint32 deviceID = 10;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ++deviceID;
        auto device = attachConnectedDevice(deviceID);
        ASSERT_TRUE(device);
        // Begins after the first connection is up, so that connecting adds nothing to the lines
        // compared.
        testsupport::LogCapture log;
        row.end(*device);
        auto reconnected = usbtest::waitForConnection(*m_simulator, deviceID, 5s);
        const std::vector<QString> warnings = log.texts("framelight.usb", QtWarningMsg);
        ASSERT_TRUE(reconnected);
        // The first connection and the reconnection are two attempts, hence one gap. It runs from
        // the first attempt, not from the loss, and so includes the short life of the first
        // channel.
        const auto gaps = secondsBetween(m_simulator->connectAttempts(deviceID));
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_GE(gaps[0], 0.9);
        EXPECT_LT(gaps[0], 2.5);
        std::vector<QString> expected;
        if (row.expectedLine) {
            expected.push_back(QString::fromLatin1(row.expectedLine));
        }
        // The whole list is compared: a row without an expected line demands that there is no
        // warning at all, and an extra warning fails the other row.
        EXPECT_EQ(warnings, expected);
        // Devices of earlier rows stay connected, so the count must be 1 after device 11 and 2
        // after device 12. Waiting for it also lets the server finish recording the reconnection
        // before the next row.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return m_server->connectedDeviceCount() == int(deviceID - 10); }));
    }
}

TEST_F(USBPrintServerStateTest, AppThatDropsEveryConnectionIsRetriedEverySecond)
{
    // Unlike a refusing app, this one is expected to lose its channel after the connection. The
    // pause before the next attempt must be the same, or the server would reconnect in a tight
    // loop.
    m_simulator->attach(3, AppBehaviour::drops);
    ASSERT_FALSE(m_server->start().has_value());
    // Three attempts guarantee at least two gaps for the loop below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_simulator->connectAttempts(3).size() >= 3; }, 10s));
    for (double gap : secondsBetween(m_simulator->connectAttempts(3))) {
        EXPECT_GE(gap, 0.9);
        EXPECT_LT(gap, 2.5);
    }
}

// A channel that ends because of a detach must not be treated like a lost one, which would be
// reconnected after a second.
TEST_F(USBPrintServerStateTest, DetachClosesTheChannelAndSchedulesNothing)
{
    auto device = attachConnectedDevice(4);
    ASSERT_TRUE(device);
    m_simulator->detach(4);
    EXPECT_TRUE(device->waitForEnd());
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_server->attachedDeviceIDs().empty(); }));
    EXPECT_TRUE(m_server->connectedDeviceIDs().empty());
    EXPECT_TRUE(m_server->connectingDeviceIDs().empty());
    // Twice the reconnect delay, so the single attempt counted below proves that no reconnection
    // was scheduled.
    testsupport::runEventLoopFor(2000ms);
    EXPECT_EQ(m_simulator->connectAttempts(4).size(), 1u);
}

TEST_F(USBPrintServerStateTest, StopClosesEverythingAndKeepsTheAttachedSet)
{
    auto first = attachConnectedDevice(1);
    auto second = attachConnectedDevice(2);
    // Device 3 keeps being refused, which puts it in the retry cycle when the server stops. The
    // check at the end covers that retry as well as the two open channels.
    m_simulator->attach(3, AppBehaviour::refuses);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_simulator->connectAttempts(3).empty(); }));
    ASSERT_TRUE(first && second);

    m_server->stop();
    EXPECT_FALSE(m_server->isStarted());
    EXPECT_TRUE(first->waitForEnd());
    EXPECT_TRUE(second->waitForEnd());
    EXPECT_TRUE(m_server->connectedDeviceIDs().empty());
    EXPECT_TRUE(m_server->connectingDeviceIDs().empty());
    // Stopping drops the channels but not the knowledge of which devices are plugged in, including
    // the one that was never connected.
    EXPECT_EQ(m_server->attachedDeviceIDs(), std::set<quint32>({ 1, 2, 3 }));
    // Counted after stop, and compared again two seconds later, so a retry timer that survived
    // would show.
    const size_t attempts = m_simulator->connectAttempts().size();
    testsupport::runEventLoopFor(2000ms);
    EXPECT_EQ(m_simulator->connectAttempts().size(), attempts);
}

// Two connected devices and one whose connection is still being made: a rename sends exactly one name change
// to each connected device, under consecutive server tags; the third learns the name at its handshake.
TEST_F(USBPrintServerStateTest, RenameAnnouncesToConnectedDevicesOnly)
{
    auto first = attachConnectedDevice(1);
    auto second = attachConnectedDevice(2);
    ASSERT_TRUE(first && second);
    // The simulator holds this connection open-ended, which keeps device 3 among the connecting
    // ones while the name changes.
    m_simulator->attach(3, AppBehaviour::stalls);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return m_server->connectingDeviceIDs() == std::vector<quint32>({ 3 }); }));

    m_server->updateServerName(QStringLiteral("Booth 2"));
    EXPECT_EQ(m_server->serverName(), QStringLiteral("Booth 2"));

    std::vector<quint32> tags;
    for (auto *device : { first.get(), second.get() }) {
        std::optional<DeviceFrame> frame = device->readFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->type, kNameChange);
        EXPECT_EQ(usbtest::jsonObjectOf(*frame), QJsonObject({ { "server_name", "Booth 2" } }));
        tags.push_back(frame->tag);
        // An empty result after 300 ms means that no second announcement followed.
        EXPECT_FALSE(device->readFrame(300ms)) << "more than one name change";
    }
    // The test does not fix which device is served first, so the tags are sorted before the
    // comparison. They are the first two of the server's range, which means that nothing else has
    // used up a tag.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, std::vector<quint32>({ 0x80000000u, 0x80000001u }));

    // Lets the stalled connection go through after the rename.
    m_simulator->setBehaviour(3, AppBehaviour::listens);
    auto third = usbtest::waitForConnection(*m_simulator, 3);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->readFrame(300ms)) << "a connecting device got a name change";
    // The reply has to repeat type and tag of this request, and it carries the new name although
    // the device was sent no name change.
    third->writeFrame(kHandshake, 5);
    std::optional<DeviceFrame> reply = third->readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, kHandshake);
    EXPECT_EQ(reply->tag, 5u);
    EXPECT_EQ(usbtest::jsonObjectOf(*reply), QJsonObject({ { "server_name", "Booth 2" } }));
}

// A device detached and attached again before the closed channel's end arrives keeps its new channel.
TEST_F(USBPrintServerStateTest, QuickReplugKeepsTheNewChannel)
{
    auto device = attachConnectedDevice(6);
    ASSERT_TRUE(device);
    // Nothing is awaited between detach and attach, so the end of the old channel can reach the
    // server when the new attachment is already known.
    m_simulator->detach(6);
    m_simulator->attach(6);
    auto again = usbtest::waitForConnection(*m_simulator, 6);
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitForConnectedDevices({ 6 }));
    // Longer than the reconnect delay, so a late end of the old channel would have had time to
    // remove the new one or to start another.
    testsupport::runEventLoopFor(1500ms);
    EXPECT_EQ(m_server->connectedDeviceIDs(), std::vector<quint32>({ 6 }));
    EXPECT_FALSE(again->hasEnded());
    // A handshake shows that the new channel still carries frames both ways, beyond merely being
    // listed as connected.
    again->writeFrame(kHandshake, 9);
    std::optional<DeviceFrame> reply = again->readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->tag, 9u);
}

TEST_F(USBPrintServerStateTest, ConnectedDeviceCountIsReportedOnTheMainThread)
{
    std::vector<int> counts;
    bool onMainThread = true;
    m_server->setConnectedDeviceCountChangedHandler([&](int count) {
        // Stays false after a single call on another thread, even if later calls are on the right
        // one.
        onMainThread = onMainThread && isMainThread();
        counts.push_back(count);
    });
    auto first = attachConnectedDevice(1);
    auto second = attachConnectedDevice(2);
    m_simulator->detach(1);
    // The whole sequence must match: up to 1 and 2, then down to 1 after the detach. A repeated or
    // additional report would keep the lists unequal and let the wait run out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts == std::vector<int>({ 1, 2, 1 }); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(m_server->connectedDeviceCount(), 1);
}

TEST_F(USBPrintServerStateTest, NameAndInfo)
{
    EXPECT_EQ(m_server->name(), QStringLiteral("USB Print Server"));
    EXPECT_EQ(m_server->serverName(), QStringLiteral("Booth"));
    EXPECT_EQ(m_server->port(), usbtest::kAppPort);
    // A null name is accepted and reaches the info object. Qt compares null and empty strings as
    // equal, so this check does not tell the two apart.
    m_server->setServerName(QString());
    EXPECT_EQ(m_server->info()->name(), QString());
}
