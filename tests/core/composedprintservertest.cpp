#include "composedprintserver.h"

#include <gtest/gtest.h>

namespace {

// Records the calls it gets; fails to start while `startError` is set.
class FakePrintServer : public PrintServer
{
public:
    FakePrintServer(QString name, std::vector<QString> *log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    QString name() const override { return m_name; }
    QString serverName() const override { return m_serverName; }
    void setServerName(const QString &serverName) override
    {
        m_serverName = serverName;
        m_log->push_back(m_name + QStringLiteral(" renamed ") + serverName);
    }
    bool isStarted() const override { return m_started; }
    std::optional<Error> start() override
    {
        m_log->push_back(m_name + QStringLiteral(" start"));
        if (startError) {
            return startError;
        }
        m_started = true;
        return std::nullopt;
    }
    void setPrintRequestHandler(PrintRequestHandler handler) override { this->handler = std::move(handler); }

    std::optional<Error> startError;
    PrintRequestHandler handler;

private:
    QString m_name;
    QString m_serverName;
    bool m_started = false;
    std::vector<QString> *m_log;
};

struct Composition
{
    std::vector<QString> log;
    FakePrintServer *http = nullptr;
    FakePrintServer *usb = nullptr;
    std::unique_ptr<ComposedPrintServer> server;

    Composition()
    {
        auto first = std::make_unique<FakePrintServer>(QStringLiteral("Wireless Printer"), &log);
        auto second = std::make_unique<FakePrintServer>(QStringLiteral("USB Print Server"), &log);
        http = first.get();
        usb = second.get();
        std::vector<std::unique_ptr<PrintServer>> members;
        members.push_back(std::move(first));
        members.push_back(std::move(second));
        server = std::make_unique<ComposedPrintServer>(std::move(members), QStringLiteral("Booth"));
    }
};

const Error kPortTaken(QStringLiteral("PrintServerError"), 1, QStringLiteral("Port 11000 is already in use."));
const Error kNoDevice(QStringLiteral("USBPrintServer.Error"), 4, QStringLiteral("No device."));

} // namespace

TEST(ComposedPrintServer, WithoutMembers)
{
    ComposedPrintServer server({}, QStringLiteral("Booth"));
    EXPECT_EQ(server.name(), QStringLiteral("Empty ComposedPrintServer"));
    EXPECT_TRUE(server.isStarted());
    EXPECT_FALSE(server.start().has_value());
}

TEST(ComposedPrintServer, NameJoinsMembersWithoutBlankBeforeSuffix)
{
    Composition c;
    EXPECT_EQ(c.server->name(), QStringLiteral("Wireless Printer, USB Print Serverprint servers"));
    EXPECT_EQ(c.server->serverName(), QStringLiteral("Booth"));
    EXPECT_TRUE(c.log.empty()) << "construction forwards nothing to the members";
}

TEST(ComposedPrintServer, BothMembersFailing)
{
    Composition c;
    c.http->startError = kPortTaken;
    c.usb->startError = kNoDevice;
    auto error = c.server->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), QStringLiteral("ComposedPrintServer.Error"));
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(),
        QStringLiteral("Unable to start the following print servers: \n"
                       "Wireless Printer: Port 11000 is already in use.\n\n"
                       "USB Print Server: No device."));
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
    EXPECT_TRUE(c.http->isStarted());
    EXPECT_FALSE(c.server->isStarted());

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
    ASSERT_TRUE(c.http->handler && c.usb->handler);
    EXPECT_TRUE(c.http->handler(request)->isCompleted());
    EXPECT_TRUE(c.usb->handler(request)->isCompleted());
    EXPECT_EQ(calls, 2);
}
