#include "requestledger.h"

#include "printservererror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using Stage = RequestLedger::Stage;

} // namespace

// A request counts from its beginning until its transport lets go of it; once the ledger stops accepting,
// new ones are turned away while those under way go on, and the idle callback comes with the last one's end.
// The orderly end answers each remaining request once, in the transport's place, and the transport's own
// reply that comes later is refused.
TEST(RequestLedger, CountsRequestsUntilTheyEndAndAnswersWhatIsLeftOnce)
{
    RequestLedger ledger;
    int answeredByLedger = 0;
    std::shared_ptr<RequestLedger::Entry> printing
        = ledger.begin(RequestTransport::wifi, [&] { ++answeredByLedger; });
    std::shared_ptr<RequestLedger::Entry> arriving
        = ledger.begin(RequestTransport::usb, [&] { ++answeredByLedger; });
    std::shared_ptr<RequestLedger::Entry> replying
        = ledger.begin(RequestTransport::wifi, [&] { ++answeredByLedger; });
    ASSERT_TRUE(printing && arriving && replying);
    printing->setStage(Stage::printing);
    EXPECT_EQ(ledger.count(), 3);
    EXPECT_EQ(ledger.countByStage()[std::size_t(Stage::receiving)], 2);
    EXPECT_EQ(ledger.countByStage()[std::size_t(Stage::printing)], 1);

    ledger.stopAccepting();
    EXPECT_EQ(ledger.begin(RequestTransport::wifi, [] {}), nullptr);
    EXPECT_EQ(ledger.count(), 3);

    bool idle = false;
    ledger.whenIdle([&] { idle = true; });
    // A transport that replied itself is not answered again.
    ASSERT_TRUE(replying->claimReply());
    EXPECT_EQ(ledger.answerRemaining(), 2);
    EXPECT_EQ(answeredByLedger, 2);
    EXPECT_TRUE(printing->isCutShort());
    EXPECT_FALSE(printing->anyoneWaiting()) << "work cut short must stop at its next wait";
    EXPECT_FALSE(printing->claimReply()) << "a request answered by the orderly end was answered again";
    EXPECT_EQ(ledger.answerRemaining(), 0);

    printing.reset();
    arriving.reset();
    EXPECT_FALSE(idle);
    replying.reset();
    EXPECT_TRUE(idle);
    EXPECT_EQ(ledger.count(), 0);
    // With nothing under way, the idle callback runs at once.
    bool again = false;
    ledger.whenIdle([&] { again = true; });
    EXPECT_TRUE(again);
}

// Identical requests in flight at once are one app's retry: the first prints, the others get its outcome. A
// request of another client, or with another field or photo, is a print of its own. The first stays wanted
// while an app that joined it waits; requests nobody waits for are answered in an orderly end's place; one
// that ends without an outcome fails those that joined it.
TEST(RequestLedger, IdenticalRequestsOfOneClientJoinTheFirst)
{
    RequestLedger ledger;
    const QByteArray photo("the photo's file");
    const QByteArray fields("standard 1 guest-1");
    std::shared_ptr<RequestLedger::Entry> first = ledger.begin(RequestTransport::wifi, [] {});
    std::atomic<bool> firstWaits = true;
    first->setClientWaiting([&] { return firstWaits.load(); });
    EXPECT_FALSE(first->joinIdentical(QByteArray("10.0.0.5"), fields, photo));

    struct Row
    {
        const char *what;
        QByteArray client;
        QByteArray fields;
        QByteArray photo;
        bool joins;
    };
    const Row rows[] = {
        { "the same request", QByteArray("10.0.0.5"), fields, QByteArray("the photo's file"), true },
        { "another client", QByteArray("10.0.0.6"), fields, photo, false },
        { "other copies", QByteArray("10.0.0.5"), QByteArray("standard 2 guest-1"), photo, false },
        { "another photo", QByteArray("10.0.0.5"), fields, QByteArray("the photo's fil3"), false },
    };
    std::vector<std::shared_ptr<RequestLedger::Entry>> others;
    std::optional<VoidTask> joined;
    std::atomic<bool> retryWaits = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::shared_ptr<RequestLedger::Entry> other = ledger.begin(RequestTransport::wifi, [] {});
        other->setClientWaiting([&] { return retryWaits.load(); });
        const std::optional<VoidTask> outcome = other->joinIdentical(row.client, row.fields, row.photo);
        EXPECT_EQ(outcome.has_value(), row.joins);
        if (outcome) {
            joined = outcome;
        }
        others.push_back(other);
    }
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->isFinished());

    // The first app gives up; the retry that joined it still waits, and an orderly end waits for both.
    firstWaits = false;
    EXPECT_TRUE(first->anyoneWaiting());
    EXPECT_EQ(ledger.answerAbandoned(), 0) << "a request whose retry still waits was answered";
    retryWaits = false;
    EXPECT_FALSE(first->anyoneWaiting());
    // Nobody waits for any of them now: they hold up no orderly end.
    EXPECT_EQ(ledger.answerAbandoned(), 5);

    first->settle(VoidTask::failed(PrintServerError::invalidRequest()));
    ASSERT_TRUE(joined->isFailed());
    EXPECT_TRUE(PrintServerError::is(*joined->error(), PrintServerError::Code::invalidRequest));

    // A request settled is no longer joined: the same photo again is a print of its own.
    std::shared_ptr<RequestLedger::Entry> later = ledger.begin(RequestTransport::wifi, [] {});
    EXPECT_FALSE(later->joinIdentical(QByteArray("10.0.0.5"), fields, photo));
    std::shared_ptr<RequestLedger::Entry> retry = ledger.begin(RequestTransport::wifi, [] {});
    const std::optional<VoidTask> orphan = retry->joinIdentical(QByteArray("10.0.0.5"), fields, photo);
    ASSERT_TRUE(orphan);
    later.reset();
    ASSERT_TRUE(orphan->isFailed()) << "a request that ended unsettled left those that joined it waiting";

    // One settled while it still prints goes on taking identical requests, which hear its outcome at its end.
    std::shared_ptr<RequestLedger::Entry> printing = ledger.begin(RequestTransport::usb, [] {});
    EXPECT_FALSE(printing->joinIdentical(QByteArray("usb:1"), fields, photo));
    TaskCompletionSource<Nothing> print;
    printing->settle(print.task());
    printing.reset();
    std::shared_ptr<RequestLedger::Entry> again = ledger.begin(RequestTransport::usb, [] {});
    const std::optional<VoidTask> joinedLate = again->joinIdentical(QByteArray("usb:1"), fields, photo);
    ASSERT_TRUE(joinedLate) << "a print still under way took no more retries once it had settled";
    EXPECT_FALSE(joinedLate->isFinished());
    print.setResult(Nothing {});
    joinedLate->waitUntilFinished();
    EXPECT_TRUE(joinedLate->isCompleted());
}
