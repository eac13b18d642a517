#include "cupsprintbackend.h"

#include "executor.h"
#include "printerror.h"
#include "task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr int kPdfResolution = 1200;
const char *const kJobTitle = "Framelight Print Relay";

struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpClose>;

struct DestFree
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct DestInfoFree
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

/// Job options, freed with the object.
class Options
{
public:
    Options() = default;
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    ~Options() { cupsFreeOptions(m_count, m_options); }

    void add(const char *name, const QByteArray &value)
    {
        m_count = cupsAddOption(name, value.constData(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t *options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

/// A connection of our own to the scheduler (CUPS_SERVER, client.conf or the local default), so that no
/// connection is shared between the threads of the print queue and a restarted scheduler is simply reached
/// anew.
HttpConnection connectToScheduler()
{
    return HttpConnection(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

Dest namedDest(http_t *http, const QString &name)
{
    // A null name asks for the default destination.
    return Dest(cupsGetNamedDest(http, name.isNull() ? nullptr : name.toUtf8().constData(), nullptr));
}

/// The PWG self-describing name of the paper (for example "iso_a4_210x297mm").
QByteArray pwgMediaName(const QPageSize &paper)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    pwg_media_t *media
        = pwgMediaForSize(int(std::lround(mm.width() * 100)), int(std::lround(mm.height() * 100)));
    return media != nullptr && media->pwg != nullptr ? QByteArray(media->pwg) : QByteArray();
}

std::optional<QPageSize> defaultPaper(http_t *http, cups_dest_t *dest)
{
    DestInfo info(cupsCopyDestInfo(http, dest));
    if (!info) {
        return std::nullopt;
    }
    cups_size_t size {};
    if (!cupsGetDestMediaDefault(http, dest, info.get(), 0, &size) || size.width <= 0 || size.length <= 0) {
        return std::nullopt;
    }
    QPageSize paper(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter, QString(),
        QPageSize::FuzzyMatch);
    return paper.isValid() ? std::optional<QPageSize>(paper) : std::nullopt;
}

bool openWithDesktop(const QUrl &file)
{
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    // The desktop services belong to the GUI thread; this job thread waits (the main thread never waits for
    // a print job, so this cannot deadlock).
    TaskCompletionSource<bool> opened;
    Executor::mainThread().execute([opened, file] { opened.setResult(QDesktopServices::openUrl(file)); });
    const Task<bool> task = opened.task();
    task.waitUntilFinished();
    return task.result().value_or(false);
}

std::variant<PrintReceipt, Error> spool(const QByteArray &pdf, const PrintInfo &info)
{
    if (info.printerName().isEmpty()) {
        return PrintError::unknown();
    }
    HttpConnection http = connectToScheduler();
    if (!http) {
        return PrintError::unknown();
    }
    Dest dest = namedDest(http.get(), info.printerName());
    if (!dest) {
        return PrintError::unknown();
    }
    DestInfo destInfo(cupsCopyDestInfo(http.get(), dest.get()));
    if (!destInfo) {
        return PrintError::unknown();
    }

    Options options;
    options.add(CUPS_COPIES, QByteArray::number(info.copies().value_or(1)));
    // Raw queues default to monochrome; the photo keeps its colours.
    options.add(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_COLOR);
    if (const QByteArray media = pwgMediaName(info.paper()); !media.isEmpty()) {
        options.add(CUPS_MEDIA, media);
    }

    int jobId = 0;
    if (cupsCreateDestJob(
            http.get(), dest.get(), destInfo.get(), &jobId, kJobTitle, options.count(), options.options())
            != IPP_STATUS_OK
        || jobId <= 0) {
        return PrintError::unknown();
    }
    const auto abandon = [&] {
        cupsCancelDestJob(http.get(), dest.get(), jobId);
        return PrintError::unknown();
    };
    if (cupsStartDestDocument(
            http.get(), dest.get(), destInfo.get(), jobId, kJobTitle, CUPS_FORMAT_PDF, 0, nullptr, 1)
        != HTTP_STATUS_CONTINUE) {
        return abandon();
    }
    if (cupsWriteRequestData(http.get(), pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        cupsFinishDestDocument(http.get(), dest.get(), destInfo.get());
        return abandon();
    }
    if (cupsFinishDestDocument(http.get(), dest.get(), destInfo.get()) != IPP_STATUS_OK) {
        return abandon();
    }
    return PrintReceipt { jobId, QString() };
}

std::variant<PrintReceipt, Error> save(const QByteArray &pdf, const PrintInfo &info)
{
    const auto url = info.savingURL();
    if (!url || !url->isLocalFile()) {
        return PrintError::unknown();
    }
    const QString path = url->toLocalFile();
    // Written beside the target and renamed over it: a reader never sees half a document.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        return PrintError::unknown();
    }
    return PrintReceipt { 0, path };
}

} // namespace

CupsPrintBackend::CupsPrintBackend(PreviewOpener openPreview)
    : m_openPreview(openPreview ? std::move(openPreview) : PreviewOpener(openWithDesktop))
{ }

QString CupsPrintBackend::fallbackSavePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .filePath(QStringLiteral("Framelight Print.pdf"));
}

PrintInfo CupsPrintBackend::defaultPrintInfo() const
{
    PrintInfo info;
    if (HttpConnection http = connectToScheduler()) {
        Dest dest = namedDest(http.get(), QString());
        if (!dest) {
            cups_dest_t *dests = nullptr;
            const int count = cupsGetDests2(http.get(), &dests);
            if (count > 0) {
                dest.reset(cupsGetNamedDest(http.get(), dests[0].name, nullptr));
            }
            cupsFreeDests(count, dests);
        }
        if (dest) {
            info.setPrinterName(QString::fromUtf8(dest->name));
            if (auto paper = defaultPaper(http.get(), dest.get())) {
                info.setPaper(*paper);
            }
            return info;
        }
    }
    // No printer at all: a fresh install still produces something the operator can find.
    const QString path = fallbackSavePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    info.setJobDisposition(PrintInfo::JobDisposition::save);
    info.setSavingURL(QUrl::fromLocalFile(path));
    return info;
}

bool CupsPrintBackend::printerExists(const QString &name) const
{
    if (name.isEmpty()) {
        return false;
    }
    HttpConnection http = connectToScheduler();
    return http && namedDest(http.get(), name) != nullptr;
}

QByteArray CupsPrintBackend::renderPdf(const PrintView &view, const PrintInfo &printInfo)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QString::fromLatin1(kJobTitle));
        writer.setTitle(QString::fromLatin1(kJobTitle));
        const QPageLayout layout = printInfo.pageLayout();
        if (!writer.setPageLayout(layout)) {
            return {};
        }
        QPainter painter;
        if (!painter.begin(&writer)) {
            return {};
        }
        const QRectF page = layout.fullRectPixels(kPdfResolution);
        const QRectF area = printInfo.imageArea(page, kPdfResolution / 72.0);
        view.draw(painter, area);
        if (!painter.end()) {
            return {};
        }
    }
    return pdf;
}

std::variant<PrintReceipt, Error> CupsPrintBackend::run(const PrintJob &job)
{
    const PrintInfo &info = job.printInfo;
    if (info.jobDisposition() == PrintInfo::JobDisposition::cancel) {
        return PrintError::unknown();
    }
    const QByteArray pdf = renderPdf(job.view, info);
    if (pdf.isEmpty()) {
        return PrintError::unknown();
    }
    switch (info.jobDisposition()) {
    case PrintInfo::JobDisposition::save:
        return save(pdf, info);
    case PrintInfo::JobDisposition::preview: {
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("Framelight Preview XXXXXX.pdf")));
        // The viewer reads the file after this job has ended.
        file.setAutoRemove(false);
        if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
            return PrintError::unknown();
        }
        const QString path = file.fileName();
        file.close();
        if (!m_openPreview(QUrl::fromLocalFile(path))) {
            QFile::remove(path);
            return PrintError::unknown();
        }
        return PrintReceipt { 0, path };
    }
    default:
        return spool(pdf, info);
    }
}
