#include "relaycoordinator.h"

#include "appdependencies.h"
#include "applog.h"
#include "cupsjobtracker.h"
#include "discoveryservice.h"
#include "discoveryserviceerror.h"
#include "historystore.h"
#include "imagedecoder.h"
#include "printer.h"
#include "printermonitor.h"
#include "printerror.h"
#include "printerwatch.h"
#include "printservererror.h"
#include "requestledger.h"
#include "usbprintserver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <utility>
#include <variant>
#include <vector>

/// What the installed print-request handler holds weakly. `coordinator` is read and cleared on the main
/// thread only; `printer` keeps the printer alive for a print step that has accepted its request.
struct RelayCoordinator::Handle
{
    RelayCoordinator *coordinator = nullptr;
    std::shared_ptr<Printer> printer;
    std::shared_ptr<PrinterAvailability> availability;
    // Counted from the moment the handler accepts a request, on the transport's thread, so that an orderly
    // end that begins before the print step runs still waits for it.
    std::atomic<int> requestsInFlight { 0 };
    /// Requests for more copies of one photo are refused.
    std::atomic<int> mostCopies { UserPrefs::kDefaultMostCopies };
    /// Where every print is recorded; null without a history.
    std::shared_ptr<HistoryStore> history;
    /// Whether printFinished carries a preview of the photo.
    std::atomic<bool> photoPreviews { true };
};

namespace {

constexpr std::chrono::milliseconds kTrimAfterIdle { 1000 };
// How often an orderly end asks whether the apps of the requests it waits for are still there.
constexpr std::chrono::milliseconds kAbandonedCheck { 1000 };

/// The photo reduced to fit RelayCoordinator::kPreviewPixels, in pixels of its own: it holds no place of the
/// decoder's. Qt's smooth scaling straight to that size costs less than any reduction in steps (about 6 ms of
/// CPU for a photo decoded at 2000 x 1500; means of 2 x 2 blocks first took 12 ms).
QImage previewOf(const QImage &photo)
{
    constexpr int size = RelayCoordinator::kPreviewPixels;
    if (photo.isNull()) {
        return QImage();
    }
    return photo.width() > size || photo.height() > size
        ? photo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : photo.copy();
}

/// Puts the stored page setups into the printer; the strip's is also the landscape strip's, which has none of
/// its own. Asks the print system whether the stored printers exist.
void restorePrintSetups(Printer &printer, const std::optional<UserPrefs::StoredPrintInfo> &standard,
    const std::optional<UserPrefs::StoredPrintInfo> &strip)
{
    if (standard) {
        printer.setPrintInfo(UserPrefs::resolve(*standard, printer.backend()), PrintType::standard);
    }
    if (strip) {
        const PrintInfo info = UserPrefs::resolve(*strip, printer.backend());
        printer.setPrintInfo(info, PrintType::strip);
        printer.setPrintInfo(info, PrintType::landscapeStrip);
    }
}

/// What a request says, as the history records it. `image` only serves the thumbnail: a small copy is
/// taken, so the history never holds a decoded photo the decoder counts.
PrintRecord requestRecord(
    const PrintRequest &request, PrintTransport transport, std::optional<qint64> reprintOf)
{
    PrintRecord record;
    record.transport = transport;
    record.kind = request.type();
    record.copies = request.numberOfCopies();
    record.userID = request.userID();
    record.appVersion = request.appVersion();
    record.deviceID = request.deviceID();
    record.photo = request.photo();
    record.reprintOf = reprintOf;
    const QImage &image = request.image();
    if (!image.isNull()) {
        record.image = image.width() > 2 * HistoryStore::kThumbnailSize
                || image.height() > 2 * HistoryStore::kThumbnailSize
            ? image.scaled(2 * HistoryStore::kThumbnailSize, 2 * HistoryStore::kThumbnailSize,
                Qt::KeepAspectRatio, Qt::FastTransformation)
            : image.copy();
    }
    return record;
}

/// The print's outcome into its record: the job, the printer, the sheets; the reason of a failure.
void addOutcome(PrintRecord &record, const Task<PrintInfo> &printTask, const QString &queue)
{
    if (const std::optional<PrintInfo> used = printTask.result()) {
        record.sheets = used->copies().value_or(0);
        record.printer
            = used->jobDisposition() == PrintInfo::JobDisposition::spool ? used->printerName() : QString();
        if (used->jobId() > 0) {
            record.jobIds = { used->jobId() };
            record.state = PrintState::queued;
        } else {
            // Saved to a file, or no copies asked for: nothing left to follow.
            record.state = PrintState::completed;
        }
    } else {
        record.sheets = 0;
        record.printer = queue;
        record.state = PrintState::failed;
        record.error = printTask.error() ? printTask.error()->operatorDescription() : QString();
    }
}

/// Runs `print` (given the tag its job is named with) and records it in the history, when there is one.
/// The row is committed before the job can exist and waited for here (one SQLite commit on the history's
/// thread): a relay that ends abruptly leaves a row the next start settles, never a job nobody knows of.
/// The outcome is handed over without waiting.
Task<PrintInfo> printRecorded(HistoryStore *history, PrintRecord record, const QString &queue,
    const std::function<Task<PrintInfo>(const QString &tag)> &print)
{
    if (!history) {
        return print(QString());
    }
    record.submissionId = QUuid::createUuid();
    PrintRecord submitting = record;
    submitting.photo = QByteArray();
    submitting.image = QImage();
    submitting.printer = queue;
    submitting.sheets = 0;
    // When the database cannot take the row, the store holds it in memory until it can: printing goes on.
    history->recordSubmitting(std::move(submitting)).waitUntilFinished();
    const Task<PrintInfo> printTask = print(record.submissionId.toString(QUuid::WithoutBraces));
    addOutcome(record, printTask, queue);
    history->recordSubmitted(std::move(record));
    return printTask;
}

/// Records a print that never went to the print system (refused, or given up before it), handed over
/// without waiting.
void recordUnprinted(
    HistoryStore *history, PrintRecord record, const Task<PrintInfo> &printTask, const QString &queue)
{
    if (history) {
        addOutcome(record, printTask, queue);
        history->record(std::move(record));
    }
}

} // namespace

RelayCoordinator::RelayCoordinator(AppDependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies)
    , m_printer(std::make_shared<Printer>(dependencies.printBackend()))
    , m_discoveryService(
          std::make_unique<DiscoveryService>(QString::fromLatin1(kServiceType), AppDependencies::kHttpPort,
              //: Error prefix used for errors generated by the bonjour service.
              QCoreApplication::translate(
                  "ViewController", "An error occurred publishing the print service on the network."),
              dependencies.takeNetServicePublisher()))
    , m_printerWatch(std::make_unique<PrinterWatch>(dependencies.printerMonitor(), dependencies.prefs()))
    , m_handle(std::make_shared<Handle>())
{
    m_handle->coordinator = this;
    m_handle->printer = m_printer;
    m_handle->availability = m_printerWatch->availability();
    m_handle->mostCopies = dependencies.prefs().mostCopiesPerPrint();
    m_handle->history = dependencies.history();
    if (m_handle->history) {
        applyPhotoRetention();
        m_jobTracker = std::make_unique<CupsJobTracker>(*m_handle->history);
        // The scheduler's word on a queue's change is the moment to read the jobs' states too.
        if (PrinterMonitor *monitor = dependencies.printerMonitor()) {
            connect(monitor, &PrinterMonitor::healthChanged, m_jobTracker.get(), &CupsJobTracker::refresh);
        }
    }
    connect(this, &RelayCoordinator::configurationChanged, this, [this] {
        m_printerWatch->setQueues({ queueOf(PrintType::standard), queueOf(PrintType::strip) });
    });
}

QString RelayCoordinator::queueOf(PrintType type) const
{
    const std::optional<PrintInfo> info = m_printer->storedPrintInfo(type);
    return info && info->jobDisposition() == PrintInfo::JobDisposition::spool ? info->printerName()
                                                                              : QString();
}

RelayCoordinator::~RelayCoordinator()
{
    m_handle->coordinator = nullptr;
    if (m_started) {
        ImageDecoder::setPixelsNeeded({});
        if (USBPrintServer *usb = m_dependencies.usbPrintServer()) {
            usb->setConnectedDeviceCountChangedHandler({});
        }
    }
}

QString RelayCoordinator::serverName() const
{
    return m_discoveryService->displayName();
}

void RelayCoordinator::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // Nothing is published yet, so this only stores the name.
    m_discoveryService->rename(m_dependencies.prefs().serverName());

    m_dependencies.printServer().setPrintRequestHandler(
        [weakHandle = std::weak_ptr<Handle>(m_handle)](PrintRequest request) -> std::optional<VoidTask> {
            return handlePrintRequest(weakHandle, request);
        });
    // Photos are decoded no larger than the printer's page can show.
    ImageDecoder::setPixelsNeeded([weakPrinter = std::weak_ptr<Printer>(m_printer)](
                                      const QString &printType, QSize imageSize) -> std::optional<QSize> {
        const std::optional<PrintType> type = printTypeFromWireString(printType);
        const std::shared_ptr<Printer> printer = weakPrinter.lock();
        if (!type || !printer) {
            return std::nullopt;
        }
        return printer->imagePixelsNeeded(*type, imageSize);
    });
    if (USBPrintServer *usb = m_dependencies.usbPrintServer()) {
        // Called on the USB transport's threads.
        usb->setConnectedDeviceCountChangedHandler([weak = QPointer(this)](int count) {
            QMetaObject::invokeMethod(
                qApp,
                [weak, count] {
                    if (weak) {
                        Q_EMIT weak->connectedDeviceCountChanged(count);
                    }
                },
                Qt::QueuedConnection);
        });
    }
    // Requests the transports refuse, on their threads: reported and shown on the main thread, off the
    // reply's way.
    RequestRefusal::setObserver([weak = QPointer(this)](const RequestRefusal &refusal) {
        QMetaObject::invokeMethod(
            qApp,
            [weak, refusal] {
                if (weak) {
                    weak->noteRequestRefused(refusal);
                }
            },
            Qt::QueuedConnection);
    });
    // The page setups first (what the print system says of their printers is asked off the main thread),
    // then the servers: no request is printed with a setup that is still being read.
    loadPrintSetups().continueWith(Executor::mainThread(), [weak = QPointer(this)](const VoidTask &) {
        if (weak) {
            weak->m_hasPrintSetups = true;
            Q_EMIT weak->configurationChanged();
            weak->startServices();
        }
    });
}

VoidTask RelayCoordinator::loadPrintSetups()
{
    const UserPrefs &prefs = m_dependencies.prefs();
    std::optional<UserPrefs::StoredPrintInfo> standard = prefs.storedPrintInfo(PrintType::standard);
    std::optional<UserPrefs::StoredPrintInfo> strip = prefs.storedPrintInfo(PrintType::strip);
    return VoidTask::completed(Nothing {})
        .continueWith(Executor::defaultExecutor(),
            [printer = m_printer, standard = std::move(standard), strip = std::move(strip)](
                const VoidTask &) {
                restorePrintSetups(*printer, standard, strip);
                // A kind never set up takes the print system's default, asked for here once.
                for (PrintType type : { PrintType::standard, PrintType::strip, PrintType::landscapeStrip }) {
                    printer->printInfo(type);
                }
                return VoidTask::completed(Nothing {});
            });
}

void RelayCoordinator::loadPreferences()
{
    const UserPrefs &prefs = m_dependencies.prefs();
    // Nothing is published yet, so this only stores the name.
    m_discoveryService->rename(prefs.serverName());
    restorePrintSetups(
        *m_printer, prefs.storedPrintInfo(PrintType::standard), prefs.storedPrintInfo(PrintType::strip));
}

void RelayCoordinator::startServices(const std::optional<QString> &name)
{
    const Executor main = Executor::mainThread();
    const QPointer<RelayCoordinator> weak(this);
    PrintServer &printServer = m_dependencies.printServer();
    m_ready = false;

    VoidTask sequence = VoidTask::completed(Nothing {});
    std::optional<VoidTask> startStep;
    if (!printServer.isStarted()) {
        startStep = sequence.continueWith(main, [weak](const VoidTask &) -> VoidTask {
            if (!weak) {
                return VoidTask::cancelled();
            }
            if (std::optional<Error> error = weak->m_dependencies.printServer().start()) {
                return VoidTask::failed(*error);
            }
            return VoidTask::completed(Nothing {});
        });
        sequence = *startStep;
    }

    // Read now: a retry publishes only when the service is not published (or its publication failed).
    if (name || m_discoveryService->netService() == nullptr) {
        const VoidTask publishStep = sequence.continueWith(main, [weak, name](const VoidTask &) -> VoidTask {
            if (!weak) {
                return VoidTask::cancelled();
            }
            if (name) {
                weak->m_discoveryService->rename(*name);
            }
            // A name the network would refuse, or show as the computer's own (an empty one), is not sent
            // out; the operator is asked for another instead, as when the network refuses one.
            if (const std::optional<QString> problem
                = serverNameProblem(weak->m_discoveryService->displayName())) {
                return VoidTask::failed(Error(QString::fromLatin1(DiscoveryServiceError::kDomain),
                    DiscoveryServiceError::kBadArgument, *problem));
            }
            return weak->m_discoveryService->publish();
        });
        // A failed start decides the outcome even when the publication follows it.
        sequence = publishStep.continueWith(main, [startStep](const VoidTask &published) -> VoidTask {
            if (startStep && startStep->isFailed()) {
                return VoidTask::failed(*startStep->error());
            }
            return published;
        });
    }

    sequence.continueWith(main, [weak, name](const VoidTask &outcome) {
        if (!weak || outcome.isCancelled()) {
            return;
        }
        if (outcome.isCompleted()) {
            weak->m_ready = true;
            Q_EMIT weak->serviceReady();
            return;
        }
        const Error error = *outcome.error();
        weak->m_lastStartName = name;
        if (ReportingService *reporting = weak->m_dependencies.reportingService()) {
            reporting->analyticsService().recordNonFatalError(error);
        }
        qCWarning(lcApp).noquote() << "Starting the print service failed:" << error.localizedDescription();
        Q_EMIT weak->startFailed(error);
    });
}

void RelayCoordinator::retryStart()
{
    startServices(m_lastStartName);
}

std::optional<QString> RelayCoordinator::serverNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty()) {
        //: Shown under the server name while it is empty: apps would find no name to show
        return QCoreApplication::translate("RelayCoordinator", "Enter a name that apps can show.");
    }
    const qsizetype bytes = name.toUtf8().size();
    if (bytes > kMaxServerNameBytes) {
        //: Shown under the server name while it is too long; %1 the most bytes, %2 the bytes of the name.
        //: Letters outside English take two to four bytes each.
        return QCoreApplication::translate("RelayCoordinator",
            "The name is too long for the network: at most %1 bytes, this one has %2 (accented letters and "
            "symbols take two to four bytes each).")
            .arg(kMaxServerNameBytes)
            .arg(bytes);
    }
    return std::nullopt;
}

int RelayCoordinator::mostCopiesPerPrint() const
{
    return m_handle->mostCopies;
}

void RelayCoordinator::setMostCopiesPerPrint(int copies)
{
    m_dependencies.prefs().setMostCopiesPerPrint(copies);
    m_handle->mostCopies = m_dependencies.prefs().mostCopiesPerPrint();
}

void RelayCoordinator::rename(const QString &name)
{
    if (m_started) {
        startServices(name);
    } else {
        // Before the start only the name is stored; start() publishes under it.
        m_discoveryService->rename(name);
    }
    m_dependencies.printServer().updateServerName(name);
    m_dependencies.prefs().setServerName(name);
    Q_EMIT configurationChanged();
}

void RelayCoordinator::configurePrinter(PrintType type, const PrintInfo &printInfo)
{
    // The landscape strip follows the strip's setup, and is restored from it at the next launch.
    const PrintType stored = type == PrintType::landscapeStrip ? PrintType::strip : type;
    m_printer->setPrintInfo(printInfo, stored);
    if (stored == PrintType::strip) {
        m_printer->setPrintInfo(printInfo, PrintType::landscapeStrip);
    }
    m_dependencies.prefs().savePrintInfo(printInfo, stored);
    Q_EMIT configurationChanged();
}

std::optional<VoidTask> RelayCoordinator::handlePrintRequest(const PrintRequest &request)
{
    return handlePrintRequest(std::weak_ptr<Handle>(m_handle), request);
}

std::optional<VoidTask> RelayCoordinator::handlePrintRequest(
    const std::weak_ptr<Handle> &weakHandle, const PrintRequest &request)
{
    const std::optional<PrintType> type = printTypeFromWireString(request.type());
    if (!type) {
        return VoidTask::failed(PrintServerError::invalidRequest());
    }
    std::shared_ptr<Handle> handle = weakHandle.lock();
    if (!handle) {
        return std::nullopt;
    }
    ++handle->requestsInFlight;
    // While the printer cannot print, the app hears why instead of "printed", and no pile of jobs forms. No
    // copies print nothing, and succeed whatever the printer's state.
    std::optional<Error> refusal;
    const std::optional<PrintInfo> setup = handle->printer->storedPrintInfo(*type);
    if (setup && setup->jobDisposition() == PrintInfo::JobDisposition::spool
        && request.numberOfCopies() > 0) {
        refusal = handle->availability->refusal(setup->printerName());
    }
    // The whole print runs here, on the transport's thread, from the composed page to the scheduler's job
    // id; the main thread only hears of it afterwards and never holds up the reply.
    const int mostCopies = handle->mostCopies;
    // A print nobody waits for any more (its app, and any whose identical request joined it, are gone) is
    // given up before the scheduler has it: here, and while the scheduler is asked.
    const std::function<bool()> stillWanted = request.clientWaitingCheck();
    const bool wanted = !stillWanted || stillWanted();
    if (!wanted) {
        qCInfo(lcApp) << "A print request is given up before printing: nobody waits for it any more";
    }
    std::optional<Task<PrintInfo>> refused;
    if (request.numberOfCopies() > quint64(mostCopies)) {
        refused = Task<PrintInfo>::failed(PrintError::tooManyCopies(request.numberOfCopies(), mostCopies));
    } else if (refusal) {
        refused = Task<PrintInfo>::failed(*refusal);
    } else if (!wanted) {
        refused = Task<PrintInfo>::failed(PrintError::unknown());
    }
    const QString queue = setup ? setup->printerName() : QString();
    PrintRecord record = requestRecord(request,
        request.transport() == RequestTransport::usb ? PrintTransport::usb : PrintTransport::wifi,
        std::nullopt);
    Task<PrintInfo> printTask = Task<PrintInfo>::failed(PrintError::unknown());
    if (refused) {
        printTask = *refused;
        recordUnprinted(handle->history.get(), std::move(record), printTask, queue);
    } else {
        printTask = printRecorded(handle->history.get(), std::move(record), queue, [&](const QString &tag) {
            return handle->printer->printOnThisThread(
                request.image(), *type, request.numberOfCopies(), stillWanted, tag);
        });
    }
    // The main thread hears of the print without the decoded photo or its file: the decoder's place and the
    // file's bytes are given back once this thread (or the preview's) has let go of the request, not once the
    // main thread, which may be busy, has had its turn.
    const auto tellMainThread = [weakHandle, printTask](PrintRequest finished) {
        QMetaObject::invokeMethod(
            qApp,
            [weakHandle, finished = std::move(finished), printTask] {
                const std::shared_ptr<Handle> handle = weakHandle.lock();
                if (!handle) {
                    return;
                }
                --handle->requestsInFlight;
                if (RelayCoordinator *coordinator = handle->coordinator) {
                    coordinator->countSheets(printTask);
                    coordinator->logImagePrinted(finished, printTask);
                    Q_EMIT coordinator->printFinished(finished, printTask);
                    coordinator->requestEnded();
                }
            },
            Qt::QueuedConnection);
    };
    if (handle->photoPreviews && !request.image().isNull()) {
        // Scaled off the reply's way; the decoded photo is held only until then.
        Executor::defaultExecutor().execute(
            [tellMainThread, finished = request.described(), photo = request.image()] {
                tellMainThread(finished.described(previewOf(photo)));
            });
    } else {
        tellMainThread(request.described());
    }
    if (printTask.isFailed()) {
        return VoidTask::failed(*printTask.error());
    }
    return VoidTask::completed(Nothing {});
}

void RelayCoordinator::noteRequestRefused(const RequestRefusal &refusal)
{
    if (ReportingService *reporting = m_dependencies.reportingService()) {
        reporting->analyticsService().logEvent(QStringLiteral("request_refused"), refusal.reportAttributes());
    }
    Q_EMIT requestRefused(refusal);
}

namespace {

/// A print of the history as a request again, from its kept photo decoded as an upload is, on the calling
/// thread (it waits for the history's thread). Fails when the print or its photo is no longer kept.
std::variant<PrintRequest, Error> requestFromHistory(HistoryStore &history, qint64 printId, quint64 copies)
{
    const Task<HistoryEntry> found = history.entry(printId);
    found.waitUntilFinished();
    if (!found.result()) {
        return found.error().value_or(PrintError::unknown());
    }
    const HistoryEntry entry = *found.result();
    const Task<QByteArray> photo = history.photo(printId);
    photo.waitUntilFinished();
    if (!photo.result()) {
        return photo.error().value_or(PrintError::unknown());
    }
    std::optional<QImage> image = ImageDecoder().decodeImage(photo.result()->toBase64(), entry.kind);
    if (!image || !printTypeFromWireString(entry.kind)) {
        return PrintServerError::invalidRequest();
    }
    PrintRequest request(
        std::move(*image), entry.kind, copies, entry.userID, entry.appVersion, entry.deviceID);
    request.setReceived(RequestTransport::wifi, *photo.result());
    return request;
}

} // namespace

Task<Nothing> RelayCoordinator::reprint(qint64 printId, quint64 copies)
{
    const std::shared_ptr<HistoryStore> history = m_handle->history;
    if (!history) {
        return Task<Nothing>::failed(PrintError::unknown());
    }
    TaskCompletionSource<Nothing> done;
    Executor::defaultExecutor().execute([done, history, copies, printId,
                                            weakHandle = std::weak_ptr<Handle>(m_handle)] {
        std::variant<PrintRequest, Error> loaded = requestFromHistory(*history, printId, copies);
        const std::shared_ptr<Handle> handle = weakHandle.lock();
        if (const Error *error = std::get_if<Error>(&loaded)) {
            done.setError(*error);
            return;
        }
        if (!handle) {
            done.setError(PrintError::unknown());
            return;
        }
        const PrintRequest &request = std::get<PrintRequest>(loaded);
        const PrintType type = *printTypeFromWireString(request.type());
        const std::optional<PrintInfo> setup = handle->printer->storedPrintInfo(type);
        const Task<PrintInfo> printed
            = printRecorded(history.get(), requestRecord(request, PrintTransport::reprint, printId),
                setup ? setup->printerName() : QString(), [&](const QString &tag) {
                    return handle->printer->printOnThisThread(request.image(), type, copies, {}, tag);
                });
        // A reprint takes paper like any print.
        QMetaObject::invokeMethod(
            qApp,
            [weakHandle, printed] {
                if (const std::shared_ptr<Handle> handle = weakHandle.lock(); handle && handle->coordinator) {
                    handle->coordinator->countSheets(printed);
                }
            },
            Qt::QueuedConnection);
        if (printed.isFailed()) {
            done.setError(*printed.error());
        } else {
            done.setResult(Nothing {});
        }
    });
    return done.task();
}

Task<QString> RelayCoordinator::previewPrint(qint64 printId)
{
    const std::shared_ptr<HistoryStore> history = m_handle->history;
    if (!history) {
        return Task<QString>::failed(PrintError::unknown());
    }
    TaskCompletionSource<QString> done;
    Executor::defaultExecutor().execute(
        [done, history, printId, weakPrinter = std::weak_ptr<Printer>(m_printer)] {
            std::variant<PrintRequest, Error> loaded = requestFromHistory(*history, printId, 1);
            const std::shared_ptr<Printer> printer = weakPrinter.lock();
            if (const Error *error = std::get_if<Error>(&loaded)) {
                done.setError(*error);
                return;
            }
            if (!printer) {
                done.setError(PrintError::unknown());
                return;
            }
            const PrintRequest &request = std::get<PrintRequest>(loaded);
            const Task<PrintInfo> previewed
                = printer->previewOnThisThread(request.image(), *printTypeFromWireString(request.type()));
            const std::optional<PrintInfo> used = previewed.result();
            if (!used || !used->savingURL()) {
                done.setError(previewed.error().value_or(PrintError::unknown()));
                return;
            }
            done.setResult(used->savingURL()->toLocalFile());
        });
    return done.task();
}

void RelayCoordinator::setPhotoRetention(int megabytes, int days)
{
    m_dependencies.prefs().setHistoryPhotoMegabytes(megabytes);
    m_dependencies.prefs().setHistoryPhotoDays(days);
    applyPhotoRetention();
}

void RelayCoordinator::applyPhotoRetention()
{
    if (const std::shared_ptr<HistoryStore> &history = m_handle->history) {
        const UserPrefs &prefs = m_dependencies.prefs();
        history->setPhotoRetention(
            qint64(prefs.historyPhotoMegabytes()) << 20, std::chrono::days(prefs.historyPhotoDays()));
    }
}

void RelayCoordinator::countSheets(const Task<PrintInfo> &printTask)
{
    if (const std::optional<PrintInfo> used = printTask.result(); used && used->jobId() > 0) {
        m_printerWatch->jobSpooled(
            used->printerName(), used->jobId(), int(std::min<quint64>(used->copies().value_or(1), INT_MAX)));
    }
}

std::shared_ptr<HistoryStore> RelayCoordinator::history() const
{
    return m_handle->history;
}

Task<Nothing> RelayCoordinator::cancelPrint(qint64 printId)
{
    if (!m_jobTracker) {
        return Task<Nothing>::failed(PrintError::unknown());
    }
    return m_jobTracker->cancel(printId);
}

void RelayCoordinator::setPhotoPreviews(bool previews)
{
    m_handle->photoPreviews = previews;
}

int RelayCoordinator::requestsInFlight() const
{
    return m_handle->requestsInFlight;
}

void RelayCoordinator::requestEnded()
{
#ifdef __GLIBC__
    if (requestsInFlight() == 0) {
        // A burst of uploads leaves the heaps holding what its photos took, scattered between buffers still
        // in use; once the relay is idle for a moment it goes back to the system.
        QTimer::singleShot(kTrimAfterIdle, this, [this] {
            if (requestsInFlight() == 0) {
                malloc_trim(0);
            }
        });
    }
#endif
    if (requestsInFlight() == 0 && m_whenIdle) {
        // After the transport has had the outcome: the reply goes out before the process ends.
        QTimer::singleShot(0, this, &RelayCoordinator::endShutDownIfIdle);
    }
}

void RelayCoordinator::dropAbandonedRequests()
{
    if (!m_whenIdle) {
        return;
    }
    // An app that left while its upload waited (for memory, or for its turn) is not seen by the transport
    // until the request moves on: asked here, off the main thread, while the end waits.
    Executor::defaultExecutor().execute([ledger = m_dependencies.requestLedger()] {
        if (const int dropped = ledger->answerAbandoned(); dropped > 0) {
            qCInfo(lcApp) << dropped << "print request(s) whose app had left are no longer waited for";
        }
    });
    QTimer::singleShot(kAbandonedCheck, this, &RelayCoordinator::dropAbandonedRequests);
}

void RelayCoordinator::endShutDownIfIdle()
{
    if (m_whenIdle && requestsInFlight() == 0 && m_dependencies.requestLedger()->count() == 0) {
        std::exchange(m_whenIdle, {})(0);
    }
}

void RelayCoordinator::logImagePrinted(const PrintRequest &request, const Task<PrintInfo> &printTask)
{
    ReportingService *reporting = m_dependencies.reportingService();
    if (reporting == nullptr) {
        return;
    }
    reporting->analyticsService().logEvent(QStringLiteral("image_printed"),
        imagePrintedAttributes(request, printTask.error(), eventPrinterName(request, printTask)));
}

QVariantMap RelayCoordinator::imagePrintedAttributes(
    const PrintRequest &request, const std::optional<Error> &error, const std::optional<QString> &printerName)
{
    QVariantMap attributes {
        { QStringLiteral("type"), request.type() },
        { QStringLiteral("count"), QString::number(request.numberOfCopies()) },
    };
    if (error) {
        attributes.insert(QStringLiteral("error"), error->localizedDescription());
    }
    if (printerName) {
        attributes.insert(QStringLiteral("printer_name"), *printerName);
    }
    if (request.userID()) {
        attributes.insert(QStringLiteral("user_id"), *request.userID());
    }
    if (request.appVersion()) {
        attributes.insert(QStringLiteral("app_version"), *request.appVersion());
    }
    if (request.deviceID()) {
        attributes.insert(QStringLiteral("device_id"), *request.deviceID());
    }
    return attributes;
}

std::optional<QString> RelayCoordinator::eventPrinterName(
    const PrintRequest &request, const Task<PrintInfo> &printTask)
{
    // The printer's own name, also for a job the operator set to save to a file.
    QString name;
    if (std::optional<PrintInfo> jobInfo = printTask.result()) {
        name = jobInfo->printerName();
    } else if (std::optional<PrintType> type = printTypeFromWireString(request.type())) {
        name = m_printer->printInfo(*type).printerName();
    } else {
        return std::nullopt;
    }
    // A setup without any printer (a fresh machine saving PDF files) has no name to report.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void RelayCoordinator::shutDown(std::chrono::milliseconds grace, std::function<void(int cutShort)> done)
{
    // Apps stop finding the relay at once, and nothing more is taken on; every request that has begun (its
    // first byte has arrived) is received, printed and answered.
    m_discoveryService->unpublish();
    m_ready = false;
    const std::shared_ptr<RequestLedger> ledger = m_dependencies.requestLedger();
    ledger->stopAccepting();
    m_whenIdle = std::move(done);
    if (requestsInFlight() == 0 && ledger->count() == 0) {
        QTimer::singleShot(0, this, &RelayCoordinator::endShutDownIfIdle);
        return;
    }
    const std::array<int, RequestLedger::kStageCount> stages = ledger->countByStage();
    QStringList underWay;
    for (int stage = 0; stage < RequestLedger::kStageCount; ++stage) {
        if (stages[std::size_t(stage)] > 0) {
            underWay << QStringLiteral("%1 %2")
                            .arg(stages[std::size_t(stage)])
                            .arg(QString::fromLatin1(RequestLedger::stageName(RequestLedger::Stage(stage))));
        }
    }
    qCInfo(lcApp).noquote() << QStringLiteral("Finishing %1 print request(s) before quitting (%2)")
                                   .arg(std::max(ledger->count(), requestsInFlight()))
                                   .arg(underWay.join(QStringLiteral(", ")));
    // The last request may end on any thread; the main thread hears of it.
    ledger->whenIdle([weak = QPointer(this)] {
        QMetaObject::invokeMethod(
            qApp,
            [weak] {
                if (weak) {
                    weak->endShutDownIfIdle();
                }
            },
            Qt::QueuedConnection);
    });
    dropAbandonedRequests();
    QTimer::singleShot(grace, this, [this] {
        if (!m_whenIdle) {
            return;
        }
        // What has not ended in time is answered now, with the reply of a print that failed for no reason
        // the app can act on, and its work stops at its next wait.
        // Prints in the handler that no ledger counts (a transport of a test's own) count as cut short too.
        const int cut = m_dependencies.requestLedger()->answerRemaining();
        qCWarning(lcApp).noquote() << QStringLiteral(
            "%1 print request(s) had not ended in time and were answered as failed")
                                          .arg(cut);
        std::exchange(m_whenIdle, {})(cut > 0 ? cut : requestsInFlight());
    });
}
