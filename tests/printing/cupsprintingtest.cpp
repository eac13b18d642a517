// Real jobs to the private scheduler of scripts/testenv.
#include "cupstestenv.h"
#include "logcapture.h"
#include "pdftools.h"
#include "printer.h"
#include "printerror.h"
#include "qtprinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace cupstestenv;

namespace {

/// Stands between the relay and the private scheduler on a socket of its own and passes everything on, but
/// hangs up on the first document instead of passing on the scheduler's answer to it: the scheduler has the
/// document, its client never hears so.
class SchedulerThatHangsUpOnTheDocument
{
public:
    SchedulerThatHangsUpOnTheDocument()
        : m_path(m_dir.filePath(QStringLiteral("cups.sock")).toStdString())
        , m_scheduler(qEnvironmentVariable("CUPS_SERVER").toStdString())
    {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(m_path);
        if (bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || listen(m_listener, 16) != 0) {
            ADD_FAILURE() << "cannot listen on " << m_path << ": " << std::strerror(errno);
            return;
        }
        m_accepting = std::jthread([this](std::stop_token stop) { accept(stop); });
    }

    ~SchedulerThatHangsUpOnTheDocument()
    {
        m_accepting = {};
        m_connections.clear();
        ::close(m_listener);
    }

    const std::string &path() const { return m_path; }
    bool hungUp() const { return m_hungUp.load(); }

private:
    static sockaddr_un addressOf(const std::string &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    void accept(const std::stop_token &stop)
    {
        while (!stop.stop_requested()) {
            pollfd waiting { m_listener, POLLIN, 0 };
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int scheduler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = addressOf(m_scheduler);
            if (client < 0 || scheduler < 0
                || connect(scheduler, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(scheduler);
                continue;
            }
            m_connections.emplace_back([this, client, scheduler](std::stop_token stop) {
                pass(stop, client, scheduler);
                ::close(client);
                ::close(scheduler);
            });
        }
    }

    /// Passes bytes both ways until either side closes; on the connection that sent the first Send-Document
    /// (an IPP 2.0 request with operation 0x0006 at the start of its body), the scheduler's final answer ends
    /// the connection instead. Its "100 Continue" is passed on.
    void pass(const std::stop_token &stop, int client, int scheduler)
    {
        static const std::string sendDocument("\r\n\x02\x00\x00\x06", 6);
        bool documentSent = false;
        std::string fromClient;
        char buffer[65536];
        while (!stop.stop_requested()) {
            pollfd ends[] = { { client, POLLIN, 0 }, { scheduler, POLLIN, 0 } };
            if (poll(ends, 2, 100) <= 0) {
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                if (ends[side].revents == 0) {
                    continue;
                }
                const ssize_t got = read(ends[side].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    return;
                }
                const std::string_view bytes(buffer, size_t(got));
                if (side == 0 && !documentSent && !m_hungUp.load()) {
                    // Only the last few bytes are kept, enough to find the marker across two reads.
                    fromClient = fromClient.substr(fromClient.size() > 8 ? fromClient.size() - 8 : 0);
                    fromClient.append(bytes);
                    documentSent = fromClient.find(sendDocument) != std::string::npos;
                }
                if (side == 1 && documentSent && !bytes.starts_with("HTTP/1.1 100")) {
                    m_hungUp = true;
                    return;
                }
                if (write(ends[1 - side].fd, bytes.data(), bytes.size()) != got) {
                    return;
                }
            }
        }
    }

    QTemporaryDir m_dir;
    std::string m_path;
    std::string m_scheduler;
    int m_listener = -1;
    std::atomic<bool> m_hungUp { false };
    std::vector<std::jthread> m_connections;
    std::jthread m_accepting;
};

class CupsPrintingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        defaultQueue = require("FRAMELIGHT_TEST_QUEUE_DEFAULT");
        otherQueue = require("FRAMELIGHT_TEST_QUEUE_OTHER");
        ippQueue = require("FRAMELIGHT_TEST_QUEUE_IPP");
        ASSERT_FALSE(require("FRAMELIGHT_TEST_CUPS_SPOOL").isEmpty());
        ASSERT_FALSE(require("FRAMELIGHT_TEST_CUPS_PAGE_LOG").isEmpty());
        ASSERT_FALSE(defaultQueue.isEmpty() || otherQueue.isEmpty() || ippQueue.isEmpty());
    }

    QString defaultQueue;
    QString otherQueue;
    QString ippQueue;
    std::shared_ptr<RecordingCupsBackend> backend = std::make_shared<RecordingCupsBackend>();
    Printer printer { backend };
};

} // namespace

TEST_F(CupsPrintingTest, TheDefaultPrintInfoIsTheSchedulersDefaultDestinationWithZeroMargins)
{
    const PrintInfo info = printer.printInfo(PrintType::standard);
    EXPECT_EQ(info.printerName(), defaultQueue);
    EXPECT_EQ(info.jobDisposition(), PrintInfo::JobDisposition::spool);
    EXPECT_EQ(info.margins(), QMarginsF(0, 0, 0, 0));
    EXPECT_TRUE(info.paper().isValid());
    EXPECT_EQ(Printer::printerDisplayName(info), defaultQueue);

    EXPECT_TRUE(backend->printerExists(otherQueue));
    EXPECT_FALSE(backend->printerExists(QStringLiteral("framelight-no-such-queue")));
    EXPECT_FALSE(backend->printerExists(QString()));
}

// Each kind reaches the queue with its sheets as the copies CUPS records, in colour, as one page of the right
// paper and orientation that shows the expected composition of the photo.
TEST_F(CupsPrintingTest, EveryKindReachesTheQueueAsOneComposedPage)
{
    const struct
    {
        const char *name;
        PrintType type;
        QSize image;
        bool singleStrip;
        quint64 copies;
        QString queue;
        QPageSize paper;
        const char *media;
        quint64 sheets;
        bool landscape;
        /// Colours across the upper image row, and down the left image column.
        const char *across;
        const char *down;
    } rows[] = {
        { "standard", PrintType::standard, { 600, 400 }, false, 2, defaultQueue, QPageSize(QPageSize::A4),
            "iso_a4_210x297mm", 2, true, "rg", "rb" },
        { "strip", PrintType::strip, { 300, 900 }, false, 3, defaultQueue, QPageSize(QPageSize::A4),
            "iso_a4_210x297mm", 2, false, "rgrg", "rb" },
        { "landscape strip", PrintType::landscapeStrip, { 900, 300 }, false, 1, otherQueue,
            QPageSize(QPageSize::Letter), "na_letter_8.5x11in", 1, true, "rg", "rbrb" },
        { "single strip", PrintType::strip, { 300, 900 }, true, 3, otherQueue, QPageSize(QPageSize::Letter),
            "na_letter_8.5x11in", 3, false, "rg", "rb" },
        // Through the filters of a driverless queue to an IPP Everywhere printer.
        { "standard, IPP Everywhere queue", PrintType::standard, { 400, 600 }, false, 1, ippQueue,
            QPageSize(QPageSize::A4), "iso_a4_210x297mm", 1, false, "rg", "rb" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo info = printer.printInfo(row.type);
        info.setPrinterName(row.queue);
        info.setPaper(row.paper);
        info.setSingleStripMode(row.singleStrip);
        printer.setPrintInfo(info, row.type);
        const size_t jobsBefore = backend->jobIds().size();

        Task<PrintInfo> task = printer.print(
            pdftools::quadrantImage(row.image.width(), row.image.height()), row.type, row.copies);
        task.waitUntilFinished();

        ASSERT_TRUE(task.isCompleted())
            << (task.error() ? task.error()->localizedDescription().toStdString() : "");
        ASSERT_EQ(backend->jobIds().size(), jobsBefore + 1);
        const int jobId = backend->jobIds().back();
        ASSERT_GT(jobId, 0);

        const auto logged = waitForPageLogEntry(jobId);
        ASSERT_TRUE(logged.has_value()) << "job " << jobId << " never reached the page log";
        EXPECT_EQ(logged->printer, row.queue);
        EXPECT_EQ(logged->copies, QString::number(row.sheets));
        EXPECT_EQ(logged->colorMode, QStringLiteral("color"));
        EXPECT_EQ(logged->media, QString::fromLatin1(row.media));

        const QString document = spooledDocument(jobId);
        const auto pageInfo = pdftools::pageInfo(document);
        ASSERT_TRUE(pageInfo.has_value()) << document.toStdString();
        EXPECT_EQ(pageInfo->pages, 1);
        const QSizeF portraitSize = row.paper.size(QPageSize::Point);
        const QSizeF expectedSize = row.landscape ? portraitSize.transposed() : portraitSize;
        EXPECT_NEAR(pageInfo->pageSize.width(), expectedSize.width(), 1);
        EXPECT_NEAR(pageInfo->pageSize.height(), expectedSize.height(), 1);

        const QImage page = pdftools::renderFirstPage(document, 24);
        ASSERT_FALSE(page.isNull());
        const QRect box = pdftools::contentBox(page);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(
            pdftools::runsAlongRow(page, box.top() + box.height() / 8), QString::fromLatin1(row.across));
        EXPECT_EQ(
            pdftools::runsAlongColumn(page, box.left() + box.width() / 8), QString::fromLatin1(row.down));
    }
}

// The app hears only that the print failed; the log says which queue and job, and why in CUPS's words.
TEST_F(CupsPrintingTest, AJobToAPrinterThatDoesNotExistFailsAndTheLogSaysWhy)
{
    PrintInfo info = printer.printInfo(PrintType::standard);
    info.setPrinterName(QStringLiteral("framelight-no-such-queue"));
    printer.setPrintInfo(info, PrintType::standard);

    testsupport::LogCapture log;
    Task<PrintInfo> task = printer.print(pdftools::quadrantImage(60, 40), PrintType::standard, 1);
    task.waitUntilFinished();

    ASSERT_TRUE(task.isFailed());
    EXPECT_EQ(*task.error(), PrintError::unknown());
    EXPECT_TRUE(backend->jobIds().empty());

    const std::vector<QString> warnings = log.texts("framelight.printing", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string text = warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QLatin1String("queue \"framelight-no-such-queue\""))) << text;
    EXPECT_TRUE(warnings[0].contains(QLatin1String("Print job \"Framelight Print Relay\""))) << text;
    EXPECT_TRUE(warnings[0].contains(QLatin1String("The printer or class does not exist."))) << text;
    EXPECT_TRUE(warnings[0].contains(QLatin1String("IPP status client-error-not-found"))) << text;
}

// The scheduler takes the document and goes away before it answers (stopped, crashed): the print failed as
// far as anyone can tell, so the app must not hear that it was printed, and the log says why.
TEST_F(CupsPrintingTest, ADocumentTheSchedulerNeverAnsweredIsAFailure)
{
    SchedulerThatHangsUpOnTheDocument scheduler;
    const QByteArray savedServer = qgetenv("CUPS_SERVER");
    // Each submission runs on a thread of its own, which reads CUPS_SERVER afresh.
    qputenv("CUPS_SERVER", QByteArray::fromStdString(scheduler.path()));
    testsupport::LogCapture log;
    Task<PrintInfo> task = printer.print(pdftools::quadrantImage(60, 40), PrintType::standard, 1);
    task.waitUntilFinished();
    qputenv("CUPS_SERVER", savedServer);

    ASSERT_TRUE(scheduler.hungUp());
    ASSERT_TRUE(task.isFailed());
    EXPECT_EQ(*task.error(), PrintError::unknown());
    const std::vector<QString> warnings = log.texts("framelight.printing", QtWarningMsg);
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings[0].contains(QLatin1String("the scheduler gave no answer")))
        << warnings[0].toStdString();
}
