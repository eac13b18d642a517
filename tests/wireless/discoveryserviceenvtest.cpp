// DNS-SD publication against the real avahi-daemon of scripts/testenv.

#include "avahinetservicepublisher.h"
#include "discoveryservice.h"
#include "discoveryserviceerror.h"
#include "logcapture.h"
#include "qtestsupport.h"
#include "testenvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kType = QStringLiteral("_vantrel_2._tcp");
const QString kPrefix = QStringLiteral("An error occurred publishing the print service on the network.");

// The process ID keeps test runs that share a network apart, as in "Framelight Publish 4711".
QString uniqueName(const char *what)
{
    return QStringLiteral("Framelight %1 %2").arg(QString::fromLatin1(what)).arg(::getpid());
}

// Browses anew on every call, so it can be polled until a service appears or goes.
std::optional<testenvironment::BrowsedService> find(const QString &name)
{
    for (const auto &service : testenvironment::browse(kType)) {
        if (service.name == name) {
            return service;
        }
    }
    return std::nullopt;
}

// Finished includes failed and cancelled, so callers still have to check the outcome. Gives false
// after 20 seconds.
bool waitForTask(const VoidTask &task)
{
    return testsupport::waitUntil([&] { return task.isFinished(); }, 20s);
}

class DiscoveryServiceEnvTest : public ::testing::Test
{
protected:
    // Without the test environment the tests fail rather than being skipped.
    void SetUp() override { ASSERT_TRUE(testenvironment::variable("FRAMELIGHT_TEST_SERVICE_CTL")); }

    std::unique_ptr<DiscoveryService> makeService(const QString &type = kType)
    {
        return std::make_unique<DiscoveryService>(
            type, 11000, kPrefix, std::make_unique<AvahiNetServicePublisher>());
    }
};

TEST_F(DiscoveryServiceEnvTest, PublishesNamePortAndNoTxtRecord)
{
    const QString name = uniqueName("Publish");
    auto discovery = makeService();
    // Nothing is published yet, so the rename only sets the name and returns no task. Once
    // published, as in the next test, it returns one to wait for.
    EXPECT_FALSE(discovery->rename(name));
    const VoidTask task = discovery->publish();
    ASSERT_TRUE(waitForTask(task));
    ASSERT_TRUE(task.isCompleted()) << task.error().value_or(Error()).localizedDescription().toStdString();

    const auto browsed = find(name);
    ASSERT_TRUE(browsed);
    EXPECT_EQ(browsed->type, kType);
    EXPECT_EQ(browsed->domain, QStringLiteral("local"));
    EXPECT_EQ(browsed->port, 11000);
    EXPECT_EQ(browsed->txt, QString());

    discovery.reset();
    // The withdrawal takes a while to reach browsers, hence the polling instead of a single look.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !find(name); }, 20s)) << "withdrawn on teardown";
}

TEST_F(DiscoveryServiceEnvTest, RenameWhilePublishedShowsOnlyTheNewName)
{
    const QString oldName = uniqueName("Before");
    const QString newName = uniqueName("After");
    auto discovery = makeService();
    discovery->rename(oldName);
    const VoidTask first = discovery->publish();
    ASSERT_TRUE(waitForTask(first));
    ASSERT_TRUE(first.isCompleted());
    ASSERT_TRUE(find(oldName));

    const std::optional<VoidTask> renamed = discovery->rename(newName);
    ASSERT_TRUE(renamed);
    ASSERT_TRUE(waitForTask(*renamed));
    ASSERT_TRUE(renamed->isCompleted());
    // Both conditions are in one check, so a moment in which both names or neither can be seen
    // does not pass.
    EXPECT_TRUE(testsupport::waitUntil([&] { return find(newName) && !find(oldName); }, 20s));
}

TEST_F(DiscoveryServiceEnvTest, ANameHeldByAnotherPublisherEndsUnderAnAlternative)
{
    const QString name = uniqueName("Held");
    QProcess other;
    // A separate process holds the name, with port 12345 instead of 11000, so the ports tell later
    // which entry belongs to whom.
    other.start(
        QStringLiteral("avahi-publish"), { QStringLiteral("-s"), name, kType, QStringLiteral("12345") });
    ASSERT_TRUE(other.waitForStarted());
    // The other entry has to be visible before the service publishes, or the service might get the
    // name itself and meet no conflict.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(name).has_value(); }, 20s));

    auto discovery = makeService();
    discovery->rename(name);
    const VoidTask task = discovery->publish();
    ASSERT_TRUE(waitForTask(task));
    ASSERT_TRUE(task.isCompleted()) << task.error().value_or(Error()).localizedDescription().toStdString();
    ASSERT_NE(discovery->netService(), nullptr);
    const QString alternative = discovery->netService()->name();
    // Avahi's usual way of forming an alternative name: a held "X" becomes "X #2". Only the
    // published service carries it; the display name is unchanged.
    EXPECT_EQ(alternative, name + QStringLiteral(" #2"));
    EXPECT_EQ(discovery->displayName(), name) << "the operator's name stays";

    const auto ours = find(alternative);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->port, 11000);
    const auto theirs = find(name);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->port, 12345);

    // Ends the helper on the normal path. When an ASSERT leaves the test early, the QProcess
    // destructor kills it.
    other.terminate();
    other.waitForFinished();
}

TEST_F(DiscoveryServiceEnvTest, ARefusedPublicationFailsAndIsWithdrawn)
{
    struct Row
    {
        const char *what;
        QString type;
        QString name;
        /// Avahi's own words, which the app never sees.
        const char *avahiReason;
    };
    // One row has a bad type, the other a name of 70 characters where a DNS label holds at most 63
    // bytes. Both give the same error to the caller, and only the log line tells them apart.
    const Row rows[] = {
        { "invalid service type", QStringLiteral("not a type"), uniqueName("Refused"),
            "Invalid service type" },
        { "name longer than a DNS label", kType, QString(70, QLatin1Char('x')), "Invalid service name" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Made anew for each row and before publishing, so the log compared below holds this row's
        // messages only.
        testsupport::LogCapture log;
        auto discovery = makeService(row.type);
        discovery->rename(row.name);
        const VoidTask task = discovery->publish();
        ASSERT_TRUE(waitForTask(task));
        ASSERT_TRUE(task.isFailed());
        EXPECT_EQ(task.error()->code(), DiscoveryServiceError::kInvalid);
        EXPECT_EQ(task.error()->localizedDescription(),
            kPrefix
                + QStringLiteral(" An invalid argument was provided when configuring the Bonjour service."));
        // The refused service may be dropped slightly after the task has failed, so this waits.
        // The retry below then has to create a new one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return discovery->netService() == nullptr; }));
        // Comparing the whole list also checks that the failure is logged exactly once.
        EXPECT_EQ(log.texts("framelight.wireless", QtWarningMsg),
            std::vector<QString> { QStringLiteral("DNS-SD publication of \"%1\" (%2) failed: %3")
                                       .arg(row.name, row.type, QString::fromLatin1(row.avahiReason)) });

        const VoidTask retry = discovery->publish();
        EXPECT_NE(discovery->netService(), nullptr) << "the next publish starts afresh";
        ASSERT_TRUE(waitForTask(retry));
        // The argument is as invalid as before, so the retry fails again; what counts is that it
        // was really attempted.
        EXPECT_TRUE(retry.isFailed());
    }
}

/// Stops and starts the environment's avahi-daemon, and starts it again however the test ends.
class Daemon
{
public:
    ~Daemon()
    {
        // Does nothing if the daemon was never stopped or has been started again by the test.
        if (m_stopped) {
            start();
        }
    }
    bool stop()
    {
        // The assignment is intended: the flag records whether the stop worked, and that is also
        // the result.
        return m_stopped = testenvironment::serviceControl(QStringLiteral("stop"), QStringLiteral("avahi"));
    }
    bool start()
    {
        // A failed start leaves the flag set, so the destructor tries once more.
        m_stopped = !testenvironment::serviceControl(QStringLiteral("start"), QStringLiteral("avahi"));
        return !m_stopped;
    }

private:
    bool m_stopped = false;
};

TEST_F(DiscoveryServiceEnvTest, WithoutTheDaemonPublicationFailsAsNotFound)
{
    // Declared before the service, so on leaving the test the service is destroyed first and the
    // daemon restarted after it.
    Daemon daemon;
    ASSERT_TRUE(daemon.stop());
    auto discovery = makeService();
    discovery->rename(uniqueName("NoDaemon"));
    const VoidTask task = discovery->publish();
    ASSERT_TRUE(waitForTask(task));
    ASSERT_TRUE(task.isFailed());
    EXPECT_EQ(task.error()->code(), DiscoveryServiceError::kNotFound);
    EXPECT_EQ(task.error()->localizedDescription(),
        kPrefix + QStringLiteral(" The Bonjour service could not be found on the network."));

    // The operator's Retry once the daemon is back.
    ASSERT_TRUE(daemon.start());
    // Waits until the failed service is gone, so that publish() begins with a new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return discovery->netService() == nullptr; }));
    const VoidTask retry = discovery->publish();
    ASSERT_TRUE(waitForTask(retry));
    EXPECT_TRUE(retry.isCompleted()) << retry.error().value_or(Error()).localizedDescription().toStdString();
}

TEST_F(DiscoveryServiceEnvTest, ComesBackWhenTheDaemonRestarts)
{
    Daemon daemon;
    const QString name = uniqueName("Restart");
    auto discovery = makeService();
    discovery->rename(name);
    const VoidTask task = discovery->publish();
    ASSERT_TRUE(waitForTask(task));
    ASSERT_TRUE(task.isCompleted());
    ASSERT_TRUE(find(name));

    // The outage reaches no app, so the log is where the operator sees it: once going, once coming back.
    testsupport::LogCapture log;
    ASSERT_TRUE(daemon.stop());
    // Gives the client time to notice the loss before the daemon returns.
    testsupport::runEventLoopFor(500ms);
    ASSERT_TRUE(daemon.start());
    EXPECT_TRUE(testsupport::waitUntil([&] { return find(name).has_value(); }, 30s));
    // The outage does not touch the task of the first publication, and the service comes back
    // under its old name without another publish().
    EXPECT_TRUE(task.isCompleted());
    EXPECT_EQ(discovery->netService()->name(), name);

    const QString service = QStringLiteral("DNS-SD service \"%1\" (%2) ").arg(name, kType);
    const std::vector<QString> warnings = log.texts("framelight.wireless", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1u);
    // Only the beginning is compared, as the reason after the colon is left open.
    EXPECT_TRUE(warnings[0].startsWith(service + QLatin1String("is off the network: ")))
        << warnings[0].toStdString();
    // The name can be found by browsing before the publisher has logged its return, so the message
    // is waited for.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !log.texts("framelight.wireless", QtInfoMsg).empty(); }));
    EXPECT_EQ(log.texts("framelight.wireless", QtInfoMsg),
        std::vector<QString> { service + QLatin1String("is published again") });
}

} // namespace
