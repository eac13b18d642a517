// Inside scripts/testenv: which paper a kind prints on once it is set to a queue, asked of the test
// environment's real queues (raw ones, and photo printers with their Gutenprint drivers).
#include "pagesetup.h"
#include "cupstestenv.h"
#include "printer.h"
#include "qtprinters.h"
#include "userprefs.h"

#include <QPrinterInfo>
#include <QUuid>

#include <cups/cups.h>

#include <gtest/gtest.h>

namespace {

/// The paper of `queue` as Qt's print dialog offers it, by the driver's name for it.
std::optional<QPageSize> dialogPaper(const QString &queue, const QString &key)
{
    for (const QPageSize &paper : QPrinterInfo::printerInfo(queue).supportedPageSizes()) {
        if (paper.key() == key) {
            return paper;
        }
    }
    ADD_FAILURE() << "the dialog offers no paper " << key.toStdString() << " on " << queue.toStdString();
    return std::nullopt;
}

/// The value of the job attribute `name` of job `jobId` as the scheduler keeps it.
QString jobAttribute(int jobId, const char *name)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
        QStringLiteral("ipp://localhost/jobs/%1").arg(jobId).toUtf8().constData());
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    if (ipp_attribute_t *attr = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
        char text[256];
        ippAttributeString(attr, text, sizeof text);
        value = QString::fromUtf8(text);
    }
    ippDelete(response);
    return value;
}

} // namespace

TEST(PageSetup, AKindOnAQueuePrintsOnThePaperItsDriverNames)
{
    const QString raw = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString dnp = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString selphy = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_SELPHY");
    const QString ipp = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_IPP");
    const auto stripsOnDnp = [&] {
        PrintInfo info;
        info.setPrinterName(dnp);
        info.setPaper(QPageSize(
            QSizeF(297.6, 460.8), QPageSize::Point, QStringLiteral("2x6*2"), QPageSize::ExactMatch));
        info.setMediaName("w288h432-div2");
        return info;
    };
    const auto a4On = [](const QString &queue) {
        PrintInfo info;
        info.setPrinterName(queue);
        info.setPaper(QPageSize(QPageSize::A4));
        return info;
    };
    struct Row
    {
        const char *name;
        PrintInfo current;
        QString queue;
        /// The key of a paper the print dialog offers on `queue`; none: no paper given.
        QString dialogKey;
        QByteArray media;
        QString paperName;
    };
    const Row rows[] = {
        // The operator's report: a setup on A4 moved to the DNP takes the DNP's own 4x6.
        { "A4 on a raw queue, then the DNP", a4On(raw), dnp, {}, "w288h432", QStringLiteral("4x6") },
        { "the strips paper chosen in the dialog", a4On(raw), dnp, QStringLiteral("w288h432-div2"),
            "w288h432-div2", QStringLiteral("2x6*2") },
        // The command line naming the queue the kind is on already (a box started the same way each time).
        { "the same queue again keeps the strips", stripsOnDnp(), dnp, {}, "w288h432-div2",
            QStringLiteral("2x6*2") },
        // A setup of an older version: the paper the driver really prints on.
        { "A4 kept on the DNP", a4On(dnp), dnp, {}, "w288h432", QStringLiteral("4x6") },
        { "the strips moved to the SELPHY", stripsOnDnp(), selphy, {}, "Postcard", {} },
        // No driver decides: the paper stays, without another queue's name for it.
        { "the strips moved to a raw queue", stripsOnDnp(), raw, {}, {}, QStringLiteral("2x6*2") },
        // A driverless IPP Everywhere queue: the printer's own default media.
        { "the strips moved to an IPP Everywhere queue", stripsOnDnp(), ipp, {}, "Letter", {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo current = row.current;
        current.setTopMargin(14.17);
        current.setLeftMargin(4.25);
        current.setTransposeOrientation(true);
        current.setOrientation(PrintInfo::Orientation::landscape);
        const std::optional<QPageSize> paper
            = row.dialogKey.isEmpty() ? std::nullopt : dialogPaper(row.queue, row.dialogKey);

        const PrintInfo info = PageSetup::onQueue(current, row.queue, paper);

        EXPECT_EQ(info.printerName(), row.queue);
        EXPECT_EQ(info.mediaName(), row.media);
        if (!row.paperName.isEmpty()) {
            EXPECT_EQ(info.paper().name(), row.paperName);
        }
        EXPECT_EQ(info.margins(), current.margins());
        EXPECT_TRUE(info.transposeOrientation());
        EXPECT_EQ(info.orientation(), PrintInfo::Orientation::landscape);
        EXPECT_EQ(info.jobDisposition(), PrintInfo::JobDisposition::spool);
    }
}

// The strips paper chosen in the dialog, stored and read back at the next launch, is the paper the driver is
// asked for when a strip prints.
TEST(PageSetup, TheStoredStripsPaperIsThePaperTheDriverPrintsOn)
{
    const QString dnp = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DNP");
    PrintInfo before;
    before.setPrinterName(cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DEFAULT"));
    before.setPaper(QPageSize(QPageSize::A4));
    const PrintInfo chosen
        = PageSetup::onQueue(before, dnp, dialogPaper(dnp, QStringLiteral("w288h432-div2")));

    auto backend = std::make_shared<cupstestenv::RecordingCupsBackend>();
    const QString application = QStringLiteral("PageSetupTest-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        UserPrefs prefs(backend, QString::fromLatin1(UserPrefs::kOrganization), application);
        prefs.savePrintInfo(chosen, PrintType::strip);
        prefs.waitUntilFlushed();
    }
    UserPrefs reopened(backend, QString::fromLatin1(UserPrefs::kOrganization), application);
    const std::optional<PrintInfo> stored = reopened.loadPrintInfo(PrintType::strip);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->paper().name(), QStringLiteral("2x6*2"));
    EXPECT_EQ(stored->mediaName(), QByteArray("w288h432-div2"));

    Printer printer(backend);
    printer.setPrintInfo(*stored, PrintType::strip);
    QImage strip(600, 1800, QImage::Format_RGB32);
    strip.fill(Qt::darkCyan);
    const Task<PrintInfo> task = printer.printOnThisThread(strip, PrintType::strip, 1);
    ASSERT_TRUE(task.result().has_value());
    ASSERT_EQ(backend->jobIds().size(), 1u);
    EXPECT_EQ(jobAttribute(backend->jobIds().front(), "PageSize"), QStringLiteral("w288h432-div2"));
}
