/*
 * Exercises the image upload endpoint over real loopback connections, from reading the form to the
 * reply and the limits on size, speed, connections and memory. The fixture starts a server on a
 * free port, a recording handler takes the print requests and settles their tasks, and the reply
 * is compared with that outcome. Ordinary cases go through an HTTP client; cases that depend on
 * when bytes arrive or a side closes use raw sockets. Tests with other limits restart the server
 * first. Refusals reach a process-wide observer, and some are held back until the server is
 * destroyed, so those tests reset it before counting.
 */
#include "httpimageserver.h"
#include "httpprintserver.h"
#include "httptestsupport.h"
#include "imagedecoder.h"
#include "imagefixtures.h"
#include "memorybudget.h"
#include "printservererror.h"
#include "qtestsupport.h"
#include "recordinghandler.h"
#include "requestrefusal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace httptest;
using testfakes::RecordingHandler;
using namespace std::chrono_literals;

namespace {

const QByteArray kPngBase64 = imagefixtures::png().toBase64();

class HttpImageServerTest : public ::testing::Test
{
protected:
    void SetUp() override { startServer(HttpImageServer::Limits()); }

    /// (Re)starts the server with `limits`.
    void startServer(const HttpImageServer::Limits &limits)
    {
        // The client goes first because its port belongs to the old server, which is then
        // destroyed before its successor is built.
        client.reset();
        server.reset();
        // Port 0 lets the system pick a free one, so tests don't collide with each other or with a
        // running relay. The client below has to ask boundPort() for it.
        server = std::make_unique<HttpImageServer>(0, QStringLiteral("127.0.0.1"), nullptr, limits);
        server->setPrintRequestHandler(handler.handler());
        const std::optional<Error> error = server->start();
        ASSERT_FALSE(error) << error->localizedDescription().toStdString();
        ASSERT_TRUE(server->isStarted());
        ASSERT_NE(server->boundPort(), 0);
        client = makeClient("127.0.0.1", server->boundPort());
    }

    void TearDown() override
    {
        client.reset();
        server.reset();
        // Comes after the server's end, since destroying a server can still report refusals.
        RequestRefusal::setObserver({});
    }

    /// Posts `parts` and expects the invalid-request reply without the handler being called.
    void expectInvalid(const std::vector<Part> &parts)
    {
        // Forgets earlier requests, so that the last check speaks for this post alone.
        handler.clear();
        const httplib::Result result = postForm(*client, parts);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 400);
        EXPECT_EQ(jsonBody(result), expectedBody(QStringLiteral("The request was invalid.")));
        EXPECT_TRUE(handler.requests().empty());
    }

    // Declared before the server, hence destroyed after it: the server calls into it for as long
    // as it runs.
    RecordingHandler handler;
    std::unique_ptr<HttpImageServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpImageServerTest, StripWithJpegBecomesARequestAndSucceeds)
{
    const QByteArray jpeg = imagefixtures::encode(imagefixtures::halves(40, 20), "JPEG").toBase64();
    const httplib::Result result = postForm(*client, { { "print_type", "strip" }, { "image", jpeg } });
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(jsonBody(result), expectedBody(std::nullopt));

    const std::vector<PrintRequest> requests = handler.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type(), QStringLiteral("strip"));
    // The form has no number_of_copies, which counts as one copy; the other optional fields stay
    // absent rather than empty.
    EXPECT_EQ(requests[0].numberOfCopies(), 1u);
    EXPECT_EQ(requests[0].image().size(), QSize(40, 20));
    EXPECT_FALSE(requests[0].userID());
    EXPECT_FALSE(requests[0].appVersion());
    EXPECT_FALSE(requests[0].deviceID());
}

TEST_F(HttpImageServerTest, ReadsNumberOfCopiesStrictly)
{
    struct Row
    {
        std::optional<QByteArray> text;
        quint64 copies;
    };
    // Text that isn't wholly a number falls back to one copy instead of failing the request, and
    // blanks are not trimmed. A minus sign is accepted only for zero: "-0" gives 0 but "-3" gives
    // 1. The largest 64-bit value, 18446744073709551615, is kept, while one more overflows and
    // gives 1. An explicit 0 stays 0.
    const Row rows[] = {
        { std::nullopt, 1 },
        { "3", 3 },
        { "+3", 3 },
        { " 3", 1 },
        { "3 ", 1 },
        { "3.0", 1 },
        { "three", 1 },
        { "-3", 1 },
        { "-0", 0 },
        { "-000", 0 },
        { "0", 0 },
        { "007", 7 },
        { "", 1 },
        { "+", 1 },
        { "-", 1 },
        { "++3", 1 },
        { "\xD9\xA3", 1 }, // ARABIC-INDIC DIGIT THREE
        { "18446744073709551615", std::numeric_limits<quint64>::max() },
        { "18446744073709551616", 1 },
        { "99999999999999999999", 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text ? row.text->toStdString() : std::string("(absent)"));
        handler.clear();
        std::vector<Part> parts { { "print_type", "standard" }, { "image", kPngBase64 } };
        // Leaves the part out altogether for the first row, which is a different case from the
        // empty text further down.
        if (row.text) {
            parts.push_back({ "number_of_copies", *row.text });
        }
        const httplib::Result result = postForm(*client, parts);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        ASSERT_EQ(handler.requests().size(), 1u);
        EXPECT_EQ(handler.requests()[0].numberOfCopies(), row.copies);
    }
}

TEST_F(HttpImageServerTest, CarriesTextFieldsAsTheyCame)
{
    const httplib::Result result = postForm(*client,
        {
            { "device_id", "\xFF\xFE not UTF-8" },
            { "print_type", "Standard " },
            { "user_id", "" },
            { "image", kPngBase64 },
            { "app_version", "2.4.1 (\xC3\xA9t\xC3\xA9)" },
            { "other", "ignored" },
            { std::nullopt, "a part without a name" },
            { "user_id", "a second user_id is not used" },
        });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const std::vector<PrintRequest> requests = handler.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The trailing blank and the capital survive: the type is passed on without trimming or
    // folding.
    EXPECT_EQ(requests[0].type(), QStringLiteral("Standard "));
    // Present but empty, which differs from absent: an optional without a value would not equal
    // QString(). The empty first user_id also wins over the later one.
    EXPECT_EQ(requests[0].userID(), QString());
    EXPECT_EQ(requests[0].appVersion(), QString::fromUtf8("2.4.1 (\xC3\xA9t\xC3\xA9)"));
    EXPECT_FALSE(requests[0].deviceID()) << "a body that is not UTF-8 counts as absent";
}

TEST_F(HttpImageServerTest, UsesTheFirstImagePartOnly)
{
    const QByteArray otherImage = imagefixtures::encode(imagefixtures::halves(8, 8), "PNG").toBase64();
    struct Row
    {
        const char *name;
        QByteArray first;
        QByteArray second;
        int status;
        QSize size;
    };
    // The first image decides alone. A broken first one fails the request although a good one
    // follows, and a broken second one does no harm.
    const Row rows[] = {
        { "both images", kPngBase64, otherImage, 200, QSize(40, 20) },
        { "first broken", "not base64!", kPngBase64, 400, QSize() },
        { "second broken", kPngBase64, "not base64!", 200, QSize(40, 20) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        handler.clear();
        const httplib::Result result = postForm(
            *client, { { "image", row.first }, { "print_type", "standard" }, { "image", row.second } });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, row.status);
        if (row.status == 200) {
            ASSERT_EQ(handler.requests().size(), 1u);
            EXPECT_EQ(handler.requests()[0].image().size(), row.size);
        } else {
            EXPECT_TRUE(handler.requests().empty());
        }
    }
}

TEST_F(HttpImageServerTest, DecodesImagesUprightAndBase64BrokenByCRLF)
{
    struct Row
    {
        const char *name;
        QByteArray base64;
        QSize size;
    };
    QByteArray brokenByCRLF = kPngBase64;
    // Each pass adds two characters, so the next break lies 78 further on: after the break at 76
    // the second line starts at 78, and its 76 characters end at 154.
    for (qsizetype i = 76; i < brokenByCRLF.size(); i += 78) {
        brokenByCRLF.insert(i, "\r\n");
    }
    // The last image is stored as 40 by 20 with a rotation tag, so the handler must see it turned
    // to 20 by 40.
    const Row rows[] = {
        { "PNG", kPngBase64, QSize(40, 20) },
        { "PNG broken by CRLF", brokenByCRLF, QSize(40, 20) },
        { "JPEG with EXIF orientation 6", imagefixtures::jpegWithExifOrientation6().toBase64(),
            QSize(20, 40) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        handler.clear();
        const httplib::Result result
            = postForm(*client, { { "print_type", "standard" }, { "image", row.base64 } });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        ASSERT_EQ(handler.requests().size(), 1u);
        const QImage image = handler.requests()[0].image();
        EXPECT_EQ(image.size(), row.size);
        // The size alone would not tell a correct quarter turn from one the wrong way, so the
        // colour near the corner is checked too.
        EXPECT_TRUE(imagefixtures::near(image.pixelColor(2, 2), Qt::red)) << "upright: red at the top left";
    }
}

TEST_F(HttpImageServerTest, AnswersInvalidFormsWith400)
{
    QByteArray brokenByLF = kPngBase64;
    // A lone LF is refused at the very place where the test above has CRLF accepted.
    brokenByLF.insert(76, "\n");
    expectInvalid({});
    expectInvalid({ { "image", kPngBase64 } });
    expectInvalid({ { "print_type", "standard" } });
    expectInvalid({ { "print_type", "standard" }, { "image", brokenByLF } });
    // These bytes are not valid UTF-8. In an optional field that counts as absent; print_type is
    // required, so here the request fails.
    expectInvalid({ { "print_type", "\xC3\x28" }, { "image", kPngBase64 } });
    expectInvalid({ { "print_type", "standard" }, { "image", "" } });
    expectInvalid({ { "print_type", "standard" }, { "image", imagefixtures::jpegBomb().toBase64() } });

    struct Row
    {
        const char *name;
        std::string body;
        std::string contentType;
    };
    // Forms that cannot be read get the same reply as forms that lack a field, including an upload
    // cut off before its closing boundary, even though both of its parts are complete.
    const Row rows[] = {
        { "empty POST", "", "" },
        { "JSON", R"({"print_type":"standard"})", "application/json" },
        { "form without its closing boundary",
            multipartBody({ { "print_type", "standard" }, { "image", kPngBase64 } }, false),
            multipartContentType() },
        { "multipart without a boundary",
            multipartBody({ { "print_type", "standard" }, { "image", kPngBase64 } }), "multipart/form-data" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        handler.clear();
        const httplib::Result result = client->Post("/print/image", row.body, row.contentType);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        EXPECT_EQ(jsonBody(result), expectedBody(QStringLiteral("The request was invalid.")));
        EXPECT_TRUE(handler.requests().empty());
    }
}

TEST_F(HttpImageServerTest, AnswersABodylessPostAtOnce)
{
    // No Content-Length and no chunks: an empty body, not one that lasts until the client hangs up.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    // Bounds each recv() at 10 s. If the server waited for a body, the reply would stay empty and
    // the checks below would fail instead of hanging.
    timeval timeout { 10, 0 };
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->boundPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const std::string request = "POST /print/image HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(socket, request.data(), request.size(), 0), ssize_t(request.size()));
    std::string reply;
    char buffer[4096];
    // Ends at 0, when the server closes as the request asked, and at -1, when the timeout or an
    // error strikes.
    for (ssize_t n; (n = ::recv(socket, buffer, sizeof(buffer), 0)) > 0;) {
        reply.append(buffer, std::size_t(n));
    }
    ::close(socket);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_NE(reply.find("The request was invalid."), std::string::npos) << reply;
}

TEST_F(HttpImageServerTest, RepliesWithTheOutcomeOfTheHandlersTask)
{
    struct Row
    {
        const char *name;
        std::function<std::optional<VoidTask>()> respond;
        int status;
        // Given as none for the plain 500 replies, which must carry no text at all.
        std::optional<QJsonObject> body; // none: empty
    };
    // A cancelled print is answered like a completed one. An internal error and a handler that
    // returns no task both give an empty 500, so the detail "Printer on fire." never reaches the
    // app. An invalid request's detail is appended to the standard sentence, and another error's
    // description is sent as it is, both with 400.
    const Row rows[] = {
        { "completed", [] { return VoidTask::completed(Nothing {}); }, 200, expectedBody(std::nullopt) },
        { "completed later on another thread",
            [] {
                TaskCompletionSource<Nothing> source;
                // The thread takes its own copy of the source, which settles the same task and
                // remains valid after this lambda has returned.
                std::thread([source] {
                    std::this_thread::sleep_for(50ms);
                    source.setResult(Nothing {});
                }).detach();
                return source.task();
            },
            200, expectedBody(std::nullopt) },
        { "cancelled", [] { return VoidTask::cancelled(); }, 200, expectedBody(std::nullopt) },
        { "internal error with detail",
            [] {
                return VoidTask::failed(PrintServerError::internalError(QStringLiteral("Printer on fire.")));
            },
            500, std::nullopt },
        { "invalid request with detail",
            [] {
                return VoidTask::failed(
                    PrintServerError::invalidRequest(QStringLiteral("The image data is invalid.")));
            },
            400, expectedBody(QStringLiteral("The request was invalid. The image data is invalid.")) },
        { "printing error",
            [] {
                return VoidTask::failed(
                    Error(QStringLiteral("PrintError"), 0, QStringLiteral("The print failed.")));
            },
            400, expectedBody(QStringLiteral("The print failed.")) },
        { "no task", [] { return std::optional<VoidTask>(); }, 500, std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        handler.setAnswer([&row](const PrintRequest &) { return row.respond(); });
        const httplib::Result result
            = postForm(*client, { { "print_type", "standard" }, { "image", kPngBase64 } });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, row.status);
        if (row.body) {
            EXPECT_EQ(jsonBody(result), *row.body);
        } else {
            EXPECT_TRUE(result->body.empty()) << result->body;
        }
    }
}

TEST_F(HttpImageServerTest, WithoutAHandlerWellFormedRequestsGet500)
{
    server->setPrintRequestHandler(nullptr);
    const httplib::Result good = postForm(*client, { { "print_type", "standard" }, { "image", kPngBase64 } });
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 500);
    EXPECT_TRUE(good->body.empty());
    // The form is judged before the missing handler matters, so a bad form still gets its 400.
    expectInvalid({ { "print_type", "standard" } });
}

TEST_F(HttpImageServerTest, RepliesOnlyOnceTheTaskHasEnded)
{
    TaskCompletionSource<Nothing> source;
    handler.setAnswer([&](const PrintRequest &) { return source.task(); });
    // postForm() blocks until the reply arrives, so it needs a thread of its own while this one
    // settles the task.
    auto reply = std::async(std::launch::async, [&] {
        return postForm(*client, { { "print_type", "standard" }, { "image", kPngBase64 } });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return handler.requests().size() == 1; }));
    // A timeout is the wanted result here: the request is with the handler, but no reply may go
    // out while its task is open.
    EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout);
    source.setError(PrintServerError::invalidRequest());
    const httplib::Result result = reply.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
}

TEST_F(HttpImageServerTest, TearingDownAnswersRequestsStillWaiting)
{
    TaskCompletionSource<Nothing> never;
    handler.setAnswer([&](const PrintRequest &) { return never.task(); });
    auto reply = std::async(std::launch::async, [&] {
        return postForm(*client, { { "print_type", "standard" }, { "image", kPngBase64 } });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return handler.requests().size() == 1; }));
    // Must not block on the open task: the server has to answer the waiting request itself before
    // it goes.
    server.reset();
    const httplib::Result result = reply.get();
    // Settles the task after the server is gone, so a late outcome must find nothing left to call.
    never.setCancelled();
    ASSERT_TRUE(result);
    // Never a bare 500 to an app whose photo was taken on: it hears that the print failed.
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(jsonBody(result), expectedBody(QStringLiteral("The print server generated an unknown error.")));
}

namespace {

/// A connection to the endpoint that sends a whole upload of `parts` as raw bytes.
int sendRawUpload(quint16 port, const std::vector<Part> &parts)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    const std::string body = multipartBody(parts);
    const std::string request = "POST /print/image HTTP/1.1\r\nHost: relay\r\nContent-Type: "
        + multipartContentType() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // send() may accept only part of the data, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise SIGPIPE
    // would end the whole test program.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t written = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            ::close(socket);
            return -1;
        }
        sent += size_t(written);
    }
    return socket;
}

/// Everything the endpoint sends on `socket` until it closes the connection or 10 s have passed.
QByteArray readAll(int socket)
{
    timeval timeout { 10, 0 };
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return received;
        }
        received.append(buffer, got);
        // The upload does not ask for the connection to be closed, so waiting for the end could
        // cost the full 10 s. A head followed by a JSON object that has its last brace is taken as
        // the complete reply.
        if (received.contains("\r\n\r\n{") && received.endsWith('}')) {
            return received;
        }
    }
}

} // namespace

// An app that gave up sends its photo again: the two identical uploads, released together, are one print
// whose outcome both hear, however their arrival interleaves with the first's decoding and printing.
TEST_F(HttpImageServerTest, IdenticalUploadsArrivingTogetherArePrintedOnce)
{
    std::atomic<int> printed = 0;
    // Counts the calls, and its pause keeps the first print open long enough for the second upload
    // to arrive during it.
    handler.setAnswer([&](const PrintRequest &) -> std::optional<VoidTask> {
        ++printed;
        // The scheduler takes a moment to hand out the job's id.
        std::this_thread::sleep_for(100ms);
        return VoidTask::completed(Nothing {});
    });
    const std::vector<Part> parts
        = { { "print_type", "standard" }, { "image", kPngBase64 }, { "user_id", "guest-7" } };
    // The interleaving differs from run to run, hence the repetition. Each round posts the same
    // bytes and must print once again, so a finished print must not swallow the uploads of the
    // next round.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        printed = 0;
        std::atomic<int> ready = 0;
        const auto send = [&] {
            auto own = makeClient("127.0.0.1", server->boundPort());
            ++ready;
            // Each thread waits until both have built their client, so that neither gets a head
            // start.
            while (ready < 2) {
                std::this_thread::yield();
            }
            return postForm(*own, parts);
        };
        auto first = std::async(std::launch::async, send);
        auto second = std::async(std::launch::async, send);
        const httplib::Result a = first.get();
        const httplib::Result b = second.get();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->status, 200);
        EXPECT_EQ(b->status, 200);
        EXPECT_EQ(printed, 1) << "the photo was printed twice";
    }
    // Another user's same photo is a print of its own.
    printed = 0;
    // Differs from the uploads above in user_id alone, which is enough to make it a separate
    // print.
    const httplib::Result other = postForm(
        *client, { { "print_type", "standard" }, { "image", kPngBase64 }, { "user_id", "guest-8" } });
    ASSERT_TRUE(other);
    EXPECT_EQ(printed, 1);
}

// An app that leaves is not printed for, at whichever wait it leaves: while its page's size is asked of a
// print system that hangs, or while its photo prints. One that only shuts its sending side still reads: its
// photo is printed and it hears the reply.
TEST_F(HttpImageServerTest, AnAppThatLeavesIsNotPrintedForButAHalfClosedOneIs)
{
    // Each row leaves at one of two waits, and `left` tells the callbacks that it has happened.
    // They run on the server's side, so the flags they share with the test are atomic.
    struct Row
    {
        const char *what;
        bool hangInPageLookup;
        int shutHow; // SHUT_WR, or -1 for a whole close
        bool printed;
    };
    const Row rows[] = {
        { "gone during the page lookup", true, -1, false },
        { "gone while printing", false, -1, false },
        { "half-closed while printing", false, SHUT_WR, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::atomic<bool> left = false;
        std::atomic<int> handled = 0;
        std::atomic<int> printed = 0;
        // Replaces the page size lookup for the whole process. It refers to variables of this
        // round, so the next round installs a new one and the end of the test removes it.
        ImageDecoder::setPixelsNeeded([&](const QString &, QSize) -> std::optional<QSize> {
            if (row.hangInPageLookup) {
                testsupport::waitUntil([&] { return left.load(); }, 5s);
                // Gives the server time to notice the closed connection before the lookup returns
                // and the request moves on.
                std::this_thread::sleep_for(200ms);
            }
            return std::nullopt;
        });
        handler.setAnswer([&](const PrintRequest &request) -> std::optional<VoidTask> {
            ++handled;
            // The print waits for the scheduler, asking whether anyone still wants it, as the back end does.
            testsupport::waitUntil([&] { return left.load(); }, 5s);
            std::this_thread::sleep_for(200ms);
            // Asked after the wait, when the app has left: true for the half-closed connection,
            // which still reads, and false for the closed one.
            if (!request.clientWaiting()) {
                return VoidTask::failed(PrintServerError::unknownPrintError());
            }
            ++printed;
            return VoidTask::completed(Nothing {});
        });
        const int socket
            = sendRawUpload(server->boundPort(), { { "print_type", "standard" }, { "image", kPngBase64 } });
        ASSERT_GE(socket, 0);
        // Leaving has to fall into the intended wait. The handler count shows when printing has
        // begun; in the lookup row the handler must never be reached, so a fixed pause stands in
        // for that signal.
        if (!row.hangInPageLookup) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return handled == 1; }));
        } else {
            std::this_thread::sleep_for(200ms);
        }
        if (row.shutHow == SHUT_WR) {
            ::shutdown(socket, SHUT_WR);
            // Set after the shutdown, so that the handler cannot look at the connection before it
            // is half closed.
            left = true;
            const QByteArray reply = readAll(socket);
            EXPECT_TRUE(reply.contains("HTTP/1.1 200")) << reply.toStdString();
            ::close(socket);
        } else {
            ::close(socket);
            left = true;
            // No reply can be awaited on a closed socket. The second covers the 200 ms pauses in
            // the callbacks, so a wrong print would have been counted by the check below.
            std::this_thread::sleep_for(1s);
        }
        EXPECT_EQ(printed, row.printed ? 1 : 0);
        if (row.hangInPageLookup) {
            EXPECT_EQ(handled, 0) << "the photo of an app that left went on to be printed";
        }
    }
    ImageDecoder::setPixelsNeeded({});
}

TEST_F(HttpImageServerTest, RefusesAnOversizedBodyWith413WhileServingOthers)
{
    // The good request waits in the handler while the large one is refused.
    TaskCompletionSource<Nothing> release;
    handler.setAnswer([&](const PrintRequest &) { return release.task(); });
    auto good = std::async(std::launch::async, [&] {
        auto goodClient = makeClient("127.0.0.1", server->boundPort());
        return postForm(*goodClient, { { "print_type", "standard" }, { "image", kPngBase64 } });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return handler.requests().size() == 1; }));

    // One MiB beyond the limit, so the image field alone is already too large, whatever the form
    // adds around it.
    const std::string filler(std::size_t(HttpImageServer::kMaxBodySize) + 1024 * 1024, 'A');
    const std::string oversized
        = multipartBody({ { "print_type", "standard" }, { "image", QByteArray::fromStdString(filler) } });
    struct Row
    {
        const char *name;
        std::function<httplib::Result(httplib::Client &)> post;
    };
    // The first way declares its length, so the size is known from the head. The second sends
    // chunks without a total, so the server can find out only by counting what arrives.
    const Row rows[] = {
        { "with a length",
            [&](httplib::Client &c) { return c.Post("/print/image", oversized, multipartContentType()); } },
        { "in chunks",
            [&](httplib::Client &c) {
                return c.Post(
                    "/print/image",
                    [&](std::size_t offset, httplib::DataSink &sink) {
                        // Sends steps of 1 MiB, with the remainder as the last one. When offset
                        // and length together reach the full size, done() ends the chunked body;
                        // without it the client would keep asking for more.
                        const std::size_t length = std::min<std::size_t>(1 << 20, oversized.size() - offset);
                        if (!sink.write(oversized.data() + offset, length)) {
                            return false;
                        }
                        if (offset + length == oversized.size()) {
                            sink.done();
                        }
                        return true;
                    },
                    multipartContentType());
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A connection of its own, since the good request is still waiting on another.
        auto largeClient = makeClient("127.0.0.1", server->boundPort());
        const httplib::Result large = row.post(*largeClient);
        if (large) {
            EXPECT_EQ(large->status, 413);
            EXPECT_EQ(jsonBody(large),
                expectedBody(QStringLiteral(
                    "The request was invalid. The upload is larger than the limit of 64 MiB.")));
        } else {
            // A client that keeps sending after the refusal may only see the connection close; it must not
            // see success.
            ADD_FAILURE() << "no reply: " << httplib::to_string(large.error());
        }
    }
    // Still just the good request: neither large upload got as far as the handler.
    EXPECT_EQ(handler.requests().size(), 1u);

    release.setResult(Nothing {});
    const httplib::Result result = good.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

namespace {

/// A connection to the endpoint on `port` from the loopback address `source` (127.0.0.x), -1 on failure.
int connectFrom(const char *source, quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0
        || ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool sendText(int socket, const QByteArray &text)
{
    QByteArrayView bytes(text);
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(socket, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        // Drops what was sent; a partial send continues with the rest.
        bytes = bytes.sliced(sent);
    }
    return true;
}

struct Received
{
    QByteArray bytes;
    // Stays false when the time ran out with the connection still open, which some tests require.
    bool closed = false;
};

/// What the endpoint sends on `socket` within `timeout`, and whether it closed the connection.
Received receiveFor(int socket, std::chrono::milliseconds timeout)
{
    Received received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller { socket, POLLIN, 0 };
        // The time left is worked out anew for each read, so steady small pieces cannot stretch
        // the total. It must be positive, because poll() takes a negative timeout as waiting for
        // ever.
        if (left.count() <= 0 || ::poll(&poller, 1, int(left.count())) <= 0) {
            return received;
        }
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        // An orderly end (0) and a reset (-1) both count as closed.
        if (got <= 0) {
            received.closed = true;
            return received;
        }
        received.bytes.append(buffer, got);
    }
}

/// The refusals reported while it lives.
class RefusalRecorder
{
public:
    RefusalRecorder()
    {
        // The callback holds `this`, so the recorder must be gone from the observer before it is
        // destroyed; the destructor sees to that. One observer exists at a time, hence one
        // recorder per test.
        RequestRefusal::setObserver([this](const RequestRefusal &refusal) {
            std::lock_guard guard(m_mutex);
            m_refusals.push_back(refusal);
        });
    }
    ~RefusalRecorder() { RequestRefusal::setObserver({}); }

    std::vector<RequestRefusal> refusals() const
    {
        std::lock_guard guard(m_mutex);
        // A copy made under the lock, since server threads may add refusals while the test reads.
        return m_refusals;
    }
    /// Refusals for `reason` reported so far, counted as the operator counts them.
    qint64 count(RequestRefusal::Reason reason) const
    {
        qint64 count = 0;
        for (const RequestRefusal &refusal : refusals()) {
            // Adds up the counts instead of the entries, because one report can stand for several
            // refusals that were held back.
            count += refusal.reason == reason ? refusal.count : 0;
        }
        return count;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RequestRefusal> m_refusals;
};

// Ends after a header line, without the blank line that closes the head, so that callers can add
// their own headers first.
const QByteArray kFormHead = QByteArray("POST /print/image HTTP/1.1\r\nHost: relay\r\nContent-Type: ")
    + QByteArray::fromStdString(multipartContentType()) + "\r\n";

} // namespace

// What the endpoint cannot take is refused as soon as the head says so, with the connection closed, and
// counted for the operator; a request that only looks like one is served as before.
TEST_F(HttpImageServerTest, RefusesBeforeTheBodyWhatItCannotTake)
{
    const RefusalRecorder recorder;
    // A single byte over the limit, declared but not sent: the refusal has to follow from the
    // header.
    const QByteArray overLimit = QByteArray::number(HttpImageServer::kMaxBodySize + 1);
    const QByteArray tooLargeBody
        = QJsonDocument(expectedBody(QStringLiteral("The request was invalid. The upload is larger than the "
                                                    "limit of 64 MiB.")))
              .toJson(QJsonDocument::Compact);
    const QByteArray invalidBody = QJsonDocument(expectedBody(QStringLiteral("The request was invalid.")))
                                       .toJson(QJsonDocument::Compact);
    struct Row
    {
        const char *source;
        QByteArray head;
        const char *status; // nullptr: no final reply while the body is awaited
        QByteArray body;
        std::optional<RequestRefusal::Reason> refusal;
    };
    // Header names and values are matched without regard to case or surrounding blanks, as the
    // second and last rows show. A coding other than plain chunked is refused with 501 even if a
    // Content-Length is given. The last two rows are acceptable, so the client is told to
    // continue. Each row has its own address, so that no refusal is held back as a client's second
    // within a minute.
    const Row rows[] = {
        { "127.0.0.11", "Content-Length: " + overLimit + "\r\nExpect: 100-continue\r\n", "HTTP/1.1 413",
            tooLargeBody, RequestRefusal::Reason::tooLarge },
        { "127.0.0.12", "Content-Length: " + overLimit + "\r\nexpect:  100-Continue \r\n", "HTTP/1.1 413",
            tooLargeBody, RequestRefusal::Reason::tooLarge },
        { "127.0.0.13", "Transfer-Encoding: gzip, chunked\r\n", "HTTP/1.1 501", invalidBody,
            RequestRefusal::Reason::transferCoding },
        { "127.0.0.14", "Transfer-Encoding: gzip\r\nContent-Length: 100\r\n", "HTTP/1.1 501", invalidBody,
            RequestRefusal::Reason::transferCoding },
        { "127.0.0.15", "Content-Length: 100\r\nExpect: 100-continue\r\n", nullptr, {}, std::nullopt },
        { "127.0.0.16", "Transfer-Encoding: Chunked\r\nExpect: 100-continue\r\n", nullptr, {}, std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.head.toStdString());
        const int socket = connectFrom(row.source, server->boundPort());
        ASSERT_GE(socket, 0);
        // Sends the head and its closing blank line, then stops; a server that wanted the body
        // first would not answer.
        ASSERT_TRUE(sendText(socket, kFormHead + row.head + "\r\n"));
        // A refusal closes the connection, so the wait of up to 5 s normally ends early. Where
        // nothing final may come, the full 500 ms pass.
        const Received received = receiveFor(socket, row.status ? 5s : 500ms);
        ::close(socket);
        if (row.status) {
            EXPECT_TRUE(received.bytes.startsWith(row.status)) << received.bytes.toStdString();
            EXPECT_TRUE(received.bytes.endsWith(row.body)) << received.bytes.toStdString();
            // An invitation to continue would make the client send the body that is being refused.
            EXPECT_FALSE(received.bytes.contains("100 Continue")) << received.bytes.toStdString();
            EXPECT_TRUE(received.closed);
        } else {
            EXPECT_EQ(received.bytes, "HTTP/1.1 100 Continue\r\n\r\n");
            EXPECT_FALSE(received.closed);
        }
        if (row.refusal) {
            // The report may come after the reply, so it is awaited, recognised by the row's
            // address.
            EXPECT_TRUE(testsupport::waitUntil([&] {
                const std::vector<RequestRefusal> refusals = recorder.refusals();
                return !refusals.empty() && refusals.back().clientAddress == QString::fromLatin1(row.source);
            }));
            EXPECT_EQ(recorder.refusals().back().reason, *row.refusal);
        }
    }
    // Four rows are refused, one report each; the two acceptable ones add none.
    EXPECT_EQ(recorder.refusals().size(), 4u);
    EXPECT_TRUE(handler.requests().empty());
}

// A body that arrives below the minimum rate over a window is cut off, however often a byte comes; one at
// a good rate in the same windows is served. A window here is 500 ms: 8 KiB must come in each.
TEST_F(HttpImageServerTest, ClosesAConnectionWhoseBodyArrivesTooSlowly)
{
    HttpImageServer::Limits limits;
    // Shortened so that a slow body is judged within the test's own time limits.
    limits.rateWindow = 500ms;
    startServer(limits);
    const RefusalRecorder recorder;
    // The padding makes the body last for many windows: at 4 KiB every 100 ms its 96 KiB need
    // about 2.5 s.
    const std::string body = multipartBody(
        { { "padding", QByteArray(96 * 1024, 'p') }, { "print_type", "standard" }, { "image", kPngBase64 } });
    struct Row
    {
        const char *name;
        qsizetype piece;
        std::chrono::milliseconds pause;
        bool served;
    };
    // In a window of 500 ms the rows deliver about 5 bytes, 20 KiB and 2 to 3 KiB against the 8
    // KiB required. The first shows that frequent bytes alone don't keep a connection alive, the
    // last that sizeable pieces don't either if the rate is low.
    const Row rows[] = {
        { "a byte every 100 ms", 1, 100ms, false },
        { "4 KiB every 100 ms, 40 KiB/s", 4 * 1024, 100ms, true },
        { "1 KiB every 200 ms, 5 KiB/s", 1024, 200ms, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        handler.clear();
        const int socket = connectFrom("127.0.0.21", server->boundPort());
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(sendText(socket,
            kFormHead + "Connection: close\r\nContent-Length: " + QByteArray::number(qsizetype(body.size()))
                + "\r\n\r\n"));
        const auto start = std::chrono::steady_clock::now();
        bool sentAll = true;
        for (std::size_t at = 0; at < body.size(); at += std::size_t(row.piece)) {
            // Ends on a failed send or after 5 s. The served row finishes in about half that time;
            // the other two would need far longer for the whole body, so they can't reach its end.
            if (!sendText(socket, QByteArray::fromStdString(body.substr(at, std::size_t(row.piece))))
                || std::chrono::steady_clock::now() - start > 5s) {
                sentAll = false;
                break;
            }
            std::this_thread::sleep_for(row.pause);
        }
        const Received received = receiveFor(socket, 3s);
        ::close(socket);
        if (row.served) {
            EXPECT_TRUE(sentAll);
            EXPECT_TRUE(received.bytes.startsWith("HTTP/1.1 200")) << received.bytes.toStdString();
            EXPECT_EQ(handler.requests().size(), 1u);
        } else {
            EXPECT_FALSE(sentAll) << "the relay waited "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()
                                  << " ms";
            EXPECT_TRUE(received.closed);
            EXPECT_FALSE(received.bytes.contains("HTTP/1.1 200"));
            EXPECT_TRUE(handler.requests().empty());
        }
    }
    // The client's second refusal comes within a minute of its first: it is held back until then (or the
    // end).
    server.reset();
    EXPECT_EQ(recorder.count(RequestRefusal::Reason::tooSlow), 2);
}

// At its connection limit (8 here, 2 per address) the endpoint still takes new connections: the oldest that
// have sent no complete request head are closed in their place, never one whose request is under way.
TEST_F(HttpImageServerTest, AtTheConnectionLimitTheOldestIdleConnectionsMakeRoom)
{
    HttpImageServer::Limits limits;
    limits.connections = 8;
    startServer(limits);
    const RefusalRecorder recorder;
    // A request under way: its head is in, its body is awaited.
    const int busy = connectFrom("127.0.0.31", server->boundPort());
    ASSERT_GE(busy, 0);
    // The head is complete and the first two of 1000 bytes have come, so this connection is busy
    // though it sends nothing more.
    ASSERT_TRUE(sendText(busy, kFormHead + "Content-Length: 1000\r\n\r\n--"));
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) {
        const QByteArray source = "127.0.0." + QByteArray::number(40 + i / 2);
        idle.push_back(connectFrom(source.constData(), server->boundPort()));
        ASSERT_GE(idle.back(), 0);
        // Spaces the arrivals so that their order of age is definite.
        std::this_thread::sleep_for(20ms);
    }
    // This address already has its two newest connections open, so the newcomer itself is turned
    // away and no other client loses a place for it.
    const int third = connectFrom("127.0.0.45", server->boundPort());
    ASSERT_GE(third, 0);
    EXPECT_TRUE(receiveFor(third, 2s).closed) << "a third connection from one address";
    ::close(third);

    auto answer = std::async(std::launch::async, [&] {
        auto app = makeClient("127.0.0.1", server->boundPort());
        return postForm(*app, { { "print_type", "standard" }, { "image", kPngBase64 } });
    });
    // Must be quick: the app gets a place by displacing an idle connection, not by waiting for one
    // to end.
    ASSERT_EQ(answer.wait_for(2s), std::future_status::ready) << "the app waited for a connection";
    const httplib::Result result = answer.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    // 13 connections besides the app's for 8 places: the 6 oldest idle ones were closed, the newest stayed.
    std::vector<bool> closed;
    for (const int socket : idle) {
        // Reads the state before closing the test's own end. The 200 ms are spent in full only on
        // connections that are still open.
        closed.push_back(receiveFor(socket, 200ms).closed);
        ::close(socket);
    }
    EXPECT_EQ(closed,
        std::vector<bool>({ true, true, true, true, true, true, false, false, false, false, false, false }));
    const Received stillBusy = receiveFor(busy, 200ms);
    EXPECT_FALSE(stillBusy.closed) << "the request under way was closed";
    ::close(busy);
    server.reset();
    EXPECT_EQ(recorder.count(RequestRefusal::Reason::connectionLimit), 7);
}

// A body's first step is reserved before it arrives, never its declared length. A client whose uploads hold
// its share waits for more, and past the wait is turned away, while another client is served.
TEST_F(HttpImageServerTest, AClientHoldingItsShareOfMemoryWaitsThenIsRefusedWhileOthersAreServed)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // The total is 64 MiB and one client's share 2 MiB, so a client reaches its share long before
    // the whole is used.
    MemoryBudget budget(64 * kMiB, 2 * kMiB, 0);
    HttpImageServer::Limits limits;
    limits.memoryWait = 1s;
    limits.budget = &budget;
    startServer(limits);
    const RefusalRecorder recorder;
    const QByteArray largeHead = kFormHead + "Content-Length: " + QByteArray::number(60 * kMiB) + "\r\n\r\n";
    std::vector<int> holding;
    for (int i = 0; i < 2; ++i) {
        holding.push_back(connectFrom("127.0.0.51", server->boundPort()));
        ASSERT_GE(holding.back(), 0);
        ASSERT_TRUE(sendText(holding.back(), largeHead + "--"));
    }
    // Two uploads that declare 60 MiB each hold 2 MiB together, 1 MiB apiece, which shows that the
    // declared length is not reserved. Waiting here makes sure the share is full before the third
    // upload arrives.
    ASSERT_TRUE(testsupport::waitUntil([&] { return budget.reserved() == 2 * kMiB; })) << budget.reserved();

    // Comes from the same address as the two holders, so it finds the share used up although the
    // total has plenty left.
    const int waiting = connectFrom("127.0.0.51", server->boundPort());
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(sendText(waiting, largeHead));
    const auto waitStart = std::chrono::steady_clock::now();

    auto other = makeClient("127.0.0.1", server->boundPort());
    // Runs while the third upload is waiting, so a wait that blocked other clients would show
    // here.
    const httplib::Result served
        = postForm(*other, { { "print_type", "standard" }, { "image", kPngBase64 } });
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);

    const Received refused = receiveFor(waiting, 5s);
    // A little under the 1 s wait, since the clock starts after the head was sent and the server
    // may have begun counting earlier.
    EXPECT_GE(std::chrono::steady_clock::now() - waitStart, 900ms);
    EXPECT_TRUE(refused.bytes.startsWith("HTTP/1.1 400")) << refused.bytes.toStdString();
    EXPECT_TRUE(refused.bytes.contains("The print server generated an unknown error."))
        << refused.bytes.toStdString();
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(recorder.count(RequestRefusal::Reason::memoryShare), 1);
    ::close(waiting);
    for (const int socket : holding) {
        ::close(socket);
    }
    // The holders never finished their bodies; closing them must give back all they had reserved.
    EXPECT_TRUE(testsupport::waitUntil([&] { return budget.reserved() == 0; })) << budget.reserved();
}

// Uploads that together need more than the budget (four of 6 MiB in 16 MiB, 4 MiB a client) each wait their
// turn and are all served: none is left holding part of what it needs while the others hold the rest.
TEST_F(HttpImageServerTest, LargeUploadsThatTogetherExceedTheBudgetAreAllServed)
{
    constexpr qint64 kMiB = 1024 * 1024;
    MemoryBudget budget(16 * kMiB, 4 * kMiB, 12 * kMiB);
    HttpImageServer::Limits limits;
    limits.budget = &budget;
    startServer(limits);
    // Each body is over 6 MiB, more than the 4 MiB share of a client, and the four together pass
    // 24 MiB against a total of 16.
    const std::string body = multipartBody(
        { { "padding", QByteArray(6 * kMiB, 'p') }, { "print_type", "standard" }, { "image", kPngBase64 } });
    const QByteArray request = kFormHead + "Connection: close\r\nContent-Length: "
        + QByteArray::number(qsizetype(body.size())) + "\r\n\r\n" + QByteArray::fromStdString(body);
    std::vector<std::future<QByteArray>> uploads;
    for (int i = 0; i < 4; ++i) {
        // `i` is copied because the loop changes it while the threads run. The rest is shared by
        // reference and stays valid, as every upload is awaited below.
        uploads.push_back(std::async(std::launch::async, [&, i] {
            const QByteArray source = "127.0.0." + QByteArray::number(61 + i);
            const int socket = connectFrom(source.constData(), server->boundPort());
            const bool sent = socket >= 0 && sendText(socket, request);
            const Received reply = sent ? receiveFor(socket, 10s) : Received();
            ::close(socket);
            return reply.bytes;
        }));
    }
    for (auto &upload : uploads) {
        const QByteArray reply = upload.get();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(200).toStdString();
    }
    EXPECT_EQ(handler.requests().size(), 4u);
    // Anything left here would be lost to later uploads for good.
    EXPECT_EQ(budget.reserved(), 0);
}

TEST(HttpImageServerPortTest, ATakenPortMakesStartFailPlainly)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof(address);
    // The holder was bound to port 0, so the number the system chose has to be read back before
    // the server can be pointed at it.
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);

    HttpPrintServer printServer(
        std::make_unique<HttpImageServer>(port, QStringLiteral("127.0.0.1")), QStringLiteral("Booth"));
    const std::optional<Error> error = printServer.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("HttpImageServer"));
    // The code is the system's own errno value, while the text is made readable and names the
    // port.
    EXPECT_EQ(error->code(), EADDRINUSE);
    EXPECT_EQ(error->localizedDescription(),
        QStringLiteral("Port %1 is already in use by another program.").arg(port));
    EXPECT_FALSE(printServer.isStarted());
    // The name stays "Wireless Printer" although "Booth" was passed to the constructor.
    EXPECT_EQ(printServer.name(), QStringLiteral("Wireless Printer"));

    // Once the port is free, a retry starts the server.
    ::close(holder);
    // No error this time. The same object is started again, so a failed start must leave it able
    // to bind afresh.
    EXPECT_FALSE(printServer.start());
    EXPECT_TRUE(printServer.isStarted());
    EXPECT_EQ(printServer.httpServer().boundPort(), port);
}

} // namespace
