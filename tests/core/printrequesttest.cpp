#include "printrequest.h"

#include <gtest/gtest.h>

namespace {

PrintRequest requestWithIds(const QString &id)
{
    return PrintRequest(QImage(), QStringLiteral("standard"), 1, id, id, id);
}

} // namespace

// An app's ids go into the history, the report and the log: they are kept to a bounded length, cut between
// characters, and short ones (or none) stay as they came.
TEST(PrintRequest, AppIdsAreCutToABoundedLengthBetweenCharacters)
{
    const qsizetype most = PrintRequest::kMostIdCharacters;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // two UTF-16 units
    const struct
    {
        const char *name;
        QString sent;
        QString kept;
    } cases[] = {
        { "short", QStringLiteral("ipad-7"), QStringLiteral("ipad-7") },
        { "empty", QString(), QString() },
        { "exactly the most", QString(most, QLatin1Char('a')), QString(most, QLatin1Char('a')) },
        { "one more", QString(most + 1, QLatin1Char('b')), QString(most, QLatin1Char('b')) },
        { "megabytes", QString(40 * 1024 * 1024, QLatin1Char('c')), QString(most, QLatin1Char('c')) },
        { "a pair across the cut", QString(most - 1, QLatin1Char('d')) + emoji,
            QString(most - 1, QLatin1Char('d')) },
        { "a pair just inside", QString(most - 2, QLatin1Char('e')) + emoji + QStringLiteral("tail"),
            QString(most - 2, QLatin1Char('e')) + emoji },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PrintRequest request = requestWithIds(c.sent);
        for (const std::optional<QString> &id :
            { request.userID(), request.appVersion(), request.deviceID() }) {
            ASSERT_TRUE(id.has_value());
            EXPECT_EQ(*id, c.kept);
        }
    }
    const PrintRequest without(
        QImage(), QStringLiteral("strip"), 1, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(without.userID().has_value());
    EXPECT_FALSE(without.deviceID().has_value());
}
