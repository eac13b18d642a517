#pragma once

#include "dialogrunner.h"
#include "printinfo.h"
#include "printrequest.h"
#include "printtype.h"
#include "task.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppDependencies;
class DiscoveryService;
class NetServicePublisher;
class PrintBackend;
class Printer;
class QLabel;
class QTimer;

namespace Ui {
class ViewController;
}

/// The controller of the main window and the coordinator of the running service. It owns the Printer and the
/// DiscoveryService; when its view loads it restores the saved name and page setups, installs itself as the
/// print-request handler of the composed print server, starts the servers and publishes the endpoint, and
/// shows a failure of that sequence in an alert with Retry and Quit. Every print request passes through it:
/// the kind is checked, the image printed on the kind's printer, a usage event sent, and the outcome handed
/// back to the transport. The operator renames the server and configures the two printers from here.
///
/// Threads: the main thread, except the installed print-request handler, which transports call on their own
/// threads; it holds the controller weakly and only chains steps that run on the main thread.
/// Reaches the dependency container through AppDelegate::fromApplication().
class ViewController : public QWidget
{
    Q_OBJECT

public:
    /// Seams for tests; by default the print system (CUPS) and the Avahi daemon.
    struct Options
    {
        std::shared_ptr<PrintBackend> printBackend;
        std::unique_ptr<NetServicePublisher> netServicePublisher;
    };

    /// The DNS-SD service type of the endpoint.
    static constexpr const char *kServiceType = "_vantrel_2._tcp";

    explicit ViewController(QWidget *parent = nullptr);
    ViewController(Options options, QWidget *parent = nullptr);
    ~ViewController() override;

    Printer &printer() const { return *m_printer; }
    DiscoveryService &discoveryService() const { return *m_discoveryService; }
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

    /// Restores the server name (into the discovery service) and the saved page setups (into the printer; the
    /// strip's also for landscape strips).
    void loadPreferences();
    /// The name label shows the discovery service's display name; the two printer labels where standard
    /// prints and strips go.
    void updateLabels();
    /// Starts what is not started, renames (when `name` is given) and publishes the network service when it
    /// is not published; a failure of the sequence is shown by presentStartError, whose Retry repeats it with
    /// the same name. Returns once the steps are chained.
    void startServices(const std::optional<QString> &name = std::nullopt);
    /// Records the error and shows it with "Retry" (runs `retry` one second after the click) and "Quit".
    void presentStartError(const Error &error, std::function<void()> retry);

    /// The handler installed on the print server, for one request; see the class comment for the threads.
    std::optional<VoidTask> handlePrintRequest(const PrintRequest &request);
    /// Sends "image_printed" with the request's attributes and the outcome of its print task.
    void logImagePrinted(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// The printer's name for the usage event: the job's printer, else the kind's; nothing for an unknown
    /// kind.
    std::optional<QString> eventPrinterName(const PrintRequest &request, const Task<PrintInfo> &printTask);
    /// The usage event's attributes: "type" and "count" always; "error", "printer_name", "user_id",
    /// "app_version" and "device_id" where present.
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Handle;

    void viewDidLoad();
    void showServiceStatus(const QString &text, bool failed);
    void showPrintedImage(const PrintRequest &request, const Task<PrintInfo> &printTask);
    void showConnectionInfo();
    void showDeviceCount(int count);
    static std::optional<VoidTask> handlePrintRequest(
        const std::weak_ptr<Handle> &weakHandle, const PrintRequest &request);

    std::shared_ptr<Printer> m_printer;
    std::unique_ptr<DiscoveryService> m_discoveryService;
    std::unique_ptr<Ui::ViewController> m_ui;
    std::unique_ptr<DialogRunner> m_dialogRunner;
    std::function<void()> m_terminate;
    QTimer *m_addressTimer = nullptr;
    // What the print-request handler holds weakly; cleared when the controller goes.
    std::shared_ptr<Handle> m_handle;
};
