#pragma once

#include "printserver.h"

#include <memory>
#include <utility>
#include <vector>

/// One print server made of an ordered list of members; every operation is forwarded to the members in order.
/// Main thread only; the members guard their own state.
class ComposedPrintServer : public PrintServer
{
public:
    /// The errors of this server.
    class Error
    {
    public:
        static constexpr const char *kDomain = "ComposedPrintServer.Error";
        enum class Code { serversUnableToStart = 0 };

        /// The members that failed to start with their errors, in member order; never empty.
        using Failures = std::vector<std::pair<const PrintServer *, ::Error>>;
        static ::Error serversUnableToStart(const Failures &failures);
    };

    ComposedPrintServer(std::vector<std::unique_ptr<PrintServer>> printServers, QString serverName);

    const std::vector<std::unique_ptr<PrintServer>> &printServers() const { return m_printServers; }

    QString name() const override;
    QString serverName() const override { return m_serverName; }
    void setServerName(const QString &serverName) override;
    bool isStarted() const override;
    [[nodiscard]] std::optional<::Error> start() override;
    void setPrintRequestHandler(PrintRequestHandler handler) override;

private:
    std::vector<std::unique_ptr<PrintServer>> m_printServers;
    QString m_serverName;
};
