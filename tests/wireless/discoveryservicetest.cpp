/*
 * Checks how a DiscoveryService turns the outcome of a network registration into the result of its
 * tasks, with a fake publisher in place of the network. A test publishes or renames, then settles
 * the registration by hand with succeed() or fail() on `live[0]`, then looks at the tasks. Fakes
 * enter `live` when built and leave it when destroyed, so its size shows whether the service has
 * withdrawn one. Tasks settle at once, but withdrawal after a failure is queued, so tests of it
 * must run the event loop first.
 */
#include "discoveryservice.h"
#include "discoveryserviceerror.h"
#include "fakenetservicepublisher.h"
#include "qtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kPrefix = QStringLiteral("An error occurred publishing the print service on the network.");

// Puts `code` under the key the delegate looks up, giving the dictionary that fail() passes on.
QVariantMap errorCode(int code)
{
    return { { QString::fromLatin1(NetServiceDelegate::kErrorCodeKey), code } };
}

class DiscoveryServiceTest : public ::testing::Test
{
protected:
    // Every service gets its own publisher, but all of them report into the fixture's `live`. A
    // test that makes services in a loop must therefore leave `live` empty after each round, or
    // `live[0]` would be an older registration.
    std::unique_ptr<DiscoveryService> makeService(std::optional<QString> prefix = kPrefix)
    {
        return std::make_unique<DiscoveryService>(QStringLiteral("_vantrel_2._tcp"), 11000, std::move(prefix),
            std::make_unique<FakePublisher>(live));
    }

    // Holds non-owning pointers. It must outlive the services, because a fake erases itself from
    // here when its service destroys it.
    std::vector<FakeNetService *> live;
};

TEST_F(DiscoveryServiceTest, PublishRegistersOnceAndSharesItsTask)
{
    auto discovery = makeService();
    discovery->setDisplayName(QStringLiteral("Booth 1"));
    const VoidTask first = discovery->publish();
    // Asked for while the first publication is pending, so it must join that one: one
    // registration, one publish() call, and a single succeed() completes both tasks.
    const VoidTask second = discovery->publish();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->publishCalls, 1);
    EXPECT_EQ(live[0]->domain(), QStringLiteral("local."));
    EXPECT_EQ(live[0]->type(), QStringLiteral("_vantrel_2._tcp"));
    EXPECT_EQ(live[0]->name(), QStringLiteral("Booth 1"));
    EXPECT_EQ(live[0]->port(), 11000);
    EXPECT_EQ(discovery->netService(), live[0]);

    live[0]->succeed();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    // A success reported again changes nothing, nor does a failure after it.
    live[0]->fail(errorCode(DiscoveryServiceError::kCollision));
    EXPECT_TRUE(discovery->publish().isCompleted());
    // Any withdrawal would be queued, so without running the loop the next check would pass even
    // if the late failure had caused one.
    testsupport::runEventLoopFor(50ms);
    EXPECT_EQ(discovery->netService(), live[0]);
}

TEST_F(DiscoveryServiceTest, RenameWithoutRegistrationOnlyStoresTheName)
{
    auto discovery = makeService();
    // With nothing registered there is nothing to replace, so no task comes back; the stored name
    // is picked up by the publish() below.
    EXPECT_FALSE(discovery->rename(QStringLiteral("Booth 2")));
    EXPECT_EQ(discovery->displayName(), QStringLiteral("Booth 2"));
    EXPECT_TRUE(live.empty());
    discovery->publish();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->name(), QStringLiteral("Booth 2"));
}

TEST_F(DiscoveryServiceTest, RenameReplacesTheRegistration)
{
    for (bool publishedFirst : { true, false }) {
        SCOPED_TRACE(publishedFirst ? "published" : "still publishing");
        auto discovery = makeService();
        discovery->rename(QStringLiteral("Old"));
        const VoidTask oldTask = discovery->publish();
        if (publishedFirst) {
            live[0]->succeed();
        }
        // Valid only until the rename below, which destroys this registration.
        FakeNetService *oldService = live[0];
        EXPECT_EQ(oldService->stopCalls, 0);

        const std::optional<VoidTask> newTask = discovery->rename(QStringLiteral("New"));
        ASSERT_TRUE(newTask);
        // The new fake was added and the old one erased itself, so index 0 now means the new one.
        ASSERT_EQ(live.size(), 1u) << "the old registration is withdrawn";
        EXPECT_NE(live[0], nullptr);
        EXPECT_EQ(live[0]->name(), QStringLiteral("New"));
        EXPECT_FALSE(newTask->isFinished());
        // A task that has completed keeps its result; one still pending can no longer succeed and
        // is cancelled.
        EXPECT_EQ(oldTask.isCompleted(), publishedFirst);
        EXPECT_EQ(oldTask.isCancelled(), !publishedFirst) << "a pending publication ends cancelled";
        live[0]->succeed();
        EXPECT_TRUE(newTask->isCompleted());
        // Empties `live` for the next round, which again expects its registration at index 0.
        discovery.reset();
        EXPECT_TRUE(live.empty());
    }
}

TEST_F(DiscoveryServiceTest, FailureFailsTheTaskAndWithdrawsTheRegistration)
{
    struct Row
    {
        QVariantMap errorDict;
        int code;
        QString message;
    };
    // A dictionary without a code and one whose code is text both end as -72000. The codes -71999
    // and -72008 keep their number but share one general message.
    const Row rows[] = {
        { {}, -72000, QStringLiteral("An unkown Bonjour error occurred.") },
        { errorCode(-72001), -72001,
            QStringLiteral("A Bonjour service with the same name is already present on the network.") },
        { errorCode(-72002), -72002,
            QStringLiteral("The Bonjour service could not be found on the network.") },
        { errorCode(-72007), -72007, QStringLiteral("The Bonjour service operation timed out.") },
        { errorCode(-71999), -71999, QStringLiteral("An unknown Bonjour service error occurred.") },
        { errorCode(-72008), -72008, QStringLiteral("An unknown Bonjour service error occurred.") },
        { { { QString::fromLatin1(NetServiceDelegate::kErrorCodeKey), QStringLiteral("oops") } }, -72000,
            QStringLiteral("An unkown Bonjour error occurred.") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        auto discovery = makeService();
        const VoidTask task = discovery->publish();
        live[0]->fail(row.errorDict);
        ASSERT_TRUE(task.isFailed());
        EXPECT_EQ(task.error()->domain(), QStringLiteral("NSNetServicesErrorDomain"));
        EXPECT_EQ(task.error()->code(), row.code);
        EXPECT_EQ(task.error()->localizedDescription(), kPrefix + QLatin1Char(' ') + row.message);

        // The task has failed already, but the registration goes only when the loop runs.
        // Destroying it inside fail() would delete the object whose method is still executing.
        ASSERT_TRUE(testsupport::waitUntil([&] { return discovery->netService() == nullptr; }));
        EXPECT_EQ(discovery->delegate(), nullptr);
        EXPECT_TRUE(live.empty());
        const VoidTask retry = discovery->publish();
        ASSERT_EQ(live.size(), 1u) << "the next publish starts afresh";
        EXPECT_FALSE(retry.isFinished());
    }
}

TEST_F(DiscoveryServiceTest, ALateFailureDoesNotWithdrawTheRegistrationOfARename)
{
    auto discovery = makeService();
    const VoidTask first = discovery->publish();
    live[0]->fail(errorCode(DiscoveryServiceError::kCollision));
    // The withdrawal of the failed publication is queued; a rename comes first.
    const std::optional<VoidTask> renamed = discovery->rename(QStringLiteral("Other"));
    ASSERT_TRUE(renamed);
    // Runs the queued withdrawal, which must recognise that its registration has been replaced and
    // leave the new one alone.
    testsupport::runEventLoopFor(50ms);
    ASSERT_NE(discovery->netService(), nullptr);
    EXPECT_EQ(discovery->netService()->name(), QStringLiteral("Other"));
    EXPECT_TRUE(first.isFailed());
    EXPECT_FALSE(renamed->isFinished());
}

TEST_F(DiscoveryServiceTest, TearDownCancelsAPendingPublication)
{
    auto discovery = makeService();
    const VoidTask task = discovery->publish();
    FakeNetService *service = live[0];
    EXPECT_EQ(service->stopCalls, 0);
    discovery.reset();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_TRUE(live.empty());
}

TEST(DiscoveryServiceErrorTest, PrefixIsMadeASentence)
{
    struct Row
    {
        std::optional<QString> prefix;
        QString description;
    };
    const QString message = QStringLiteral("The Bonjour operation was cancelled.");
    // No prefix gives the bare message, while an empty one still adds the space. Otherwise the
    // prefix is trimmed, its first letter raised, also beyond ASCII, and a full stop added if
    // missing: "  could not publish \n" becomes "Could not publish. ". Blank text trims to nothing
    // and leaves ". ".
    const Row rows[] = {
        { std::nullopt, message },
        { QString(), QLatin1Char(' ') + message },
        { QStringLiteral("  could not publish \n"), QStringLiteral("Could not publish. ") + message },
        { QStringLiteral("Already a sentence."), QStringLiteral("Already a sentence. ") + message },
        { QStringLiteral(" \t\n"), QStringLiteral(". ") + message },
        { QString::fromUtf8("\xC3\xA9tat inconnu"), QString::fromUtf8("\xC3\x89tat inconnu. ") + message },
        { QStringLiteral("x"), QStringLiteral("X. ") + message },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.prefix.value_or(QStringLiteral("(none)")).toStdString());
        const DiscoveryServiceError error(row.prefix, DiscoveryServiceError::kCancelled);
        EXPECT_EQ(error.localizedDescription(), row.description);
        EXPECT_EQ(error.error().code(), -72005);
    }
}

} // namespace
