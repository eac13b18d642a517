#pragma once

#include "executor.h"
#include "printserver.h"
#include "reportingservice.h"
#include "requestledger.h"
#include "userprefs.h"

#include <memory>

class ComposedPrintServer;
class NetServicePublisher;
class PrintBackend;
class HistoryStore;
class PrinterMonitor;
class USBPrintServer;

/// The one dependency container of the process, and the one place where the concrete parts are chosen: the
/// print back end (CUPS), the preferences, the print server (one composed server with the HTTP member and
/// then the USB member), the reporting service, and the DNS-SD publisher (Avahi) that the coordinator takes.
/// Made by the AppDelegate before the coordinator and the main window; nothing in it is started here. Tests
/// hand their fakes in through the second constructor. Main thread.
class AppDependencies
{
public:
    /// The HTTP endpoint's port; the network service is published with the same port.
    static constexpr quint16 kHttpPort = 11000;
    /// The port on each iOS device to which the USB channels connect.
    static constexpr quint16 kUsbDevicePort = 57007;
    /// The name of the USB member's operation queue.
    static constexpr const char *kUsbQueueName = "USB Print Server Processing";
    /// How many operations that queue runs side by side: handshakes and replies (print requests are decoded
    /// and printed on the USB member's own queue, so that a print waiting for the print system holds up
    /// neither).
    static constexpr int kUsbQueueConcurrency = 16;

    /// The relay's own assembly: a CupsPrintBackend, UserPrefs, makePrintServer(prefs), a ReportingService
    /// holding a ReportingAnalyticsService, an AvahiNetServicePublisher and a PrinterMonitor.
    AppDependencies();
    /// An assembly of given parts (tests). `reportingService` may be null: then nothing is reported.
    /// `usbPrintServer`, when given, is the USB member inside `printServer`, shown to the operator.
    /// `printBackend` and `netServicePublisher` are the parts the coordinator prints and publishes through.
    AppDependencies(std::unique_ptr<UserPrefs> prefs, std::unique_ptr<PrintServer> printServer,
        std::unique_ptr<ReportingService> reportingService, USBPrintServer *usbPrintServer,
        std::shared_ptr<PrintBackend> printBackend, std::unique_ptr<NetServicePublisher> netServicePublisher);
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
    /// Where print jobs go, shared by the printer and the preferences.
    const std::shared_ptr<PrintBackend> &printBackend() const { return m_printBackend; }
    /// The watch on the scheduler's queues (state, reasons, jobs), the relay's own; null in an assembly of
    /// given parts unless a test sets one.
    PrinterMonitor *printerMonitor() const { return m_printerMonitor.get(); }
    void setPrinterMonitor(std::unique_ptr<PrinterMonitor> monitor);
    /// The print history in the relay's data folder, the relay's own; null in an assembly of given parts
    /// unless a test sets one.
    const std::shared_ptr<HistoryStore> &history() const { return m_history; }
    void setHistory(std::shared_ptr<HistoryStore> history);
    /// Every print request of the relay's own transports, from its first byte to its reply; an orderly end
    /// waits for it to empty. In an assembly of given parts, the one the test handed its servers, or an
    /// unused one.
    const std::shared_ptr<RequestLedger> &requestLedger() const { return m_requestLedger; }
    void setRequestLedger(std::shared_ptr<RequestLedger> ledger) { m_requestLedger = std::move(ledger); }
    /// The DNS-SD publisher, handed over once to the discovery service.
    std::unique_ptr<NetServicePublisher> takeNetServicePublisher();

private:
    std::shared_ptr<RequestLedger> m_requestLedger = std::make_shared<RequestLedger>();
    // Declared first: the USB member's queue outlives the print server.
    std::unique_ptr<OperationQueue> m_usbQueue;
    std::shared_ptr<PrintBackend> m_printBackend;
    std::unique_ptr<NetServicePublisher> m_netServicePublisher;
    std::unique_ptr<UserPrefs> m_prefs;
    std::unique_ptr<PrintServer> m_printServer;
    std::unique_ptr<ReportingService> m_reportingService;
    USBPrintServer *m_usbPrintServer = nullptr;
    std::unique_ptr<PrinterMonitor> m_printerMonitor;
    std::shared_ptr<HistoryStore> m_history;
};

/// The relay's print server, not started and without a handler: a ComposedPrintServer of an HttpPrintServer
/// on port 11000 and a USBPrintServer for device port 57007 running its work on `usbExecutor` (the queue "USB
/// Print Server Processing"), all three named with the preferences' server name, both transports counting
/// their requests in `ledger`. `usbMember`, when given,
/// receives the USB member.
std::unique_ptr<ComposedPrintServer> makePrintServer(UserPrefs &prefs, const Executor &usbExecutor,
    std::shared_ptr<RequestLedger> ledger, USBPrintServer **usbMember = nullptr);
