/*
 * Drives a single throttle through about three minutes of invented time and checks which refusals
 * reach its callback. Each call is given its own time, so nothing sleeps or reads a clock. Reports
 * pile up in one vector, so the expected sizes and indexes depend on all earlier steps staying in
 * order.
 */
#include "refusalthrottle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

RequestRefusal refusal(RequestRefusal::Reason reason, const char *address)
{
    RequestRefusal refused = RequestRefusal::of(RequestTransport::wifi, reason);
    refused.clientAddress = QString::fromLatin1(address);
    return refused;
}

TEST(RefusalThrottleTest, EachClientIsReportedAtOnceThenOnceAMinuteWithTheCountOfTheRest)
{
    using Reason = RequestRefusal::Reason;
    // Declared outside the inner block because the callback holds a reference to it and still
    // appends while the throttle is being destroyed.
    std::vector<RequestRefusal> reported;
    const RefusalThrottle::Clock::time_point t0 {};
    {
        RefusalThrottle throttle([&](const RequestRefusal &refused) { reported.push_back(refused); }, 60s);
        throttle.refuse("a", refusal(Reason::tooSlow, "192.0.2.1"), t0);
        throttle.refuse("b", refusal(Reason::transferCoding, "192.0.2.2"), t0 + 1s);
        ASSERT_EQ(reported.size(), 2u) << "each client's first refusal at once";
        EXPECT_EQ(reported[0].count, 1);
        EXPECT_EQ(reported[1].clientAddress, QStringLiteral("192.0.2.2"));

        for (int i = 0; i < 5; ++i) {
            throttle.refuse("a", refusal(Reason::connectionLimit, "192.0.2.1"), t0 + 10s);
        }
        // The odd reason comes last, so the summary must pick by frequency (five against one), not
        // by the latest refusal.
        throttle.refuse("a", refusal(Reason::tooSlow, "192.0.2.1"), t0 + 20s);
        throttle.handOnDue(t0 + 59s);
        EXPECT_EQ(reported.size(), 2u) << "held back within the minute";

        // The limit is inclusive: nothing at 59 s, a summary at exactly 60 s, counting 5 + 1 = 6
        // without the refusal already reported at t0.
        throttle.handOnDue(t0 + 60s);
        ASSERT_EQ(reported.size(), 3u);
        EXPECT_EQ(reported[2].count, 6);
        EXPECT_EQ(reported[2].reason, Reason::connectionLimit) << "the reason given most often";
        EXPECT_EQ(reported[2].clientAddress, QStringLiteral("192.0.2.1"));

        // The summary began a's next minute: a refusal in it is held back too.
        throttle.refuse("a", refusal(Reason::tooSlow, "192.0.2.1"), t0 + 70s);
        EXPECT_EQ(reported.size(), 3u);
        // Due 60 s after the summary at 60 s, not after the refusal at 70 s.
        throttle.handOnDue(t0 + 120s);
        ASSERT_EQ(reported.size(), 4u);
        EXPECT_EQ(reported[3].count, 1);
        EXPECT_EQ(reported[3].reason, Reason::tooSlow);

        // A quiet minute, and the next refusal is reported at once again; b had nothing held back.
        throttle.handOnDue(t0 + 181s);
        EXPECT_EQ(reported.size(), 4u);
        throttle.refuse("a", refusal(Reason::tooSlow, "192.0.2.1"), t0 + 182s);
        ASSERT_EQ(reported.size(), 5u);
        EXPECT_EQ(reported[4].count, 1);

        // Both fall within the minute begun at 182 s, so only the end of the block releases them.
        throttle.refuse("a", refusal(Reason::memoryShare, "192.0.2.1"), t0 + 183s);
        throttle.refuse("a", refusal(Reason::memoryShare, "192.0.2.1"), t0 + 184s);
    }
    ASSERT_EQ(reported.size(), 6u) << "what is held back when the throttle goes is handed on";
    EXPECT_EQ(reported[5].count, 2);
    EXPECT_EQ(reported[5].reason, Reason::memoryShare);
}

} // namespace
