#pragma once

#include "dialogrunner.h"
#include "photoprinters.h"
#include "printinfo.h"
#include "printrequest.h"
#include "printtype.h"
#include "requestrefusal.h"
#include "task.h"

#include <QFrame>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppDependencies;
class LatestPrint;
struct PrinterHealth;
class DiscoveryService;
class Printer;
class RelayCoordinator;
class QComboBox;
class QLabel;
class RecentPrintsView;
class QPushButton;
class QTimer;

namespace Ui {
class ViewController;
}

/// The controller of the main window. It watches the running relay (the RelayCoordinator, which owns the
/// Printer and the DiscoveryService and handles every print request) and forwards the operator's actions to
/// it: when its view loads it starts the relay; it shows where prints go, where apps reach the relay, the
/// connected devices and the last photo; a failed start is shown in an alert with Retry and Quit; the
/// operator renames the server and configures the two printers from here. Main thread.
class ViewController : public QWidget
{
    Q_OBJECT

public:
    /// The DNS-SD service type of the endpoint.
    static constexpr const char *kServiceType = "_vantrel_2._tcp";

    /// Watches the coordinator of the AppDelegate registered with the application.
    explicit ViewController(QWidget *parent = nullptr);
    /// Watches `coordinator`, which must outlive the controller.
    explicit ViewController(RelayCoordinator &coordinator, QWidget *parent = nullptr);
    ~ViewController() override;

    RelayCoordinator &coordinator() const { return m_coordinator; }
    Printer &printer() const;
    DiscoveryService &discoveryService() const;
    AppDependencies &dependencies() const;

    /// Replaces how dialogs run (tests answer them); must be set before the view loads to catch start-up
    /// alerts.
    void setDialogRunner(std::unique_ptr<DialogRunner> runner);
    /// What Quit in the start-failure alert does; by default it quits the application's event loop.
    void setTerminateAction(std::function<void()> terminate);

    bool isViewLoaded() const { return m_ui != nullptr; }
    /// Loads the form and runs viewDidLoad, once.
    void loadViewIfNeeded();

    // Outlets, present once the view is loaded.
    QLabel *nameLabel() const;
    QLabel *standardPrinterNameLabel() const;
    QLabel *stripPrinterNameLabel() const;
    RecentPrintsView *recentPrints() const { return m_recentPrints; }
    /// How many requests the transports refused as invalid since the relay started, and the last one's
    /// reason.
    QLabel *refusedRequestsLabel() const { return m_refusedRequestsLabel; }
    int refusedRequestCount() const { return m_refusedRequestCount; }

    /// Restores the saved name and page setups; see RelayCoordinator::loadPreferences.
    void loadPreferences();
    /// The name label shows the discovery service's display name; the two printer labels where standard
    /// prints and strips go.
    void updateLabels();
    /// Starts the relay's services; see RelayCoordinator::startServices. A failure is shown by
    /// presentStartError, whose Retry repeats the sequence with the same name.
    void startServices(const std::optional<QString> &name = std::nullopt);
    /// Shows the (already recorded) error with "Retry" (runs `retry` one second after the click) and "Quit".
    void presentStartError(const Error &error, std::function<void()> retry);

    /// The coordinator's print-request handler, for one request.
    std::optional<VoidTask> handlePrintRequest(const PrintRequest &request);
    /// Sends "image_printed"; see RelayCoordinator::logImagePrinted.
    void logImagePrinted(const PrintRequest &request, const Task<PrintInfo> &printTask);
    std::optional<QString> eventPrinterName(const PrintRequest &request, const Task<PrintInfo> &printTask);
    static QVariantMap imagePrintedAttributes(const PrintRequest &request, const std::optional<Error> &error,
        const std::optional<QString> &printerName);

    /// Asks for a name in a small alert with a text field; nothing when the operator cancels.
    std::optional<QString> promptForServerName(
        const QString &messageText, const QString &informativeText, const QString &currentName);
    /// Runs the print dialog, with the print-settings panel as an options tab, on the kind's print info; the
    /// confirmed print info, or nothing when the operator cancels.
    std::optional<PrintInfo> showPrintPanel(PrintType type);

    /// Where apps on the network reach the relay: "address:port" for every address of every running interface
    /// other than loopback (IPv4 first; IPv6 link-local addresses left out).
    static QStringList endpointAddresses(quint16 port);

public Q_SLOTS:
    void changeServerName();
    void configureStandardPrinter();
    void configureStripPrinter();

    /// Shows the About box: version, licence, where the operator's guide and the README are.
    void showAbout();
    /// Opens the operator's guide in the desktop's viewer; says where it was looked for when it is missing.
    void showHelp();

public:
    /// The name of the operator's guide in the documentation folder.
    static constexpr const char *kOperatorGuide = "operator-guide.html";
    /// Where the operator's guide, the README and the licence are: by default the package's documentation
    /// folder beside the program (share/doc/framelight-relay).
    QString documentationFolder() const { return m_documentationFolder; }
    void setDocumentationFolder(const QString &folder) { m_documentationFolder = folder; }
    /// Opens `path` in the desktop's viewer. Where no viewer opens it, an alert says that `what` could not be
    /// opened and where the file is, so that the operator can open it otherwise. Whether a viewer took it.
    bool openInViewer(const QString &path, const QString &what);

    /// The line above the printers while a kind of print has no printer chosen yet (nothing stored for it),
    /// with the photo printers the print system knows and their papers; null once every kind has one.
    QFrame *firstRunBanner() const { return m_firstRun; }

protected:
    void showEvent(QShowEvent *event) override;
    /// Asks before stopping the print server while prints are under way or apps are connected over USB; a
    /// confirmed stop is an orderly end (the prints under way are answered first).
    void closeEvent(QCloseEvent *event) override;

private:
    void viewDidLoad();
    void scrollBelowTheHeader();
    void showServiceStatus(const QString &text, bool failed);
    void showPrintedImage(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// With a history, the last photo is its newest print (after a restart too): the photo's preview when
    /// this window had it, else the thumbnail, and the print's outcome as the history knows it.
    void setUpLastPhoto();
    void showLatestPrint();
    /// Pairs the previews of finished prints with the history's rows of the same prints; how many it paired.
    int matchPreviews();
    void showConnectionInfo();
    void showDeviceCount(int count);
    /// Counts a refused request and shows it as the last one: when, how it came, why, whose.
    void showRefusedRequest(const RequestRefusal &refusal);
    void showRefusedRequests();
    /// The state of each kind's printer under its details, and "Resume printing" while it is stopped.
    void showPrinterStatus();
    /// A desktop notification (freedesktop.org, on the session bus): the operator is often away from the
    /// screen when a printer stops.
    void notifyPrinterStopped(const QString &queue, const QString &reason);
    void notifySuppliesLow(const QString &queue);
    void sendDesktopNotification(
        const QString &summary, const QString &body, const QString &icon, int urgency);
    /// What is left of the paper and ribbon, for the state line: the driver's levels, else the relay's count.
    QString suppliesText(const QString &queue, const PrinterHealth &health) const;
    /// A queue's state in the words of its state line (Ready, Printing (n waiting), Stopped: reason...).
    static QString stateText(const PrinterHealth &health);
    void askSuppliesLoaded(PrintType type);
    /// Shows, updates or removes the first-run line, as kinds are set up.
    void updateFirstRun();
    /// Asks the print system for its photo printers off the main thread; the first-run line shows them.
    void listPhotoPrinters();
    void showPhotoPrinters(const QList<PhotoPrinter> &printers);
    /// The printers and papers chosen in the first-run line become the kinds' setups, through the same
    /// configure path as Configure….
    void useFirstRunPrinters();
    /// Mnemonics, accessible names that say which printer a control is about, the tab order, Ctrl+Q and the
    /// menu.
    void setUpKeyboardAndAccessibility();

    struct PrinterStatusRow
    {
        QLabel *label = nullptr;
        QPushButton *resumeButton = nullptr;
        QPushButton *suppliesButton = nullptr;
        QString resumeProblem;
    };
    PrinterStatusRow &statusRow(PrintType type);

    RelayCoordinator &m_coordinator;
    std::unique_ptr<Ui::ViewController> m_ui;
    std::unique_ptr<DialogRunner> m_dialogRunner;
    std::function<void()> m_terminate;
    QTimer *m_addressTimer = nullptr;
    bool m_stopping = false;
    RecentPrintsView *m_recentPrints = nullptr;
    /// The operator's settings under the printers, in the order of the tab key.
    QList<QWidget *> m_settingsWidgets;
    QLabel *m_refusedRequestsLabel = nullptr;
    int m_refusedRequestCount = 0;
    std::optional<RequestRefusal> m_lastRefusal;
    QString m_lastRefusalTime;
    PrinterStatusRow m_standardStatus;
    PrinterStatusRow m_stripStatus;

    /// What a print asked for, as its preview and its history row both tell it.
    struct PrintKey
    {
        bool usb = false;
        QString kind;
        quint64 copies = 0;
        std::optional<QString> userID;
        std::optional<QString> appVersion;
        std::optional<QString> deviceID;
        friend bool operator==(const PrintKey &, const PrintKey &) = default;
    };
    LatestPrint *m_latestPrint = nullptr;
    // Previews of finished prints whose row has not come yet, and this run's rows from the apps whose
    // preview has not come yet; oldest first, a few at most.
    QList<std::pair<PrintKey, QImage>> m_unmatchedPreviews;
    QList<std::pair<PrintKey, qint64>> m_rowsWithoutPreview;
    // The previews matched to their rows, for the newest rows.
    QMap<qint64, QImage> m_rowPreviews;
    // The row the last photo shows.
    std::optional<qint64> m_lastPhotoRow;
    // While the last photo shows a finished print the history has not signalled yet: the newest row then
    // (-1 for none); that row changing does not replace the photo, a newer one does.
    std::optional<qint64> m_lastPhotoAheadOf;
    QString m_documentationFolder;

    /// A queue and one of its papers, as the first-run line offers them.
    struct FirstRunChoice
    {
        QString queue;
        QString paperText;
        QByteArray paperName;
        QSizeF paperSize;
    };
    QPointer<QFrame> m_firstRun;
    QLabel *m_firstRunText = nullptr;
    QLabel *m_firstRunFound = nullptr;
    QComboBox *m_firstRunStandard = nullptr;
    QComboBox *m_firstRunStrip = nullptr;
    QLabel *m_firstRunStandardLabel = nullptr;
    QLabel *m_firstRunStripLabel = nullptr;
    QPushButton *m_firstRunUse = nullptr;
    QPushButton *m_firstRunLookAgain = nullptr;
    QList<FirstRunChoice> m_firstRunChoices;
    bool m_listingPhotoPrinters = false;
    PhotoPrinterListing m_photoPrinterListing;
};
