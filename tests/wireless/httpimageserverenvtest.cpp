// The endpoint on its real port, on every interface: only inside scripts/testenv.

#include "composedprintserver.h"
#include "httpimageserver.h"
#include "httpprintserver.h"
#include "httptestsupport.h"
#include "imagefixtures.h"
#include "recordinghandler.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace httptest;
using testfakes::RecordingHandler;

namespace {

class HttpImageServerEnvTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() keeps the test body from running, so outside the test environment
    // the real port is never touched.
    void SetUp() override { ASSERT_TRUE(testenvironment::variable("FRAMELIGHT_TEST_TMP")); }
};

TEST_F(HttpImageServerEnvTest, ServesIPv4AndIPv6OnPort11000)
{
    RecordingHandler handler;
    HttpImageServer server(11000);
    server.setPrintRequestHandler(handler.handler());
    const std::optional<Error> error = server.start();
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    EXPECT_EQ(server.boundPort(), 11000);

    const QByteArray png = imagefixtures::png().toBase64();
    // One server must answer on both loopback addresses; numeric hosts leave no choice of family
    // to name resolution.
    for (const char *host : { "127.0.0.1", "::1" }) {
        SCOPED_TRACE(host);
        auto client = makeClient(host, 11000);
        const httplib::Result result = postForm(*client, { { "print_type", "standard" }, { "image", png } });
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
    }
    EXPECT_EQ(handler.requests().size(), 2u);
}

TEST_F(HttpImageServerEnvTest, APortTakenOnEitherFamilyMakesStartFail)
{
    struct Row
    {
        const char *what;
        // A result of -1 means that no socket was opened and the loop below starts a second
        // HttpImageServer to hold the port instead.
        std::function<int()> occupy; // returns the socket holding port 11000
    };
    const Row rows[] = {
        { "another relay", [] { return -1; } },
        { "an IPv4 listener",
            [] {
                const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
                // The connections of the test before may linger in TIME_WAIT on the port.
                int yes = 1;
                ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
                sockaddr_in address {};
                address.sin_family = AF_INET;
                address.sin_port = htons(11000);
                // Takes the port for IPv4 alone. The IPv6 side stays free, and start() must still
                // fail rather than serve just one family.
                address.sin_addr.s_addr = htonl(INADDR_ANY);
                if (::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
                    || ::listen(holder, 1) != 0) {
                    ADD_FAILURE() << "could not occupy the port";
                }
                return holder;
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Declared outside the `if` so that the first server keeps the port until the end of the
        // round, then frees it for the next row.
        std::unique_ptr<HttpImageServer> first;
        int holder = row.occupy();
        if (holder < 0) {
            first = std::make_unique<HttpImageServer>(11000);
            // start() returns an error or nothing, so false here means that the first server is
            // running.
            ASSERT_FALSE(first->start());
        }

        std::vector<std::unique_ptr<PrintServer>> members;
        members.push_back(
            std::make_unique<HttpPrintServer>(std::make_unique<HttpImageServer>(11000), QString()));
        ComposedPrintServer composed(std::move(members), QStringLiteral("Booth"));
        const std::optional<Error> error = composed.start();
        ASSERT_TRUE(error);
        // The composed server puts the name of the failing member, "Wireless Printer", in front of
        // that member's own message about the port.
        EXPECT_EQ(error->localizedDescription(),
            QStringLiteral(
                "Unable to start Wireless Printer. Port 11000 is already in use by another program."));
        // With its one member failed, the composed server must not count as started.
        EXPECT_FALSE(composed.isStarted());
        // Frees the port held by the socket; in the other row there is no descriptor to close.
        if (holder >= 0) {
            ::close(holder);
        }
    }
}

} // namespace
