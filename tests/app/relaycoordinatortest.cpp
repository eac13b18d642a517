#include "relaycoordinator.h"
#include "discoveryservice.h"
#include "qtestsupport.h"
#include "viewcontrollerfixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace uifakes;
using namespace std::chrono_literals;

namespace {

PrintRequest standardPrint()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return PrintRequest(image, QStringLiteral("standard"), 1, {}, {}, {});
}

} // namespace

// An orderly end (SIGTERM): apps stop finding the relay at once, but a photo already sent is still printed
// and answered before the relay goes; a print that never ends holds the end no longer than the grace time.
TEST(RelayCoordinator, ShutDownWithdrawsTheServiceAndWaitsForTheRequestsUnderWay)
{
    for (const bool printEnds : { true, false }) {
        SCOPED_TRACE(printEnds ? "the print ends" : "the print hangs");
        AppFixture app;
        RelayCoordinator &coordinator = app.delegate->coordinator();
        coordinator.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator.isReady(); }));
        ASSERT_NE(coordinator.discoveryService().netService(), nullptr);

        app.backend->setGateOpen(false);
        // The transport's thread prints; it is held inside the print until the gate opens.
        std::optional<VoidTask> task;
        std::thread transport([&] { task = app.http->handler()(standardPrint()); });
        ASSERT_TRUE(testsupport::waitUntil([&] { return app.backend->running == 1; }));
        EXPECT_EQ(coordinator.requestsInFlight(), 1);

        bool done = false;
        coordinator.shutDown(printEnds ? 10s : 300ms, [&] { done = true; });
        EXPECT_EQ(coordinator.discoveryService().netService(), nullptr);
        testsupport::runEventLoopFor(100ms);
        EXPECT_FALSE(done);

        if (!printEnds) {
            // The grace time is over while the print still hangs.
            EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 5s));
        }
        app.backend->setGateOpen(true);
        transport.join();
        ASSERT_TRUE(task);
        EXPECT_TRUE(task->isCompleted());
        EXPECT_EQ(app.backend->jobs(), 1);
        EXPECT_TRUE(testsupport::waitUntil([&] { return done && coordinator.requestsInFlight() == 0; }));
    }
}

// With nothing under way the end comes at once, on the main thread's next turn.
TEST(RelayCoordinator, ShutDownWithNothingUnderWayEndsAtOnce)
{
    AppFixture app;
    RelayCoordinator &coordinator = app.delegate->coordinator();
    coordinator.start();
    bool done = false;
    coordinator.shutDown(10s, [&] { done = true; });
    EXPECT_FALSE(done);
    testsupport::runEventLoopFor(20ms);
    EXPECT_TRUE(done);
}
