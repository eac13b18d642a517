#include "faultsupport.h"
#include "qtestsupport.h"
#include "relayprocess.h"
#include "usbmuxdsimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace relaytest;
using namespace faulttest;

namespace {

constexpr int kAlreadyRunningStatus = 3;
const char *const kLockFileName = "org.framelight.PrintRelay.lock";

/// Relays that share one desktop (one runtime folder) and a simulated usbmuxd with device 1 attached, each
/// relay with settings and data of its own. Test thread only.
class RelaysOnOneDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideTestEnvironment());
        m_folder = freshFolder(QStringLiteral("second-instance"));
        m_runtime = QDir(m_folder).filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        ASSERT_TRUE(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_socket = QDir(m_folder).filePath(QStringLiteral("usbmuxd.sock"));
        m_usbmuxd = std::make_unique<testsupport::UsbmuxdSimulator>(m_socket);
        QString error;
        ASSERT_TRUE(m_usbmuxd->start(&error)) << error.toStdString();
        m_usbmuxd->attach(1);
    }

    std::unique_ptr<RelayProcess> makeRelay(const QString &name) const
    {
        const QDir own(QDir(m_folder).filePath(name));
        auto relay = std::make_unique<RelayProcess>(
            own.filePath(QStringLiteral("config")), own.filePath(QStringLiteral("data")), m_socket);
        relay->setEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        return relay;
    }
    QString lockPath() const { return QDir(m_runtime).filePath(QString::fromLatin1(kLockFileName)); }

    QString m_folder;
    QString m_runtime;
    QString m_socket;
    std::unique_ptr<testsupport::UsbmuxdSimulator> m_usbmuxd;
};

} // namespace

// A relay started beside a running one (the window's, here) says so and ends with its own status before it
// listens for USB devices, connects to one or takes the HTTP port; the first goes on printing from both.
TEST_F(RelaysOnOneDesktop, ASecondRelayEndsBeforeServingAndTheFirstGoesOn)
{
    auto first = makeRelay(QStringLiteral("first"));
    ASSERT_TRUE(first->start());
    const std::optional<qint64> firstPid = relayPid();
    ASSERT_TRUE(firstPid);
    auto device = m_usbmuxd->waitForConnection(1, std::chrono::seconds(20));
    ASSERT_TRUE(device);
    ASSERT_TRUE(handshake(*device));
    ASSERT_TRUE(m_usbmuxd->waitForListeners(1));
    const size_t connectsBefore = m_usbmuxd->connectAttempts().size();

    // Headless, since the window's alert would wait for a click; both are guarded alike.
    auto second = makeRelay(QStringLiteral("second"));
    second->setArguments(
        { QStringLiteral("--headless"), QStringLiteral("--name"), QStringLiteral("Second") });
    ASSERT_TRUE(second->launch());
    EXPECT_EQ(second->waitForExit(std::chrono::seconds(60)), kAlreadyRunningStatus)
        << second->output().toStdString();
    // Its one line (the sanitizers' summary may follow it in this build), and nothing of a start.
    const QString output = second->output();
    EXPECT_FALSE(output.contains(QStringLiteral("11000"))) << output.toStdString();
    EXPECT_EQ(output.section(QLatin1Char('\n'), 0, 0).toStdString(),
        QStringLiteral("framelight-relay: The print relay is already running on this desktop (process %1).")
            .arg(*firstPid)
            .toStdString());
    EXPECT_EQ(m_usbmuxd->connectAttempts().size(), connectsBefore);
    EXPECT_EQ(m_usbmuxd->listenerCount(), 1);
    // Its command line was not applied either: nothing of it was stored.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("second/config"))));

    const std::optional<HttpReply> reply
        = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("1") },
            { QStringLiteral("user_id"), QStringLiteral("after-second") } });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body.value(QStringLiteral("error")).toString().toStdString();
    ASSERT_TRUE(device->writeFrame(
        423, 7, usbPrintRequest(QStringLiteral("after-second-usb"), QStringLiteral("ipad-1"))));
    const std::optional<UsbReply> usbReply = readUsbReply(*device);
    ASSERT_TRUE(usbReply);
    EXPECT_EQ(usbReply->type, 424u);
    EXPECT_EQ(usbReply->tag, 7u);
    EXPECT_EQ(first->stop(), 0) << first->output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
}

// On a desktop with a session bus a second launch of the window brings the running relay's window forward
// (org.freedesktop.Application.Activate on its desktop name) instead of an alert that would wait for a click.
TEST_F(RelaysOnOneDesktop, ASecondLaunchBringsTheRunningWindowForward)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
            QStringLiteral("--address=unix:path=")
                + QDir(m_folder).filePath(QStringLiteral("session-bus")) });
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << bus.readAllStandardError().toStdString();
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    auto first = makeRelay(QStringLiteral("first"));
    first->setEnvironmentVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    ASSERT_TRUE(first->start());
    const std::optional<qint64> firstPid = relayPid();
    ASSERT_TRUE(firstPid);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const std::optional<QByteArray> owned = run(QStringLiteral("dbus-send"),
            { QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                QStringLiteral("string:org.framelight.PrintRelay") });
        return owned && owned->contains("boolean true");
    }));

    auto second = makeRelay(QStringLiteral("second"));
    second->setEnvironmentVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    ASSERT_TRUE(second->launch());
    EXPECT_EQ(second->waitForExit(std::chrono::seconds(60)), kAlreadyRunningStatus)
        << second->output().toStdString();
    EXPECT_TRUE(second->output().contains(
        QStringLiteral("The print relay is already running on this desktop (process %1).").arg(*firstPid)));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return first->output().contains(
            QStringLiteral("Another launch of the relay: bringing its window to the front"));
    })) << first->output().toStdString();
    EXPECT_EQ(first->stop(), 0) << first->output().toStdString();
    bus.terminate();
    bus.waitForFinished(10000);
}

// A lock left behind by a relay that can no longer hold it does not keep the next one from starting.
TEST_F(RelaysOnOneDesktop, AStaleLockDoesNotBlockAStart)
{
    const struct
    {
        const char *name;
        std::function<void()> leaveLock;
    } rows[] = {
        { "relay killed",
            [this] {
                auto killed = makeRelay(QStringLiteral("killed"));
                ASSERT_TRUE(killed->start());
                const std::optional<qint64> pid = relayPid();
                ASSERT_TRUE(pid);
                ASSERT_EQ(::kill(pid_t(*pid), SIGKILL), 0);
                EXPECT_EQ(killed->waitForExit(), std::nullopt);
                ASSERT_TRUE(QFileInfo::exists(lockPath()));
            } },
        // The relay's process id now belongs to another program (this test): the lock names the relay.
        { "process id taken by another program",
            [this] {
                QByteArray content;
                {
                    QLockFile own(lockPath());
                    ASSERT_TRUE(own.tryLock(0));
                    QFile file(lockPath());
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    content = file.readAll();
                }
                QList<QByteArray> lines = content.split('\n');
                ASSERT_GE(lines.size(), 3);
                lines[1] = "framelight-relay";
                QFile file(lockPath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(lines.join('\n'));
            } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.leaveLock();
        if (HasFatalFailure()) {
            return;
        }
        auto next = makeRelay(QStringLiteral("next"));
        ASSERT_TRUE(next->start());
        const std::optional<HttpReply> reply
            = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
                { QStringLiteral("number_of_copies"), QStringLiteral("1") } });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(next->stop(), 0) << next->output().toStdString();
    }
}

// Where the preferences file should be, its folder cannot be made (a file is in the way: root writes through
// any mode bits). The name given on the command line is used for the run and the log says it is not saved.
TEST_F(RelaysOnOneDesktop, SettingsThatCannotBeSavedAreSaidInTheLog)
{
    const QString config = QDir(m_folder).filePath(QStringLiteral("unsaved/config"));
    ASSERT_TRUE(QDir().mkpath(config));
    QFile inTheWay(QDir(config).filePath(QStringLiteral("Framelight")));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QString file = QDir(config).filePath(QStringLiteral("Framelight/Framelight Print Relay.conf"));

    auto relay = makeRelay(QStringLiteral("unsaved"));
    relay->setArguments(
        { QStringLiteral("--headless"), QStringLiteral("--name"), QStringLiteral("Booth 9") });
    ASSERT_TRUE(relay->start());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QString output = relay->output();
        return output.contains(QStringLiteral("The settings cannot be saved to \"%1\"").arg(file))
            && output.contains(QStringLiteral("capture apps can send photos to \"Booth 9\""));
    })) << relay->output().toStdString();
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
}
