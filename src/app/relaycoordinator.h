#pragma once

#include "error.h"
#include "printinfo.h"
#include "printrequest.h"
#include "printtype.h"
#include "requestrefusal.h"
#include "task.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDependencies;
class DiscoveryService;
class CupsJobTracker;
class HistoryStore;
class Printer;
class PrinterWatch;

/// The running relay, with or without a window: owns the Printer and the DiscoveryService, restores the saved
/// name and page setups, installs the print-request handler on the composed print server, starts the servers,
/// publishes the endpoint and turns every request into a print job and a usage event. The main window and the
/// headless log watch it through its signals and forward the operator's actions to it; it never shows
/// anything itself.
///
/// Threads: the main thread, except the installed print-request handler, which transports call on their own
/// threads: it prints there, from the composed page to the scheduler's job id, and posts the usage event and
/// printFinished to the main thread without waiting for them. It holds the coordinator weakly.
class RelayCoordinator : public QObject
{
    Q_OBJECT

public:
    /// The DNS-SD service type of the endpoint.
    static constexpr const char *kServiceType = "_vantrel_2._tcp";
    /// The longer side of the preview that printFinished carries, at most, in pixels.
    static constexpr int kPreviewPixels = 900;

    /// Works on the container's parts; the container must outlive the coordinator.
    explicit RelayCoordinator(AppDependencies &dependencies, QObject *parent = nullptr);
    ~RelayCoordinator() override;

    AppDependencies &dependencies() const { return m_dependencies; }
    Printer &printer() const { return *m_printer; }
    DiscoveryService &discoveryService() const { return *m_discoveryService; }
    /// The health of the printers of the kinds of print, kept watched as their setups change.
    PrinterWatch &printerWatch() const { return *m_printerWatch; }
    /// The queue prints of `type` go to; empty when they are saved or previewed, or not set up yet.
    QString queueOf(PrintType type) const;

    /// The name under which capture apps see the relay.
    QString serverName() const;
    bool isReady() const { return m_ready; }
    /// Whether start() has restored the page setups (the servers start right after).
    bool hasPrintSetups() const { return m_hasPrintSetups; }
    /// Print requests accepted and not yet ended.
    int requestsInFlight() const;
    /// Whether printFinished carries a preview of each photo (on at first); a relay without a window shows
    /// none, and saves the scaling. Any thread.
    void setPhotoPreviews(bool previews);

    /// Once: restores the server name, installs the print-request handler, then restores the page setups
    /// (asking the print system off the main thread), signals configurationChanged and starts the services.
    void start();
    /// Restores the server name (into the discovery service) and the saved page setups (into the printer; the
    /// strip's also for landscape strips), at once on the calling thread, print system included.
    void loadPreferences();
    /// Starts what is not started, renames (when `name` is given) and publishes the network service when it
    /// is not published. A failure of the sequence is recorded as a non-fatal error and signalled with
    /// startFailed; retryStart() repeats the sequence with the same name.
    void startServices(const std::optional<QString> &name = std::nullopt);
    /// Repeats the last start sequence that failed.
    void retryStart();

    /// The operator's new server name: republished (once started), given to the print servers and stored.
    void rename(const QString &name);
    /// Prints a print of the history again, from its kept photo, with the kind's current setup and `copies`;
    /// recorded as a reprint of it. Fails when the photo is no longer kept or printing fails.
    Task<Nothing> reprint(qint64 printId, quint64 copies);
    /// Opens the page a print of the history would print now (its kept photo, the kind's current setup) in
    /// the desktop's PDF viewer; the task completes with the previewed file's path.
    Task<QString> previewPrint(qint64 printId);
    /// Cancels the scheduler's jobs of a print of the history and marks it cancelled.
    Task<Nothing> cancelPrint(qint64 printId);
    /// How many MiB of guests' photos the history keeps, and for how many days; stored and applied at once.
    void setPhotoRetention(int megabytes, int days);
    /// The print history; null without one.
    std::shared_ptr<HistoryStore> history() const;

    /// Requests for more copies of one photo than this are refused with PrintError::tooManyCopies. Stored.
    int mostCopiesPerPrint() const;
    void setMostCopiesPerPrint(int copies);
    /// Longest server name in bytes of UTF-8: a DNS-SD instance name holds no more.
    static constexpr int kMaxServerNameBytes = 63;
    /// Why `name` cannot be the server's name (empty, only spaces, longer than kMaxServerNameBytes), in a
    /// sentence for the operator; nothing when it can.
    static std::optional<QString> serverNameProblem(const QString &name);
    /// The operator's page setup for a kind: used for the kind's next prints and stored. The strip's setup is
    /// also the landscape strip's.
    void configurePrinter(PrintType type, const PrintInfo &printInfo);

    /// The handler installed on the print server, for one request; see the class comment for the threads.
    std::optional<VoidTask> handlePrintRequest(const PrintRequest &request);
    /// Sends "image_printed" with the request's attributes and the outcome of its print task.
    void logImagePrinted(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// The printer's name for the usage event: the job's printer, else the kind's; nothing for an unknown
    /// kind or a setup without a printer.
    std::optional<QString> eventPrinterName(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// The usage event's attributes: "type" and "count" always; "error", "printer_name", "user_id",
    /// "app_version" and "device_id" where present.
    static QVariantMap imagePrintedAttributes(const PrintRequest &request, const std::optional<Error> &error,
        const std::optional<QString> &printerName);

    /// An orderly end: withdraws the network service, turns away requests that begin from now on (see
    /// RequestLedger), lets every request that has begun and whose app still waits arrive, print and be
    /// answered (at most `grace`),
    /// answers what is left then with the unknown print error, and runs `done` on the main thread with how
    /// many requests were cut short so. The servers keep answering meanwhile.
    void shutDown(std::chrono::milliseconds grace, std::function<void(int cutShort)> done);

Q_SIGNALS:
    /// The servers run and the endpoint is published.
    void serviceReady();
    /// Starting or publishing failed; the error has been recorded.
    void startFailed(const Error &error);
    /// The name or a page setup changed.
    void configurationChanged();
    /// A print request ended; `result` is the job's print info or the error the transport replies with.
    /// `request` keeps neither the decoded photo nor its file: its image is a preview of the photo (at most
    /// kPreviewPixels each way, in pixels of its own), or none while previews are off (setPhotoPreviews).
    void printFinished(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// The number of iOS devices connected by USB changed.
    void connectedDeviceCountChanged(int count);
    /// A transport refused a request as invalid (the app had its usual reply); it is in the local report.
    void requestRefused(const RequestRefusal &refusal);

public Q_SLOTS:
    /// Writes a refused request into the local report ("request_refused") and signals requestRefused. Main
    /// thread; the transports' refusals are queued to it from their threads once start() has run.
    void noteRequestRefused(const RequestRefusal &refusal);

private:
    struct Handle;

    static std::optional<VoidTask> handlePrintRequest(
        const std::weak_ptr<Handle> &weakHandle, const PrintRequest &request);
    /// Reads the stored page setups here and resolves them, with the defaults of kinds never set up, on the
    /// default executor; the task ends once the printer has them all.
    VoidTask loadPrintSetups();
    void requestEnded();
    /// Ends an orderly end under way once nothing is left: no print in the handler, nothing in the ledger.
    void endShutDownIfIdle();
    /// While an orderly end waits: answers the requests whose apps have left
    /// (RequestLedger::answerAbandoned), now and every second.
    void dropAbandonedRequests();

    AppDependencies &m_dependencies;
    std::shared_ptr<Printer> m_printer;
    std::unique_ptr<DiscoveryService> m_discoveryService;
    std::unique_ptr<PrinterWatch> m_printerWatch;
    std::optional<QString> m_lastStartName;
    bool m_started = false;
    bool m_ready = false;
    bool m_hasPrintSetups = false;
    std::function<void(int cutShort)> m_whenIdle;
    // What the print-request handler holds weakly; cleared when the coordinator goes.
    std::shared_ptr<Handle> m_handle;
    std::unique_ptr<CupsJobTracker> m_jobTracker;
    void applyPhotoRetention();
    /// Counts a spooled print's sheets against its printer's paper once the scheduler completes it. Main
    /// thread.
    void countSheets(const Task<PrintInfo> &printTask);
};
