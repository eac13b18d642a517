/*
 * Assembles the container's parts, either the relay's own or given ones, and builds the composed
 * print server. The print server owns the USB member, while the container keeps only a raw pointer
 * to it, so the two have to be set and replaced together. Both transports share one request
 * ledger.
 */
#include "appdependencies.h"

#include "historystore.h"
#include "printermonitor.h"

#include "avahinetservicepublisher.h"
#include "composedprintserver.h"
#include "cupsprintbackend.h"
#include "httpimageserver.h"
#include "httpprintserver.h"
#include "reportinganalyticsservice.h"
#include "usbprintserver.h"

AppDependencies::AppDependencies()
    : m_usbQueue(std::make_unique<OperationQueue>(QString::fromLatin1(kUsbQueueName), kUsbQueueConcurrency))
    , m_printBackend(std::make_shared<CupsPrintBackend>())
    , m_netServicePublisher(std::make_unique<AvahiNetServicePublisher>())
    , m_prefs(std::make_unique<UserPrefs>(m_printBackend))
{
    // Runs in the body because m_usbPrintServer is declared after m_printServer: in the
    // initializer list, its null default would be applied afterwards and erase the pointer written
    // here.
    m_printServer = makePrintServer(*m_prefs, m_usbQueue->executor(), m_requestLedger, &m_usbPrintServer);
    m_reportingService = std::make_unique<ReportingService>(std::make_unique<ReportingAnalyticsService>());
    m_printerMonitor = std::make_unique<PrinterMonitor>();
    m_history = std::make_shared<HistoryStore>(HistoryStore::defaultFolder());
}

void AppDependencies::setHistory(std::shared_ptr<HistoryStore> history)
{
    m_history = std::move(history);
}

void AppDependencies::setPrinterMonitor(std::unique_ptr<PrinterMonitor> monitor)
{
    m_printerMonitor = std::move(monitor);
}

AppDependencies::AppDependencies(std::unique_ptr<UserPrefs> prefs, std::unique_ptr<PrintServer> printServer,
    std::unique_ptr<ReportingService> reportingService, USBPrintServer *usbPrintServer,
    std::shared_ptr<PrintBackend> printBackend, std::unique_ptr<NetServicePublisher> netServicePublisher)
    : m_printBackend(std::move(printBackend))
    , m_netServicePublisher(std::move(netServicePublisher))
    , m_prefs(std::move(prefs))
    , m_printServer(std::move(printServer))
    , m_reportingService(std::move(reportingService))
    , m_usbPrintServer(usbPrintServer)
{
    // Tests the members, since the parameters have already been moved from and are null. The
    // reporting service and USB pointer may be missing.
    if (!m_prefs || !m_printServer || !m_printBackend || !m_netServicePublisher) {
        qFatal("AppDependencies needs preferences, a print server, a print back end and a DNS-SD publisher");
    }
}

// Defined here, where the classes that the header only forward-declares are complete, as
// unique_ptr needs to delete them.
AppDependencies::~AppDependencies() = default;

std::unique_ptr<NetServicePublisher> AppDependencies::takeNetServicePublisher()
{
    // The move leaves the member null, so a second call returns null.
    return std::move(m_netServicePublisher);
}

void AppDependencies::setPrintServer(std::unique_ptr<PrintServer> printServer, USBPrintServer *usbPrintServer)
{
    if (!printServer) {
        qFatal("AppDependencies needs a print server");
    }
    // Destroys the former server with its members, so the old USB pointer must be replaced too; by
    // default it becomes null.
    m_printServer = std::move(printServer);
    m_usbPrintServer = usbPrintServer;
}

std::unique_ptr<ComposedPrintServer> makePrintServer(UserPrefs &prefs, const Executor &usbExecutor,
    std::shared_ptr<RequestLedger> ledger, USBPrintServer **usbMember)
{
    const QString serverName = prefs.serverName();
    auto http
        = std::make_unique<HttpPrintServer>(std::make_unique<HttpImageServer>(AppDependencies::kHttpPort,
                                                QString::fromLatin1(HttpImageServer::kAllInterfaces), ledger),
            serverName);
    // The HTTP server was given a copy of the ledger above; this last use can move it.
    auto usb = std::make_unique<USBPrintServer>(
        serverName, AppDependencies::kUsbDevicePort, usbExecutor, std::move(ledger));
    // Taken before the move below, which transfers ownership but not the object, so the pointer
    // holds as long as the composed server keeps the member.
    if (usbMember != nullptr) {
        *usbMember = usb.get();
    }
    std::vector<std::unique_ptr<PrintServer>> members;
    members.push_back(std::move(http));
    members.push_back(std::move(usb));
    return std::make_unique<ComposedPrintServer>(std::move(members), serverName);
}
