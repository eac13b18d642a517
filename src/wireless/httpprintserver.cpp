/*
 * Puts the HTTP endpoint behind the print server interface by forwarding calls to it.
 */
#include "httpprintserver.h"

#include <QCoreApplication>

HttpPrintServer::HttpPrintServer(std::unique_ptr<HttpImageServer> httpServer, QString serverName)
    : m_httpServer(std::move(httpServer))
    , m_serverName(std::move(serverName))
{
    // The member is tested, as the parameter is null once moved from; the forwarding methods
    // dereference it unchecked.
    if (!m_httpServer) {
        qFatal("HttpPrintServer needs an HttpImageServer");
    }
}

QString HttpPrintServer::name() const
{
    //: Name of the wireless print server component
    return QCoreApplication::translate("HttpPrintServer", "Wireless Printer");
}

void HttpPrintServer::setPrintRequestHandler(PrintRequestHandler handler)
{
    m_httpServer->setPrintRequestHandler(std::move(handler));
}
