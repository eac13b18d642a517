/*
 * Checks how a ComposedPrintServer passes starting, renaming and the print handler on to its
 * members, and how it sums up their names, states and errors. Most tests build a Composition, set
 * startError on a fake member to make its start fail, act on the composed server, and then look at
 * the members or at the log they share. The order of that log is part of what is checked.
 */
#include "composedprintserver.h"
#include "fakeprintserver.h"

#include <gtest/gtest.h>

using testfakes::FakePrintServer;

namespace {

// `http` and `usb` only borrow: the members belong to `server`, so the pointers hold as long as it
// does. `log` is declared before `server` and is therefore destroyed after it, which keeps it
// valid for as long as the members can record.
struct Composition
{
    std::vector<QString> log;
    FakePrintServer *http = nullptr;
    FakePrintServer *usb = nullptr;
    std::unique_ptr<ComposedPrintServer> server;

    Composition()
    {
        const auto record = [this](const QString &what) { log.push_back(what); };
        auto first = std::make_unique<FakePrintServer>(QStringLiteral("Wireless Printer"), record);
        auto second = std::make_unique<FakePrintServer>(QStringLiteral("USB Print Server"), record);
        // The raw pointers have to be taken before the moves below, which leave `first` and
        // `second` null.
        http = first.get();
        usb = second.get();
        std::vector<std::unique_ptr<PrintServer>> members;
        members.push_back(std::move(first));
        members.push_back(std::move(second));
        server = std::make_unique<ComposedPrintServer>(std::move(members), QStringLiteral("Booth"));
    }
    // The members record into `log` of this object.
    Composition(Composition &&) = delete;
};

const Error kPortTaken(QStringLiteral("PrintServerError"), 1, QStringLiteral("Port 11000 is already in use."));
const Error kNoDevice(QStringLiteral("USBPrintServer.Error"), 4, QStringLiteral("No device."));

} // namespace

TEST(ComposedPrintServer, WithoutMembers)
{
    ComposedPrintServer server({}, QStringLiteral("Booth"));
    EXPECT_EQ(server.name(), QStringLiteral("Empty ComposedPrintServer"));
    // With no member left to start, the composition counts as started, and start reports success
    // by returning no error.
    EXPECT_TRUE(server.isStarted());
    EXPECT_FALSE(server.start().has_value());
}

TEST(ComposedPrintServer, NameJoinsMembersWithoutBlankBeforeSuffix)
{
    Composition c;
    // The name is built from the members, joined by a comma and a blank, with the suffix directly
    // after the last one. The name given at construction shows up in serverName only.
    EXPECT_EQ(c.server->name(), QStringLiteral("Wireless Printer, USB Print Serverprint servers"));
    EXPECT_EQ(c.server->serverName(), QStringLiteral("Booth"));
    EXPECT_TRUE(c.log.empty()) << "construction forwards nothing to the members";
}

TEST(ComposedPrintServer, BothMembersFailing)
{
    Composition c;
    c.http->startError = kPortTaken;
    c.usb->startError = kNoDevice;
    // The first failure does not end the round: the second member is tried as well, and both
    // errors come back in one.
    auto error = c.server->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), QStringLiteral("ComposedPrintServer.Error"));
    EXPECT_EQ(error->code(), 0);
    // Several failures give a heading and one "name: description" entry per member, with an empty
    // line between entries. A single failure has a wording of its own, checked in the next test.
    EXPECT_EQ(error->localizedDescription(),
        QStringLiteral("Unable to start the following print servers: \n"
                       "Wireless Printer: Port 11000 is already in use.\n\n"
                       "USB Print Server: No device."));
    // The original errors are kept in member order.
    EXPECT_EQ(error->underlyingErrors(), (QList<Error> { kPortTaken, kNoDevice }));
    EXPECT_FALSE(c.server->isStarted());
}

TEST(ComposedPrintServer, OnlySecondFailingThenRetryStartsOnlyIt)
{
    Composition c;
    c.usb->startError = kNoDevice;
    auto error = c.server->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to start USB Print Server. No device."));
    // A failed start does not roll back: the member that came up keeps running, while the
    // composition counts as started only once both are.
    EXPECT_TRUE(c.http->isStarted());
    EXPECT_FALSE(c.server->isStarted());

    // Drops the entries of the first attempt, so that the log below shows the retry alone.
    c.log.clear();
    c.usb->startError.reset();
    EXPECT_FALSE(c.server->start().has_value());
    EXPECT_EQ(c.log, (std::vector<QString> { QStringLiteral("USB Print Server start") }));
    EXPECT_TRUE(c.server->isStarted());
}

TEST(ComposedPrintServer, RenameReachesMembersInOrderEveryTime)
{
    Composition c;
    c.server->updateServerName(QStringLiteral("Party"));
    // Repeats the same name on purpose: an unchanged name is forwarded again, so two calls to two
    // members make four entries.
    c.server->setServerName(QStringLiteral("Party"));
    EXPECT_EQ(c.server->serverName(), QStringLiteral("Party"));
    EXPECT_EQ(c.log,
        (std::vector<QString> { QStringLiteral("Wireless Printer renamed Party"),
            QStringLiteral("USB Print Server renamed Party"), QStringLiteral("Wireless Printer renamed Party"),
            QStringLiteral("USB Print Server renamed Party") }));
}

TEST(ComposedPrintServer, HandlerReachesEveryMember)
{
    Composition c;
    int calls = 0;
    c.server->setPrintRequestHandler([&](PrintRequest) -> std::optional<VoidTask> {
        ++calls;
        return VoidTask::completed({});
    });
    const PrintRequest request(QImage(1, 1, QImage::Format_RGB32), QStringLiteral("standard"), 1, {}, {}, {});
    // Checked before the calls below, which need a handler in each member.
    ASSERT_TRUE(c.http->handler() && c.usb->handler());
    EXPECT_TRUE(c.http->handler()(request)->isCompleted());
    EXPECT_TRUE(c.usb->handler()(request)->isCompleted());
    // One call per member shows that both hold the handler given to the composition, as they count
    // in the same variable.
    EXPECT_EQ(calls, 2);
}
