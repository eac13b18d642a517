#include "relaycoordinator.h"
#include "decoderplaces.h"
#include "discoveryservice.h"
#include "imagedecoder.h"
#include "qtestsupport.h"
#include "viewcontrollerfixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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
        coordinator.shutDown(printEnds ? 10s : 300ms, [&](int) { done = true; });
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
    coordinator.shutDown(10s, [&](int) { done = true; });
    EXPECT_FALSE(done);
    testsupport::runEventLoopFor(20ms);
    EXPECT_TRUE(done);
}

// A print that nobody waits for any more is given up: before it is printed when its app is gone already, and
// while the print system is asked when its app leaves then. (Identical requests join at their transport,
// before decoding: see RequestLedger.)
TEST(RelayCoordinator, APrintNobodyWaitsForIsGivenUp)
{
    AppFixture app;
    RelayCoordinator &coordinator = app.delegate->coordinator();
    coordinator.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator.isReady(); }));
    const auto handler = app.http->handler();
    const auto request = [](std::atomic<bool> *waiting) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        PrintRequest print(image, QStringLiteral("standard"), 1, QStringLiteral("guest-1"), {}, {});
        print.setReceived(RequestTransport::wifi, QByteArray("the photo's file"));
        print.setClientWaiting([waiting] { return waiting->load(); });
        return print;
    };

    std::atomic<bool> goneAlready = false;
    const std::optional<VoidTask> never = handler(request(&goneAlready));
    ASSERT_TRUE(never.has_value());
    EXPECT_TRUE(never->isFailed());
    EXPECT_EQ(app.backend->running, 0) << "the photo of an app that had left went to the print system";

    app.backend->setGateOpen(false);
    std::atomic<bool> stays = true;
    std::optional<VoidTask> abandoned;
    std::thread abandonedTransport([&] { abandoned = handler(request(&stays)); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.backend->running == 1; }));
    stays = false;
    abandonedTransport.join();
    app.backend->setGateOpen(true);
    ASSERT_TRUE(abandoned.has_value());
    EXPECT_TRUE(abandoned->isFailed());
    EXPECT_EQ(app.backend->givenUp, 1);
    EXPECT_EQ(app.backend->jobs(), 0);
}

// The main thread hears of a print without its decoded photo or the photo's file: once the transport's thread
// is done, and before the main thread has had its turn, every place of the decoder's is free again (a busy
// window would otherwise hold up the decoding of the next uploads). printFinished carries a preview in pixels
// of its own (left and right where the photo has them), or none while previews are off.
TEST(RelayCoordinator, APrintLetsGoOfItsPhotoBeforeTheMainThreadHearsOfIt)
{
    QImage photo(2400, 1600, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    for (int y = 0; y < photo.height(); ++y) {
        std::fill_n(reinterpret_cast<QRgb *>(photo.scanLine(y)), photo.width() / 2, qRgb(200, 30, 90));
    }
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "PNG"));
    for (const bool previews : { true, false }) {
        SCOPED_TRACE(previews ? "previews on" : "previews off");
        AppFixture app;
        app.backend->keepImages = false;
        RelayCoordinator &coordinator = app.delegate->coordinator();
        coordinator.setPhotoPreviews(previews);
        coordinator.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator.isReady(); }));
        std::vector<PrintRequest> finished;
        QObject::connect(&coordinator, &RelayCoordinator::printFinished,
            [&](const PrintRequest &request, const Task<PrintInfo> &) { finished.push_back(request); });
        {
            std::optional<QImage> decoded = ImageDecoder().decodeImage(png.toBase64());
            ASSERT_TRUE(decoded);
            PrintRequest request(
                std::move(*decoded), QStringLiteral("standard"), 1, QStringLiteral("guest-1"), {}, {});
            request.setReceived(RequestTransport::wifi, png);
            const std::optional<VoidTask> task = app.http->handler()(std::move(request));
            ASSERT_TRUE(task);
            EXPECT_TRUE(task->isCompleted());
        }

        // Without the main thread's turn: no event is processed while the decoder is asked for every place.
        testsupport::EveryDecoderPlace places(png.toBase64());
        for (int waited = 0; !places.taken() && waited < 500; ++waited) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(places.taken()) << "a place is held until the main thread hears of the print";
        // The main thread's turn frees whatever was held, so that a waiting decoder ends in any case.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.empty(); }));
        places.join();

        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front().userID(), QStringLiteral("guest-1"));
        EXPECT_TRUE(finished.front().photo().isEmpty());
        const QImage preview = finished.front().image();
        EXPECT_EQ(preview.size(), previews ? QSize(900, 600) : QSize(0, 0));
        if (previews) {
            EXPECT_EQ(preview.pixel(200, 300), qRgb(200, 30, 90));
            EXPECT_EQ(preview.pixel(700, 300), QColor(Qt::darkCyan).rgb());
        }
    }
}
