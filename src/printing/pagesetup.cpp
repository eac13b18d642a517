/*
 * Moves a print info onto a queue and settles its paper in two passes. The requested paper first
 * goes into a copy as a provisional answer; then the queue's driver is read over a fresh
 * connection and one of its papers replaces it. That order matters: the driver is matched against
 * the copy, and the copy is also what callers get when no driver can be read.
 */
#include "pagesetup.h"

#include "printinglog.h"
#include "queuedriver.h"
#include "schedulerconnection.h"

#include <cups/cups.h>

#include <memory>

namespace {

std::shared_ptr<const QueueDriver> driverOf(const QString &queue)
{
    const scheduler::Connection http = scheduler::connect();
    if (!http) {
        return nullptr;
    }
    const scheduler::Dest dest = scheduler::namedDest(http.get(), queue);
    return dest ? QueueDriver::read(http.get(), dest.get()) : nullptr;
}

} // namespace

PrintInfo PageSetup::onQueue(
    const PrintInfo &current, const QString &queue, const std::optional<QPageSize> &paper)
{
    // A save job counts as another queue even under the same printer name, so its paper is not
    // carried over: without `paper` it gets the queue's default.
    const bool sameQueue
        = current.printerName() == queue && current.jobDisposition() == PrintInfo::JobDisposition::spool;
    PrintInfo info = current;
    info.setPrinterName(queue);
    if (info.jobDisposition() == PrintInfo::JobDisposition::save) {
        info.setJobDisposition(PrintInfo::JobDisposition::spool);
    }
    if (paper && paper->isValid()) {
        info.setPaper(*paper);
        // The dialog names the driver's own papers by the driver's name; any other paper is matched by size.
        info.setMediaName(paper->key().toUtf8());
    } else if (!sameQueue) {
        // The name of another queue's paper means nothing to this one.
        info.setMediaName({});
    }

    const std::shared_ptr<const QueueDriver> driver = driverOf(queue);
    if (!driver) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral(
                   "The print system could not say which papers queue \"%1\" has (%2); the paper stays "
                   "\"%3\"")
                   .arg(queue, QString::fromUtf8(cupsLastErrorString()), info.paper().name());
        return info;
    }
    // The paper stays, but a name just taken from `paper` goes too.
    if (driver->raw || driver->media.isEmpty()) {
        info.setMediaName({});
        return info;
    }
    std::optional<QueueDriver::Media> media;
    if ((paper && paper->isValid()) || sameQueue) {
        media = driver->mediaFor(info);
    } else if (driver->defaultMedia >= 0 && driver->defaultMedia < driver->media.size()) {
        media = driver->media.at(driver->defaultMedia);
    } else {
        media = driver->media.first();
    }
    // mediaFor() may find no match; the list is known to hold a paper by now, so the first one
    // stands in.
    if (!media) {
        media = driver->media.first();
    }
    // Exactly the driver's paper, named as the driver names it.
    info.setPaper(QPageSize(media->size, QPageSize::Point, media->text, QPageSize::ExactMatch));
    info.setMediaName(media->name);
    return info;
}
