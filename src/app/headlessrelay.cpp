/*
 * Turns the coordinator's signals into log lines and repeats a start that failed. The constructor
 * makes its connections before start() is called, so no outcome of that start is missed. A failure
 * arms the timer, whose timeout calls the coordinator's retryStart(); success and changes of
 * configuration lead to logConfiguration(). That in turn asks for the photo printers only while a
 * kind of print has no stored setup.
 */
#include "headlessrelay.h"

#include "appdependencies.h"
#include "applog.h"
#include "historystore.h"
#include "printer.h"
#include "printtype.h"
#include "relaycoordinator.h"
#include "requestrefusal.h"
#include "userprefs.h"

#include <QTimer>

namespace {

QString describe(const PrintInfo &printInfo)
{
    const QString printer = Printer::printerDisplayName(printInfo);
    // Both texts go in with one arg() call, so a "%2" inside a printer's name stays as it is
    // instead of being taken for the paper's place.
    return QStringLiteral("%1 (%2)").arg(printer, printInfo.paper().name());
}

} // namespace

HeadlessRelay::HeadlessRelay(RelayCoordinator &coordinator, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_retryTimer(new QTimer(this))
{
    // The log names each print; no photo is shown.
    m_coordinator.setPhotoPreviews(false);
    // Single shot: one failure leads to one attempt, and only a further startFailed arms the timer
    // again.
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kRetryDelay);
    connect(m_retryTimer, &QTimer::timeout, &m_coordinator, &RelayCoordinator::retryStart);

    // With `this` as context the connection ends with this object. A rename after the start runs
    // the services' start again, so the line can appear more than once, each time with the current
    // name.
    connect(&m_coordinator, &RelayCoordinator::serviceReady, this, [this] {
        qCInfo(lcApp).noquote() << QStringLiteral("Ready: capture apps can send photos to \"%1\" on port %2.")
                                       .arg(m_coordinator.serverName())
                                       .arg(AppDependencies::kHttpPort);
        logConfiguration();
    });
    connect(&m_coordinator, &RelayCoordinator::startFailed, this, [this](const Error &) {
        // The coordinator has logged the error itself.
        qCInfo(lcApp) << "Trying again in" << kRetryDelay.count() << "s";
        // Starting a timer that already runs restarts it, so two failures close together still
        // give one attempt.
        m_retryTimer->start();
    });
    // The coordinator also emits this during start(), after the page setups are loaded and before
    // the services start, so the log says where prints go even when the start then fails.
    connect(&m_coordinator, &RelayCoordinator::configurationChanged, this, [this] { logConfiguration(); });
    connect(&m_coordinator, &RelayCoordinator::connectedDeviceCountChanged, this,
        [](int count) { qCInfo(lcApp) << "USB devices connected:" << count; });
    connect(&m_coordinator, &RelayCoordinator::requestRefused, this, [](const RequestRefusal &refusal) {
        // The address is optional; without one the transport's name alone says where the request
        // came from.
        const QString from = refusal.clientAddress
            ? QStringLiteral("%1 (%2)").arg(refusal.transportName(), *refusal.clientAddress)
            : refusal.transportName();
        // A count above 1 stands for several refusals told at once: with 12 the log says "Refused
        // 12 more requests", and the description is that of the last. The number is filled in
        // first and the two texts together, so a percent sign in either is not taken for a
        // placeholder.
        if (refusal.count > 1) {
            qCWarning(lcApp).noquote() << QStringLiteral(
                "Refused %1 more requests from %2 in the last minute, the last as invalid: %3")
                                              .arg(refusal.count)
                                              .arg(from, refusal.description());
            return;
        }
        qCWarning(lcApp).noquote()
            << QStringLiteral("Refused a request from %1 as invalid: %2").arg(from, refusal.description());
    });
    // Without a history there is nothing to connect. The context object also makes the lambdas run
    // on this object's thread if the store emits from another one.
    if (const std::shared_ptr<HistoryStore> history = m_coordinator.history()) {
        connect(history.get(), &HistoryStore::writingFailed, this,
            [](HistoryStore::Storage storage, const QString &reason) {
                qCWarning(lcApp).noquote() << (storage == HistoryStore::Storage::database
                        ? QStringLiteral("The print history cannot be written (%1); printing goes on, and "
                                         "the prints are kept in memory until it can be.")
                        : QStringLiteral("Photos of prints cannot be kept (%1); they are held in memory "
                                         "until the folder can be written."))
                                                  .arg(reason);
            });
        connect(history.get(), &HistoryStore::writingRecovered, this, [](HistoryStore::Storage storage) {
            qCInfo(lcApp).noquote() << (storage == HistoryStore::Storage::database
                    ? QStringLiteral("The print history is written again; no print was lost.")
                    : QStringLiteral("Photos of prints are kept again."));
        });
    }
    // A request refused for its number of copies or a stopped printer arrives here too, as a
    // failed task. Reprints from the history do not emit this signal.
    connect(&m_coordinator, &RelayCoordinator::printFinished, this,
        [](const PrintRequest &request, const Task<PrintInfo> &printTask) {
            const QString from = request.deviceID().value_or(QStringLiteral("an unnamed device"));
            if (printTask.isFailed()) {
                qCWarning(lcApp).noquote()
                    << QStringLiteral("Printing a %1 print from %2 failed: %3")
                           .arg(request.type(), from, printTask.error()->operatorDescription());
                return;
            }
            const PrintInfo info = *printTask.result();
            // Only exactly 1 takes the singular: 3 gives "3 copies", and a request for none, which
            // succeeds without printing, gives "0 copies".
            const QString copies = request.numberOfCopies() == 1
                ? QStringLiteral("1 copy")
                : QStringLiteral("%1 copies").arg(request.numberOfCopies());
            qCInfo(lcApp).noquote() << QStringLiteral("Printed a %1 print, %2, from %3 on %4")
                                           .arg(request.type(), copies, from,
                                               Printer::printerDisplayName(info));
        });
}

// The outcome comes later, as serviceReady or startFailed. A second call does nothing because the
// coordinator starts once; further attempts go through retryStart().
void HeadlessRelay::start()
{
    m_coordinator.start();
}

void HeadlessRelay::logConfiguration()
{
    // The preferences tell whether the operator chose a printer, the coordinator's printer where
    // the prints go in fact; both are needed to tell a choice from a default.
    const UserPrefs &prefs = m_coordinator.dependencies().prefs();
    struct Kind
    {
        PrintType type;
        const char *name;
        const char *option;
    };
    bool unset = false;
    // The landscape strip has no entry because it follows the strip's setup.
    for (const Kind &kind : { Kind { PrintType::standard, "Standard prints", "--standard-printer" },
             Kind { PrintType::strip, "Strips", "--strip-printer" } }) {
        const QString where = describe(m_coordinator.printer().printInfo(kind.type));
        if (prefs.storedPrintInfo(kind.type)) {
            qCInfo(lcApp).noquote() << QStringLiteral("%1 go to %2").arg(QLatin1String(kind.name), where);
            continue;
        }
        unset = true;
        qCWarning(lcApp).noquote() << QStringLiteral(
            "%1 go to %2, the computer's default printer: no printer has been chosen for them. Choose one "
            "with %3 QUEUE (\"lpstat -e\" lists the queues).")
                                          .arg(QLatin1String(kind.name), where, QLatin1String(kind.option));
    }
    // Asked after the loop, so the list of printers follows the lines of both kinds and is
    // requested once even when both are unset.
    if (unset) {
        logPhotoPrinters();
    }
}

void HeadlessRelay::logPhotoPrinters()
{
    if (m_photoPrintersListed) {
        return;
    }
    // Set before the listing starts, so another call while it still runs does not start a second
    // one. It is not reset: later changes of configuration do not list the printers again.
    m_photoPrintersListed = true;
    m_photoPrinterListing.start([](const QList<PhotoPrinter> &printers) {
        QStringList found;
        for (const PhotoPrinter &printer : printers) {
            if (!printer.isPhotoPrinter()) {
                continue;
            }
            QStringList papers;
            for (const PhotoPrinter::Paper &paper : printer.papers) {
                if (paper.photo) {
                    papers << paper.text;
                }
            }
            // Keeps what stands before the first " - ": "Model A - driver 2" becomes "Model A". A
            // text without the separator stays whole, and an empty one is logged as "unknown
            // model".
            const QString model = printer.makeAndModel.section(QStringLiteral(" - "), 0, 0).trimmed();
            found << QStringLiteral("%1 (%2; paper %3)")
                         .arg(printer.queue, model.isEmpty() ? QStringLiteral("unknown model") : model,
                             papers.join(QStringLiteral(", ")));
        }
        if (found.isEmpty()) {
            qCInfo(lcApp).noquote() << "No photo printer was found among the print queues.";
            return;
        }
        // The loop keeps the order in which the listing hands over the printers; "best first"
        // rests on that order.
        qCInfo(lcApp).noquote() << QStringLiteral("Photo printers on this computer, best first: %1")
                                       .arg(found.join(QStringLiteral(", ")));
    });
}
