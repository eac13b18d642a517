#pragma once

#include "executor.h"
#include "printserver.h"
#include "reportingservice.h"
#include "userprefs.h"

#include <memory>

class ComposedPrintServer;
class USBPrintServer;

/// The one dependency container of the process: the preferences, the print server (one composed server with
/// the HTTP member and then the USB member) and the reporting service. Made by the AppDelegate before the
/// main window's controller loads; nothing in it is started here. Main thread.
class AppDependencies
{
public:
    /// The HTTP endpoint's port; the network service is published with the same port.
    static constexpr quint16 kHttpPort = 11000;
    /// The port on each iOS device to which the USB channels connect.
    static constexpr quint16 kUsbDevicePort = 57007;
    /// The name of the USB member's operation queue.
    static constexpr const char *kUsbQueueName = "USB Print Server Processing";

    /// The relay's own assembly: UserPrefs, makePrintServer(prefs), and a ReportingService holding a
    /// ReportingAnalyticsService.
    AppDependencies();
    /// An assembly of given parts (tests). `reportingService` may be null: then nothing is reported.
    /// `usbPrintServer`, when given, is the USB member inside `printServer`, shown to the operator.
    AppDependencies(std::unique_ptr<UserPrefs> prefs, std::unique_ptr<PrintServer> printServer,
        std::unique_ptr<ReportingService> reportingService, USBPrintServer *usbPrintServer = nullptr);
    ~AppDependencies();
    AppDependencies(const AppDependencies &) = delete;
    AppDependencies &operator=(const AppDependencies &) = delete;

    UserPrefs &prefs() const { return *m_prefs; }
    PrintServer &printServer() const { return *m_printServer; }
    /// Replaces the print server; nothing in the relay does.
    void setPrintServer(std::unique_ptr<PrintServer> printServer, USBPrintServer *usbPrintServer = nullptr);
    /// The reporting service; every user tests for its presence.
    ReportingService *reportingService() const { return m_reportingService.get(); }
    /// The USB member of the print server, for the operator's count of connected devices; may be null.
    USBPrintServer *usbPrintServer() const { return m_usbPrintServer; }

private:
    // Declared first: the USB member's queue outlives the print server.
    std::unique_ptr<OperationQueue> m_usbQueue;
    std::unique_ptr<UserPrefs> m_prefs;
    std::unique_ptr<PrintServer> m_printServer;
    std::unique_ptr<ReportingService> m_reportingService;
    USBPrintServer *m_usbPrintServer = nullptr;
};

/// The relay's print server, not started and without a handler: a ComposedPrintServer of an HttpPrintServer
/// on port 11000 and a USBPrintServer for device port 57007 running its work on `usbExecutor` (the queue "USB
/// Print Server Processing"), all three named with the preferences' server name. `usbMember`, when given,
/// receives the USB member.
std::unique_ptr<ComposedPrintServer> makePrintServer(
    UserPrefs &prefs, const Executor &usbExecutor, USBPrintServer **usbMember = nullptr);
