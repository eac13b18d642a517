#pragma once

#include "httpimageserver.h"
#include "printserver.h"

#include <memory>

/// The wireless transport as a print server: the HTTP endpoint, and the server name, which it only keeps.
/// Main thread; the endpoint serves requests on its own threads.
class HttpPrintServer : public PrintServer
{
public:
    HttpPrintServer(std::unique_ptr<HttpImageServer> httpServer, QString serverName);

    HttpImageServer &httpServer() const { return *m_httpServer; }

    /// "Wireless Printer", localized.
    QString name() const override;
    QString serverName() const override { return m_serverName; }
    void setServerName(const QString &serverName) override { m_serverName = serverName; }
    bool isStarted() const override { return m_httpServer->isStarted(); }
    /// Starts the endpoint; its error is passed on unchanged.
    [[nodiscard]] std::optional<Error> start() override { return m_httpServer->start(); }
    void setPrintRequestHandler(PrintRequestHandler handler) override;

private:
    std::unique_ptr<HttpImageServer> m_httpServer;
    QString m_serverName;
};
